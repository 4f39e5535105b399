// The window's form, described once: every control's name, kind, place and
// size at 96 DPI, its text, hint and font; the tab order; the menu with its
// short-cuts; the cancel button; the caption and the client size; the open
// dialog's filters. Both windows (qt/, win32/) build their controls from it.
// Standard C++ only: what a control holds while the window runs (values,
// check states) is the form's values (formtable.h), not this.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

enum class TControlKind {
  Label,       // static text
  Edit,        // single-line edit
  Button,      // push button
  CheckBox,
  PowerField,  // a whole-number edit with a step button at its right edge
  Bevel,       // a sunken line along the top edge of its rectangle
};

// A place in the client area, in pixels at 96 DPI.
struct TPlace {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TPlace&) const = default;
};

// Which of the form's two fonts a control uses.
enum class TFontRole { Window, Text };

// A font as designed: its face and its height in pixels at 96 DPI.
struct TFontDesc {
  std::string_view Face{};
  int Pixels = 0;
  bool Cyrillic = false;  // asks for the Cyrillic character set
};

struct TControlDesc {
  std::string_view Name{};
  TControlKind Kind = TControlKind::Label;
  TPlace Place{};
  std::string_view Text{};  // UTF-8; shown as it stands, "&" included
  std::string_view Hint{};  // shown on hover; empty: none
  TFontRole Font = TFontRole::Window;
  bool EnabledAtStart = true;
  bool ReadOnly = false;  // an edit the user cannot type into
  bool Centred = false;   // text centred in the control
};

// A menu short-cut: Ctrl or Alt with a letter or a function key.
struct TShortCut {
  bool Ctrl = false;
  bool Alt = false;
  char Letter = 0;       // 'A'..'Z', or 0
  int FunctionKey = 0;   // 1..12, or 0
  bool Empty() const { return Letter == 0 && FunctionKey == 0; }
  bool operator==(const TShortCut&) const = default;
};

// The short-cut as a menu shows it: "Ctrl+F7", "Alt+X"; empty for none.
std::string ShortCutText(const TShortCut& shortCut);

struct TMenuItemDesc {
  std::string_view Name{};
  std::string_view Text{};  // empty for a separator line
  TShortCut ShortCut{};
  bool EnabledAtStart = true;
  bool Choice = false;  // one of its menu's choices: the chosen one is marked
  bool Separator() const { return Text.empty(); }
};

struct TMenuDesc {
  std::string_view Name{};
  std::string_view Text{};
  std::span<const TMenuItemDesc> Items{};
};

// The open-file dialog's options.
struct TOpenDialogDesc {
  std::string_view Name{};
  std::string_view Filter{};      // "name|pattern|name|pattern"; a pattern's names apart by ";"
  int FilterIndex = 1;          // 1-based: preselected at the first opening
  std::string_view DefaultExt{};  // without the dot
};

struct TFormDesc {
  std::string_view Name{};       // the window's own name
  std::string_view ClassName{};  // the window's class
  std::string_view Caption{};
  int ClientWidth = 0;  // at 96 DPI
  int ClientHeight = 0;
  TFontDesc WindowFont{};  // buttons and check boxes
  TFontDesc TextFont{};    // labels, the file field and the power fields
  std::span<const TControlDesc> Controls{};
  std::span<const std::string_view> TabOrder{};  // the controls the Tab key visits, in order
  std::string_view MenuName{};
  std::span<const TMenuDesc> Menu{};
  std::string_view DefaultButton{};  // Enter presses it wherever the focus is; empty: none
  std::string_view CancelButton{};   // Escape presses it
  TOpenDialogDesc OpenDialog{};

  // The control of that name; nullptr when there is none.
  const TControlDesc* Find(std::string_view name) const;
  // The control's index in Controls; -1 when there is none.
  int IndexOf(std::string_view name) const;
  // Whether the Tab key visits the control.
  bool InTabOrder(std::string_view name) const;
  // The controls' indexes in the order a window makes them where the Tab
  // key follows the making (Windows): those of the tab order first, in that
  // order, then the others in theirs.
  std::vector<int> CreationOrder() const;
  // A menu item's place among all the menus' items, menu after menu,
  // separators counted; -1 when there is none. And the item at a place.
  int MenuItemIndex(std::string_view name) const;
  const TMenuItemDesc* MenuItemAt(int index) const;
  const TFontDesc& FontOf(const TControlDesc& control) const {
    return control.Font == TFontRole::Text ? TextFont : WindowFont;
  }
};

// The Norvane window.
const TFormDesc& NorvaneForm();

// A length at 96 DPI at `dpi`, rounded to the nearest pixel (halves away
// from zero), as the system scales dialog units.
int ScaleToDpi(int pixels, int dpi);

// The face that is drawn for `font`. A face that cannot draw the form's
// texts (`drawsTexts` false: a face without Cyrillic letters) gives way to
// the scalable Tahoma, and so does a bitmap face (`scalable` false) at a DPI
// other than 96: it keeps its glyph sizes while the window grows.
inline constexpr std::string_view kScalableStandIn = "Tahoma";
std::string_view FaceAt(const TFontDesc& font, int dpi, bool scalable, bool drawsTexts);

// What a view's system says of a face: whether it has it (a system whose
// font mapper stands in for any face has every one), whether it scales,
// whether it draws the form's texts; and the desktop's own face.
struct TFaceSystem {
  std::function<bool(std::string_view face)> has;
  std::function<bool(std::string_view face)> scalable;
  std::function<bool(std::string_view face)> drawsTexts;
  std::string_view desktop{};
};

// The face a view draws `font` in at `dpi`: the design's where the system
// has it and FaceAt keeps it; else the stand-in where the system has it and
// it scales; else the desktop's own.
std::string_view DrawnFace(const TFontDesc& font, int dpi, const TFaceSystem& system);

// The font a window whose font mapper stands in for any face it lacks
// (Windows) draws a role's controls in at `dpi`: the face DrawnFace gives
// (every face there), its size at that DPI, and whether it asks for the
// Cyrillic character set (as designed, or for the stand-in, which draws
// the Cyrillic texts). `drawsTexts(face, pixels, cyrillic, texts)` says
// whether a face at that size and character set draws every one of the
// role's texts (the controls' texts in the current language, Tr).
struct TMappedFont {
  std::string_view face;
  int pixels = 0;
  bool cyrillic = false;
  bool operator==(const TMappedFont&) const = default;
};
using TDrawsTexts = std::function<bool(std::string_view face, int pixels, bool cyrillic,
                                       const std::vector<std::string>& texts)>;
TMappedFont MappedFont(const TFormDesc& form, TFontRole role, int dpi,
                       const std::function<bool(std::string_view face)>& scalable, const TDrawsTexts& drawsTexts);

// How far a label or check box whose text does not fit may grow to the
// right: to the nearest control to its right that shares rows with it, less
// a gap of 4, or to the client area's right edge less a margin of 8. At 96
// DPI; the right edge's x.
int GrowLimit(const TFormDesc& form, const TControlDesc& control);

// Where a window `width` by `height` stands centred in the desktop's work
// area `area` (both in one view's pixels): its place, of that size.
TPlace Centred(const TPlace& area, int width, int height);

// The smallest size, in pixels, a font is set in to make a text fit.
inline constexpr int kSmallestTextPixels = 7;

// How a label's or check box's text is made to fit its control, in one
// view's pixels: `need(pixels)` is the width the control needs for its text
// in its font at that size (with what it draws beside the text). A control
// too narrow grows to the right up to `widest` (GrowLimit's, less its
// left); a text that still does not fit is set one pixel smaller at a
// time, never below kSmallestTextPixels.
struct TTextFit {
  int width = 0;
  int pixels = 0;
};
TTextFit FitText(int width, int widest, int pixels, const std::function<int(int pixels)>& need);

// Where a control stands in a window at `dpi`, in that window's pixels, and
// the size its font is set in (`pixels`, the font's size at that DPI, where
// nothing is fitted): its place scaled (ScaleToDpi); a label's or check
// box's text fitted (FitText, no further right than its GrowLimit scaled;
// `need` measures it at that DPI); a power field's place shared with its
// step button, `stepWidth` wide at its right edge.
struct TPlaceAt {
  TPlace control;
  TPlace step{};  // a power field's step button; empty for any other control
  int pixels = 0;
  bool operator==(const TPlaceAt&) const = default;
};
TPlaceAt PlaceAt(const TFormDesc& form, const TControlDesc& control, int dpi, int stepWidth, int pixels,
                 const std::function<int(int pixels)>& need);

}  // namespace norvane
