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

// The MIME type whose program opens `path` as `opener` asks
// (OpenerMimeType), by the file's name alone.
QString OpenerType(const QString& path, TOpener opener);

// The desktop's answer to "xdg-mime query default TYPE".
QString DesktopDefaultFor(const QString& mimeType);

// Starts the default program for `mimeType` (by `defaultFor`) on `path`;
// one that needs a terminal (Terminal=true) in the user's terminal
// (LaunchCommand). False when there is none, it needs a terminal and the
// user has none, or it could not be started.
bool OpenWithDesktopProgram(const QString& path, const QString& mimeType, const TDefaultProgram& defaultFor);

}  // namespace norvane
