// The Qt window's guard around its event handlers: a failure a handler
// raises is shown in the error box and never crosses the event loop.
#pragma once

#include <QString>
#include <functional>

#include "errorbox.h"

class QWidget;

namespace norvane {

class IPlatformServices;

// The text the error box shows for a failure's message, by the form's rule
// (errorbox.h): a full stop is appended when the last character's code is
// above that of ".".
QString ErrorBoxText(const QString& message);

// Runs `handler`. A failure it raises ends it and is shown in the standard
// error box (the failure's text, the application title as caption, the
// error icon and OK), a failed run (TRunFailure) with its second paragraph;
// then control returns normally, so the program goes on.
void RunGuarded(IPlatformServices& services, QWidget* owner, const std::function<void()>& handler);

}  // namespace norvane
