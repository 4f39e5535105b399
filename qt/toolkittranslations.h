// Qt's own translations (its file dialog, its standard buttons) for the
// window's language: the Russian ones from the system's Qt, or none.
#pragma once

namespace norvane {

// Installs Qt's Russian translations (qtbase_ru) when `russian`, where the
// system has them, and takes them out again otherwise. Calls that change
// nothing do nothing.
void UseToolkitTranslations(bool russian);

}  // namespace norvane
