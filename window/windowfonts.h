#pragma once

#include <QFont>

namespace norvane {

// The window's two fonts: `window` for the buttons and check boxes, `text`
// for the labels, the file field and the power fields.
struct TWindowFonts {
  QFont window;
  QFont text;
};

// Family and pixel height of each, as the window was designed.
inline constexpr const char* kWindowFontFamily = "MS Sans Serif";
inline constexpr int kWindowFontPixels = 11;
inline constexpr const char* kTextFontFamily = "Tahoma";
inline constexpr int kTextFontPixels = 12;

// Makes Debian's copies of the design fonts (package fonts-wine) known to
// the program, when they are installed. Does its work once.
void LoadDesignFonts();

// Whether a font family is installed or loaded under exactly this name.
bool HaveFontFamily(const QString& family);

// The design fonts where they are available (after LoadDesignFonts), each
// otherwise replaced by the desktop's own family at the same pixel height.
TWindowFonts ChooseWindowFonts();

// The desktop's own family for both, at the design's pixel heights.
TWindowFonts DesktopFonts();

}  // namespace norvane
