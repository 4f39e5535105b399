// The Qt window's open-file dialog: its options and what it remembers
// between openings, run through the platform services.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "platformservices.h"

class QWidget;

namespace norvane {

// The window's open-file dialog: its options, and what it remembers between
// openings (the last name chosen and the filter in use then).
class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  explicit TOpenDialog(QObject* parent = nullptr) : QObject(parent) {}

  // "name|pattern|name|pattern..."
  QString Filter;
  int FilterIndex = 1;  // 1-based
  QString DefaultExt;   // without the dot
  QString FileName;     // the name chosen last, offered at the next opening
  QString InitialDir;   // the folder it opens in; empty for the dialog's own choice

  std::vector<TFileFilter> Filters() const;
  TOpenFileRequest Request() const;

  // Runs the dialog. On acceptance takes over the chosen name and the
  // filter in use and returns true; on cancel changes nothing.
  bool Execute(IPlatformServices& services, QWidget* owner);
};

}  // namespace norvane
