// The Qt window's controls and menu items under their names, as the tests
// use them: found in a window by the names the form description gives
// (TfmNorvane::Find), each as the Qt class it is made as.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <utility>

#include "powerfield.h"
#include "ufmNorvane.h"

// Gives the window tests typed pointers to the window's menus, actions and controls, so a test
// reaches a control as a plain member. TControls looks each one up by name in its constructor and
// keeps the pointer; it has no destructor and deletes nothing. TTestWindow joins it to the window
// itself, which must be built first because the lookups run against a finished window.
struct TControls {
  explicit TControls(const norvane::TfmNorvane& w)
      : MainMenu1(w.Find<QMenuBar>("MainMenu1")),
        NFile(w.Find<QMenu>("NFile")),
        NSelectFile(w.Find<QAction>("NSelectFile")),
        NApply(w.Find<QAction>("NApply")),
        NConditions(w.Find<QAction>("NConditions")),
        NUndo(w.Find<QAction>("NUndo")),
        NFileSep1(w.Find<QAction>("NFileSep1")),
        NExit(w.Find<QAction>("NExit")),
        NLanguage(w.Find<QMenu>("NLanguage")),
        NLanguageSystem(w.Find<QAction>("NLanguageSystem")),
        NLanguageEnglish(w.Find<QAction>("NLanguageEnglish")),
        NLanguageRussian(w.Find<QAction>("NLanguageRussian")),
        NHelp(w.Find<QMenu>("NHelp")),
        NAbout(w.Find<QAction>("NAbout")),
        laSource(w.Find<QLabel>("laSource")),
        edLog(w.Find<QLineEdit>("edLog")),
        btSelect(w.Find<QPushButton>("btSelect")),
        Label4(w.Find<QLabel>("Label4")),
        Label1(w.Find<QLabel>("Label1")),
        rseCW(w.Find<norvane::TPowerEdit>("rseCW")),
        Label2(w.Find<QLabel>("Label2")),
        rsePHONE(w.Find<norvane::TPowerEdit>("rsePHONE")),
        Label3(w.Find<QLabel>("Label3")),
        rseOTHER(w.Find<norvane::TPowerEdit>("rseOTHER")),
        chOnlyNew(w.Find<QCheckBox>("chOnlyNew")),
        chBackup(w.Find<QCheckBox>("chBackup")),
        chOpenAfter(w.Find<QCheckBox>("chOpenAfter")),
        chAdifRecords(w.Find<QCheckBox>("chAdifRecords")),
        btQRPp(w.Find<QPushButton>("btQRPp")),
        Button1(w.Find<QPushButton>("Button1")),
        Button2(w.Find<QPushButton>("Button2")),
        Bevel1(w.Find<QFrame>("Bevel1")),
        btApply(w.Find<QPushButton>("btApply")),
        btExit(w.Find<QPushButton>("btExit")) {}

  // C++ initialises these in the order declared here, whatever the order of the list above, so
  // keep the two alike. A new control needs both a field and a lookup: without the lookup its
  // pointer stays uninitialised.
  QMenuBar* MainMenu1;
  QMenu* NFile;
  QAction* NSelectFile;
  QAction* NApply;
  QAction* NConditions;
  QAction* NUndo;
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
  norvane::TPowerEdit* rseCW;
  QLabel* Label2;
  norvane::TPowerEdit* rsePHONE;
  QLabel* Label3;
  norvane::TPowerEdit* rseOTHER;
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
};

// The window with its controls under their names.
class TTestWindow : public norvane::TfmNorvane, public TControls {
 public:
  // Base classes are built in the order the class names them, so TfmNorvane is complete before
  // TControls searches it; swapping them would search an unbuilt window. The cast is needed
  // because this object is also a TControls: a bare *this would fit that struct's copy constructor
  // equally well, and the call would be ambiguous.
  template <class... Args>
  explicit TTestWindow(Args&&... args)
      : norvane::TfmNorvane(std::forward<Args>(args)...), TControls(static_cast<const norvane::TfmNorvane&>(*this)) {}
};
