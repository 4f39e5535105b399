#include "windowfonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

namespace norvane {

namespace {

constexpr const char* kDebianFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

QFont PixelFont(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

QString DesktopFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

bool HaveScalableFamily(const QString& family) {
  return HaveFontFamily(family) && QFontDatabase::isSmoothlyScalable(family);
}

QFont DesignOrDesktop(const char* family, int pixels, qreal scale) {
  const QString name = QString::fromLatin1(family);
  if (!HaveFontFamily(name)) return PixelFont(DesktopFamily(), pixels);
  if (qFuzzyCompare(scale, 1.0) || QFontDatabase::isSmoothlyScalable(name))
    return PixelFont(name, pixels);
  const QString standIn = QString::fromLatin1(kTextFontFamily);
  return PixelFont(HaveScalableFamily(standIn) ? standIn : DesktopFamily(), pixels);
}

}  // namespace

void LoadDesignFonts() {
  static const bool loaded = [] {
    for (const char* file : kDebianFontFiles) {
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

TWindowFonts ChooseWindowFonts(qreal scale) {
  LoadDesignFonts();
  // Qt works in Unicode, so the Cyrillic texts need no character set of
  // their own.
  return {DesignOrDesktop(kWindowFontFamily, kWindowFontPixels, scale),
          DesignOrDesktop(kTextFontFamily, kTextFontPixels, scale)};
}

TWindowFonts ChooseWindowFonts() { return ChooseWindowFonts(qGuiApp->devicePixelRatio()); }

TWindowFonts DesktopFonts() {
  return {PixelFont(DesktopFamily(), kWindowFontPixels),
          PixelFont(DesktopFamily(), kTextFontPixels)};
}

}  // namespace norvane
