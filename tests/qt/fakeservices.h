// The Qt window's platform services for tests: nothing modal, everything
// recorded.
#pragma once

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QStringList>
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
    QString detail;           // an error box's second paragraph
  };
  // A question asked, with the buttons offered.
  struct TQuestion {
    QString text;
    QString caption;
    QStringList buttons;
    int escape = -1;
  };

  std::vector<TBox> messages;
  std::vector<TBox> errors;
  std::vector<norvane::TOpenFileRequest> dialogs;
  std::deque<std::optional<norvane::TOpenFileResult>> answers;
  std::vector<TQuestion> questions;
  std::deque<int> questionAnswers;  // button indexes; the escape answer when empty
  // Every box in the order shown: "info", "error" or "question", then its text.
  std::vector<QString> shown;
  std::vector<QString> opened;
  bool canOpen = true;  // the desktop has a program for the file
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
    messages.push_back({text, caption, owner, BusyCursor(), {}});
    shown.push_back("info: " + text);
  }
  void ShowError(QWidget* owner, const QString& text, const QString& caption) override {
    errors.push_back({text, caption, owner, BusyCursor(), {}});
    shown.push_back("error: " + text);
  }
  void ShowFailure(QWidget* owner, const QString& text, const QString& detail,
                   const QString& caption) override {
    errors.push_back({text, caption, owner, BusyCursor(), detail});
    shown.push_back("error: " + text + "\n\n" + detail);
  }
  int AskQuestion(QWidget*, const QString& text, const QString& caption, const QStringList& buttons,
                  int escape) override {
    questions.push_back({text, caption, buttons, escape});
    shown.push_back("question: " + text);
    if (questionAnswers.empty()) return escape;
    const int answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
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
  bool OpenDocument(const QString& absolutePath) override {
    opened.push_back(absolutePath);
    busyAtOpen.push_back(BusyCursor());
    return canOpen;
  }
};

// As the window system reports a click on a window's close box: a close
// event to its native window.
inline void ClickCloseBox(QWidget& window) {
  QCloseEvent event;
  QCoreApplication::sendEvent(window.windowHandle(), &event);
}
