#pragma once

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platformservices.h"

// The platform services for tests: nothing modal, everything recorded. The
// file dialog answers from a queue, and cancels when the queue is empty.
class TFakeServices : public norvane::IPlatformServices {
 public:
  struct TBox {
    QString text;
    QString caption;
    QWidget* owner = nullptr;
    bool busyCursor = false;  // the busy cursor was up while it showed
  };

  std::vector<TBox> messages;
  std::vector<TBox> errors;
  std::vector<norvane::TOpenFileRequest> dialogs;
  std::deque<std::optional<norvane::TOpenFileResult>> answers;
  std::vector<QString> opened;
  std::vector<bool> busyAtOpen;
  // Run while the dialog is "open", before it answers (it may throw).
  std::function<void()> duringDialog;

  static bool BusyCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
  }

  void Accept(const QString& fileName, int filterIndex = 1) {
    answers.push_back(norvane::TOpenFileResult{fileName, filterIndex});
  }
  void Cancel() { answers.push_back(std::nullopt); }

  void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override {
    messages.push_back({text, caption, owner, BusyCursor()});
  }
  void ShowError(QWidget* owner, const QString& text, const QString& caption) override {
    errors.push_back({text, caption, owner, BusyCursor()});
  }
  std::optional<norvane::TOpenFileResult> RunOpenDialog(
      QWidget*, const norvane::TOpenFileRequest& request) override {
    dialogs.push_back(request);
    if (duringDialog) duringDialog();
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void OpenDocument(const QString& absolutePath) override {
    opened.push_back(absolutePath);
    busyAtOpen.push_back(BusyCursor());
  }
};

// As the window system reports a click on a window's close box: a close
// event to its native window.
inline void ClickCloseBox(QWidget& window) {
  QCloseEvent event;
  QCoreApplication::sendEvent(window.windowHandle(), &event);
}
