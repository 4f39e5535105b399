// TfmNorvane, the Linux window: a thin view that builds the controls, binds
// them to form/'s values and rules (formrules.h) and draws. It holds no rule
// of its own.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "applytofile.h"
#include "formtable.h"
#include "windowfonts.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QMimeData;
class QPushButton;

namespace norvane {

class IPlatformServices;
class TIniFile;
class TOpenDialog;
class TPowerEdit;

// The settings file of the running program, by the rule this build was made
// for (settingslocation.h): beside the executable, or in the user's
// configuration folder for an installed build. Its folder is created when
// the settings are saved.
QString DefaultSettingsPath();

// The tool's one window: a log file, three power values with presets,
// three options, and the apply run.
//
// Every component is a member under its name and carries that name as its
// object name. Every handler runs inside one guard that shows a failure in
// the standard error box, after which the program goes on.
class TfmNorvane : public QMainWindow, public IApplyServices {
  Q_OBJECT

 public:
  // `arguments` are the program's, after Qt has taken its own options; the
  // first is the program itself. The options and power values are kept in
  // the INI file at `settingsPath`. The window's controls get their
  // properties, then FormCreate runs.
  TfmNorvane(IPlatformServices& services, QStringList arguments,
             QString settingsPath = DefaultSettingsPath(),
             const TWindowFonts& fonts = ChooseWindowFonts(), QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TfmNorvane() override;

  // Components.
  QMenuBar* MainMenu1;
  QMenu* NFile;
  QAction* NSelectFile;
  QAction* NApply;
  QAction* NFileSep1;
  QAction* NExit;
  QMenu* NLanguage;
  QAction* NLanguageSystem;
  QAction* NLanguageEnglish;
  QAction* NLanguageRussian;
  QMenu* NHelp;
  QAction* NAbout;
  QLabel* laSource;
  QLineEdit* edLog;
  QPushButton* btSelect;
  QLabel* Label4;
  QLabel* Label1;
  TPowerEdit* rseCW;
  QLabel* Label2;
  TPowerEdit* rsePHONE;
  QLabel* Label3;
  TPowerEdit* rseOTHER;
  QCheckBox* chOnlyNew;
  QCheckBox* chBackup;
  QCheckBox* chOpenAfter;
  QCheckBox* chAdifRecords;
  QPushButton* btQRPp;
  QPushButton* Button1;
  QPushButton* Button2;
  QFrame* Bevel1;
  QPushButton* btApply;
  QPushButton* btExit;
  TOpenDialog* OpenDialog1;

  // The executable whose version record and date the about box shows;
  // empty: the running program's own.
  QString VersionFile;

  // The controls in tab order.
  QList<QWidget*> TabOrder() const;

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void edLogChange();
  void btSelectClick();
  // Every key in edLog but those the window takes first: plain Tab and
  // Shift+Tab, plain Escape and the enabled menu short-cuts. A modifier key
  // comes here when it is let go without another key pressed meanwhile.
  void edLogKeyDown(int key, Qt::KeyboardModifiers shift);
  void btQRPpClick();
  void Button1Click();
  void Button2Click();
  void btExitClick();
  void btApplyClick();
  // A language menu item: the window speaks the chosen language from now
  // on, and the choice is kept with the settings.
  void NLanguageClick(std::string_view choice);
  void NAboutClick();
  // A file dropped onto the window: taken as if chosen in the file dialog.
  void FormDragDrop(const QString& path);

  // The log file a drag carries: its first local file that exists and is
  // not a folder; empty when there is none.
  static QString DroppedLogPath(const QMimeData* data);

  // IApplyServices: what the apply run asks of the window.
  std::string Caption() const override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  TMisreadAnswer AskMisread(const std::string& text, const std::string& caption) override;
  void CheckAdifRecords() override;
  // Where the desktop has no program for it, an information box says so.
  void OpenDocument(const std::string& path) override;

 signals:
  // FormDestroy is running: the window is on its way out.
  void Destroying();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateComponents(const TWindowFonts& fonts);
  void ConnectHandlers();
  void SetStartFocus();
  void CenterOnDesktop();
  // The controls' values, and the flags and power texts shown from values
  // (the file field is edLog's own: the dialog and drops set it).
  TFormValues Values() const;
  void Show(const TFormValues& values);
  // The language of the user's choice (or the system's) for the lookup and
  // Qt's own dialogs, every text of the window shown in it, the choice
  // marked in the menu.
  void UseLanguage();
  // Every control's and menu's text and hint in the current language, each
  // control back at its designed place and font before the texts are fitted.
  void ShowTexts();
  QCheckBox* FlagBox(const TFlagRow& row) const;
  TPowerEdit* PowerField(const TPowerRow& row) const;
  // The preset of the button of that name into the power fields.
  void SetPreset(QPushButton* button);
  // The options and power values from the settings (norvane::LoadSettings),
  // read with the user's decimal separator.
  void LoadSettings(const TIniFile& settings);
  // Them to the settings (norvane::SaveSettings); a failure ends the save,
  // and a power field that holds no power value is left as the file has it.
  void SaveSettings(TIniFile& settings);
  // Runs a handler inside the guard.
  void Run(const std::function<void()>& handler);
  void Run(void (TfmNorvane::*handler)());
  template <class Sender, class Signal>
  void Bind(Sender* sender, Signal signal, void (TfmNorvane::*handler)());

  IPlatformServices& services_;
  QStringList arguments_;
  QString settingsPath_;
  std::unique_ptr<TIniFile> settings_;  // from FormCreate to FormDestroy
  Qt::MouseButton edLogPressed_ = Qt::NoButton;  // a press in edLog waits for its release
  int edLogModifier_ = 0;      // a modifier key held alone in edLog so far
  bool busy_ = false;          // a run is working: the busy cursor is up
  QString dialogFolder_;       // the folder the file dialog was last used in
  std::string language_;       // the language chosen in the menu; empty: the system's
  QFont textFont_;             // the labels', the file field's and the power fields' font
  std::vector<std::function<void()>> marks_;  // each power field's fault mark, made anew
};

// The window of the running program.
extern TfmNorvane* fmNorvane;

}  // namespace norvane
