// The Linux window's fonts: the form's two fonts as Qt fonts, with the
// design fonts loaded where Debian has them.
#pragma once

#include <QFont>

namespace norvane {

// The window's two fonts: `window` for the buttons and check boxes, `text`
// for the labels, the file field and the power fields.
struct TWindowFonts {
  QFont window;
  QFont text;
};

// Makes Debian's copies of the design fonts (package fonts-wine) known to
// the program, when they are installed. Does its work once.
void LoadDesignFonts();

// Whether a font family is installed or loaded under exactly this name.
bool HaveFontFamily(const QString& family);

// The design fonts of the form description (formdesc.h) where they are
// available (after LoadDesignFonts), each otherwise replaced by the
// desktop's own family at the same pixel height. A design face that is a
// bitmap font cannot be drawn at a `scale` other than 1 (its glyphs keep
// their size while the window grows): there the stand-in of FaceAt, Tahoma,
// takes its place, or the desktop's family without Tahoma.
TWindowFonts ChooseWindowFonts(qreal scale);

// The same for the window's scale at start-up: the largest device pixel
// ratio of the screens.
TWindowFonts ChooseWindowFonts();

// The desktop's own family for both, at the design's pixel heights.
TWindowFonts DesktopFonts();

}  // namespace norvane
