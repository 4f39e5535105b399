// The Linux window's two fonts, in the form's faces where the system has
// them (see windowfonts.h).
#include "windowfonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include "formdesc.h"

namespace norvane {

namespace {

constexpr const char* kDebianFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

// Sized in pixels, not points, so the screen's logical DPI does not change the text height.
QFont PixelFont(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  return font;
}

QString DesktopFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

QString Family(std::string_view face) { return QString::fromUtf8(face.data(), qsizetype(face.size())); }

QFont DesignOrDesktop(const TFontDesc& design, qreal scale) {
  // FaceAt speaks of DPI: the design's 96 at scale 1. Qt draws every text
  // in Unicode, so a face's letters are not in question.
  const int dpi = qFuzzyCompare(scale, 1.0) ? 96 : qRound(96 * scale);
  const std::string desktop = DesktopFamily().toStdString();
  const TFaceSystem system{.has = [](std::string_view face) { return HaveFontFamily(Family(face)); },
                           .scalable = [](std::string_view face) { return QFontDatabase::isSmoothlyScalable(Family(face)); },
                           .drawsTexts = [](std::string_view) { return true; },
                           .desktop = desktop};
  return PixelFont(Family(DrawnFace(design, dpi, system)), design.Pixels);
}

}  // namespace

void LoadDesignFonts() {
  // The static's initialiser runs once, so a file missing at the first call is not looked for
  // again.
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
  // The match ignores case.
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

TWindowFonts ChooseWindowFonts(qreal scale) {
  LoadDesignFonts();
  // Qt works in Unicode, so the Cyrillic texts need no character set of
  // their own.
  const TFormDesc& form = NorvaneForm();
  return {DesignOrDesktop(form.WindowFont, scale), DesignOrDesktop(form.TextFont, scale)};
}

TWindowFonts ChooseWindowFonts() { return ChooseWindowFonts(qGuiApp->devicePixelRatio()); }

TWindowFonts DesktopFonts() {
  const TFormDesc& form = NorvaneForm();
  return {PixelFont(DesktopFamily(), form.WindowFont.Pixels),
          PixelFont(DesktopFamily(), form.TextFont.Pixels)};
}

}  // namespace norvane
