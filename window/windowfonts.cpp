/*
 * Picks the window's two fonts by looking families up in Qt's font database, which is why the font
 * files are loaded before the first lookup.
 */
#include "windowfonts.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace norvane {

namespace {

constexpr const char* kDebianFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

// A size in pixels, unlike one in points, does not change with the screen's DPI.
QFont PixelFont(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

QString DesktopFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

// Each font falls back alone: with only Tahoma present, the text font stays Tahoma at 12 pixels
// while the window font takes the desktop's family at 11.
QFont DesignOrDesktop(const char* family, int pixels) {
  const QString name = QString::fromLatin1(family);
  return PixelFont(HaveFontFamily(name) ? name : DesktopFamily(), pixels);
}

}  // namespace

void LoadDesignFonts() {
  static const bool loaded = [] {
    for (const char* file : kDebianFontFiles) {
      // A file that is absent or fails to load is passed over; the later family lookup then
      // decides.
      if (QFileInfo::exists(QString::fromLatin1(file)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
    return true;
  }();
  (void)loaded;
}

bool HaveFontFamily(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

TWindowFonts ChooseWindowFonts() {
  LoadDesignFonts();
  // Qt works in Unicode, so the Cyrillic texts need no character set of
  // their own.
  return {DesignOrDesktop(kWindowFontFamily, kWindowFontPixels),
          DesignOrDesktop(kTextFontFamily, kTextFontPixels)};
}

TWindowFonts DesktopFonts() {
  return {PixelFont(DesktopFamily(), kWindowFontPixels),
          PixelFont(DesktopFamily(), kTextFontPixels)};
}

}  // namespace norvane
