// TfmNorvane, the Linux window: a view of form/'s presenter (presenter.h).
// It builds the controls from the form description, turns Qt's events into
// the presenter's calls (a key with its modifiers, a click, a drop, a text
// change), carries out what the presenter asks (INorvaneView) and draws.
// What the window does is the presenter's.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <string>

#include "presenter.h"
#include "windowfonts.h"

class QLineEdit;
class QWidget;

namespace norvane {

class IPlatformServices;

// The settings file of the running program, by the rule this build was made
// for (settingslocation.h): beside the executable, or in the user's
// configuration folder for an installed build. Its folder is created when
// the settings are saved.
QString DefaultSettingsPath();

// The tool's one window: a log file, three power values with presets,
// three options, and the apply run.
//
// Every control, menu and menu item is made from the form description and
// carries its name there as its object name (Find). Every handler is the
// presenter's, which shows a failure in the standard error box, after which
// the program goes on. The window draws the power fields (powerfield.h)
// and fits its texts to their controls (textfit.h).
class TfmNorvane : public QMainWindow, public INorvaneView {
  Q_OBJECT

 public:
  // `arguments` are the program's, after Qt has taken its own options; the
  // first is the program itself. The options and power values are kept in
  // the INI file at `settingsPath`. The window's controls get their
  // properties, then the presenter's FormCreate runs.
  TfmNorvane(IPlatformServices& services, QStringList arguments,
             QString settingsPath = DefaultSettingsPath(),
             const TWindowFonts& fonts = ChooseWindowFonts(), QWidget* parent = nullptr);
  // Runs the presenter's FormDestroy.
  ~TfmNorvane() override;

  // The control, menu or menu item the form description names so, as the
  // Qt class it is made as: QLabel, QLineEdit, QPushButton, QCheckBox,
  // TPowerEdit or QFrame for a control, QMenuBar, QMenu or QAction for the
  // menu; nullptr when there is none of that class.
  template <class T = QWidget>
  T* Find(std::string_view name) const {
    return findChild<T*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
  }

  // The executable whose version record and date the about box shows;
  // empty: the running program's own.
  QString VersionFile;

  const TNorvanePresenter& Presenter() const { return *presenter_; }

 signals:
  // FormDestroy is running: the window is on its way out.
  void Destroying();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateComponents(const TWindowFonts& fonts);
  void ConnectHandlers();
  void CenterOnDesktop();
  QLineEdit* LogField() const;
  void FormDestroy();

  // INorvaneView: what the presenter asks.
  void SetText(std::string_view control, const std::string& text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  void SetChecked(std::string_view control, bool checked) override;
  void SetMark(std::string_view control, const std::string& hint) override;
  void SetFocus(std::string_view control) override;
  // Also Qt's own dialogs in the window's language.
  void ShowTexts() override;
  int ShowBox(const TBox& box) override;
  std::optional<TOpenChoice> RunOpenDialog(const TOpenRequest& request) override;
  std::optional<TConditions> RunConditionsDialog(const TConditions& shown, std::string_view focus) override;
  bool OpenWith(const std::string& absolutePath, TOpener opener) override;
  void SetBusy(bool busy) override;
  void Close() override;

  IPlatformServices& services_;
  QString settingsPath_;
  std::unique_ptr<TNorvanePresenter> presenter_;
  bool shown_ = false;  // the first show has passed
  bool busy_ = false;   // the busy cursor is up
  QFont textFont_;      // the labels', the file field's and the power fields' font
};

// The window of the running program.
extern TfmNorvane* fmNorvane;

}  // namespace norvane
