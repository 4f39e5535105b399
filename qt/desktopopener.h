// Opening a log with the desktop's program for it, chosen by the file's
// registered type (its name), never by a guess from its content: a log
// whose first line starts with "ADIF" reads as AAC audio to a content
// sniffer. Not the message the window shows when nothing opens it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace norvane {

// The desktop's default program for a MIME type, as a desktop file's id
// ("org.gnome.TextEditor.desktop"); empty when there is none.
using TDefaultProgram = std::function<QString(const QString& mimeType)>;

// The MIME types asked for a program, in order: the file's type by its name
// alone, unless that is no type at all (application/octet-stream), then
// plain text.
QStringList OpenerTypes(const QString& path);

// The program to open `path` with: the default for the first of
// OpenerTypes that has one; empty when none has.
QString ChooseOpener(const QString& path, const TDefaultProgram& defaultFor);

// The desktop's answer to "xdg-mime query default TYPE".
QString DesktopDefaultFor(const QString& mimeType);

// The program and arguments a desktop file's Exec line gives for one local
// file, its field codes filled in; empty when the line names no program.
QStringList ExecArguments(const QString& exec, const QString& path);

// Starts the program ChooseOpener picks for `path` with `defaultFor`; one
// that needs a terminal (Terminal=true) in the user's terminal
// (LaunchCommand). False when there is none, it needs a terminal and the
// user has none, or it could not be started.
bool OpenWithDesktopProgram(const QString& path, const TDefaultProgram& defaultFor);

}  // namespace norvane
