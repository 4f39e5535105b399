// Opening a log with the desktop's program for it, chosen by the file's
// registered type (its name), never by a guess from its content: a log
// whose first line starts with "ADIF" reads as AAC audio to a content
// sniffer. Not the message the window shows when nothing opens it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "presenter.h"

namespace norvane {

// The desktop's default program for a MIME type, as a desktop file's id
// ("org.gnome.TextEditor.desktop"); empty when there is none.
using TDefaultProgram = std::function<QString(const QString& mimeType)>;

// The MIME type whose program opens `path` as `opener` asks: plain text
// for text; otherwise the file's type by its name alone, or plain text
// where the name gives none (application/octet-stream).
QString OpenerType(const QString& path, TOpener opener);

// The desktop's answer to "xdg-mime query default TYPE".
QString DesktopDefaultFor(const QString& mimeType);

// The program and arguments a desktop file's Exec line gives for one local
// file, its field codes filled in; empty when the line names no program.
QStringList ExecArguments(const QString& exec, const QString& path);

// Starts the default program for `mimeType` (by `defaultFor`) on `path`.
// False when there is none, or it could not be started.
bool OpenWithDesktopProgram(const QString& path, const QString& mimeType, const TDefaultProgram& defaultFor);

}  // namespace norvane
