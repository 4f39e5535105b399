// The Qt window's platform services for tests: nothing modal, everything
// recorded.
#pragma once

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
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
    int defaultButton = -1;
    int escape = -1;
  };

  std::vector<TBox> messages;
  std::vector<TBox> errors;
  // A dialog asked for, its texts and paths as the window shows them.
  struct TFilter {
    QString name;
    QString pattern;
    bool operator==(const TFilter&) const = default;
  };
  struct TDialog {
    std::vector<TFilter> filters;
    int filterIndex = 1;
    QString defaultExt;
    QString fileName;
    QString folder;
  };
  std::vector<TDialog> dialogs;
  std::deque<std::optional<norvane::TOpenChoice>> answers;
  std::vector<TQuestion> questions;
  std::deque<int> questionAnswers;  // button indexes; the escape answer when empty
  // Every box in the order shown: "info", "error" or "question", then its text.
  std::vector<QString> shown;
  std::vector<QString> opened;
  std::vector<norvane::TOpener> openers;
  bool canOpen = true;  // the desktop has a program for the file
  std::vector<bool> busyAtOpen;
  // Run while the dialog is "open", before it answers (it may throw).
  std::function<void()> duringDialog;

  static bool BusyCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
  }

  void Accept(const QString& fileName, int filterIndex = 1) {
    answers.push_back(norvane::TOpenChoice{QFile::encodeName(fileName).toStdString(), filterIndex});
  }
  void Cancel() { answers.push_back(std::nullopt); }

  int ShowBox(QWidget* owner, const norvane::TBox& box) override {
    const auto q = [](const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
    const QString text = q(box.text), caption = q(box.caption), detail = q(box.detail);
    if (box.icon == norvane::TBoxIcon::Information && box.buttons.empty()) {
      messages.push_back({text, caption, owner, BusyCursor(), {}});
      shown.push_back("info: " + text);
      return 0;
    }
    if (box.icon == norvane::TBoxIcon::Error) {
      errors.push_back({text, caption, owner, BusyCursor(), detail});
      shown.push_back("error: " + text + (detail.isEmpty() ? QString() : "\n\n" + detail));
      return 0;
    }
    QStringList buttons;
    for (const std::string& b : box.buttons) buttons << q(b);
    questions.push_back({text, caption, buttons, box.defaultButton, box.escapeButton});
    shown.push_back("question: " + text);
    if (questionAnswers.empty()) return box.escapeButton;
    const int answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  std::optional<norvane::TOpenChoice> RunOpenDialog(QWidget*, const norvane::TOpenRequest& request) override {
    const auto path = [](const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); };
    TDialog seen{.filters = {},
                 .filterIndex = request.filterIndex,
                 .defaultExt = QString::fromStdString(request.defaultExt),
                 .fileName = path(request.fileName),
                 .folder = path(request.folder)};
    for (const auto& f : request.filters)
      seen.filters.push_back({QString::fromStdString(f.name), QString::fromStdString(f.pattern)});
    dialogs.push_back(seen);
    if (duringDialog) duringDialog();
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool OpenDocument(const QString& absolutePath, norvane::TOpener opener) override {
    opened.push_back(absolutePath);
    openers.push_back(opener);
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
