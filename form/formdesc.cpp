// The Norvane window's form (see formdesc.h): the tables both windows build
// their controls from.
#include "formdesc.h"

#include <algorithm>
#include <string>

#include "texts.h"

namespace norvane {

namespace {

using enum TControlKind;

// A control's row here is the index that IndexOf and CreationOrder give. The places also limit one
// another: GrowLimit measures a label's or check box's room up to its neighbours, so moving one
// control can change how far another may grow.
constexpr TControlDesc kControls[] = {
    {.Name = "laSource", .Kind = Label, .Place = {26, 27, 64, 14}, .Text = TrMark("Файл ADIF:"),
     .Font = TFontRole::Text},
    {.Name = "edLog", .Kind = Edit, .Place = {92, 24, 385, 22}, .Hint = TrMark("Исходный файл журнала"),
     .Font = TFontRole::Text, .ReadOnly = true},
    {.Name = "btSelect", .Kind = Button, .Place = {477, 24, 34, 23}, .Text = "..."},
    {.Name = "Label4", .Kind = Label, .Place = {26, 67, 219, 14},
     .Text = TrMark("Установить значение мощности, Ватт:"), .Font = TFontRole::Text},
    {.Name = "Label1", .Kind = Label, .Place = {26, 91, 23, 14}, .Text = "CW:",
     .Font = TFontRole::Text},
    {.Name = "rseCW", .Kind = PowerField, .Place = {124, 88, 121, 21}, .Font = TFontRole::Text,
     .Centred = true},
    {.Name = "Label2", .Kind = Label, .Place = {26, 115, 25, 14}, .Text = "SSB:",
     .Font = TFontRole::Text},
    {.Name = "rsePHONE", .Kind = PowerField, .Place = {124, 112, 121, 21}, .Font = TFontRole::Text,
     .Centred = true},
    {.Name = "Label3", .Kind = Label, .Place = {26, 139, 28, 14}, .Text = "DIGI:",
     .Font = TFontRole::Text},
    {.Name = "rseOTHER", .Kind = PowerField, .Place = {124, 136, 121, 21}, .Font = TFontRole::Text,
     .Centred = true},
    // Under the power fields, with room for a larger desktop font above the
    // presets: which conditions of the conditions dialog are on; empty when
    // none is. A line too long ends in an ellipsis.
    {.Name = "laConditions", .Kind = Label, .Place = {26, 162, 249, 14}, .Font = TFontRole::Text},
    {.Name = "chOnlyNew", .Kind = CheckBox, .Place = {280, 97, 241, 17},
     .Text = TrMark("Пропускать прежние значения TX_PWR")},
    {.Name = "chBackup", .Kind = CheckBox, .Place = {280, 121, 217, 17},
     .Text = TrMark("Сохранить резервную копию (*.bak)")},
    {.Name = "chOpenAfter", .Kind = CheckBox, .Place = {280, 145, 217, 17},
     .Text = TrMark("Открыть файл после установки")},
    {.Name = "chAdifRecords", .Kind = CheckBox, .Place = {280, 169, 241, 17},
     .Text = TrMark("Читать файл по правилам ADIF"),
     .Hint = TrMark("Заголовок и записи ищутся по тегам <EOH> и <EOR>, где бы ни стояли переводы строк")},
    {.Name = "btQRPp", .Kind = Button, .Place = {26, 181, 67, 21}, .Text = "QRPp",
     .Hint = "1W all modes"},
    {.Name = "Button1", .Kind = Button, .Place = {98, 181, 67, 21}, .Text = "Classic QRP",
     .Hint = "5W CW, 10W SSB"},
    {.Name = "Button2", .Kind = Button, .Place = {170, 181, 67, 21}, .Text = "All 100W",
     .Hint = "100W all modes"},
    {.Name = "Bevel1", .Kind = Bevel, .Place = {24, 215, 489, 9}},
    {.Name = "btApply", .Kind = Button, .Place = {176, 239, 185, 24},
     .Text = TrMark("Установить <TX_PWR>"), .EnabledAtStart = false},
    {.Name = "btExit", .Kind = Button, .Place = {368, 239, 75, 24}, .Text = TrMark("Закрыть")},
};

// Each name must be spelled as in kControls, since CreationOrder stores what IndexOf returns
// without checking for -1. Labels and the bevel are left out and are created after these.
constexpr std::string_view kTabOrder[] = {
    "btApply", "rseCW",  "rsePHONE", "rseOTHER",    "chOnlyNew",     "chBackup", "Button1",
    "Button2", "btQRPp", "btExit",   "chOpenAfter", "chAdifRecords", "edLog",    "btSelect",
};

// The position counts for MenuItemIndex, across all menus and with the separator included: NExit
// is 5, NLanguageSystem 6 and NAbout 9. Adding an item here shifts the indexes of those after it.
// An item without text is a separator.
constexpr TMenuItemDesc kFileItems[] = {
    {.Name = "NSelectFile", .Text = TrMark("&Выбрать файл ADIF..."), .EnabledAtStart = false},
    {.Name = "NApply", .Text = TrMark("&Установить новые значения"),
     .ShortCut = {.Ctrl = true, .FunctionKey = 7}, .EnabledAtStart = false},
    {.Name = "NConditions", .Text = TrMark("Усл&овия...")},
    {.Name = "NUndo", .Text = TrMark("О&тменить последнюю установку"), .EnabledAtStart = false},
    {.Name = "NFileSep1"},
    {.Name = "NExit", .Text = TrMark("В&ыход"), .ShortCut = {.Alt = true, .Letter = 'X'}},
};

// Each name in both languages, so that anyone can find the way back.
constexpr TMenuItemDesc kLanguageItems[] = {
    {.Name = "NLanguageSystem", .Text = "&System language / Язык системы", .Choice = true},
    {.Name = "NLanguageEnglish", .Text = "&English", .Choice = true},
    {.Name = "NLanguageRussian", .Text = "&Русский", .Choice = true},
};

constexpr TMenuItemDesc kHelpItems[] = {
    {.Name = "NAbout", .Text = TrMark("&О программе")},
};

constexpr TMenuDesc kMenu[] = {
    {.Name = "NFile", .Text = TrMark("&Файл"), .Items = kFileItems},
    {.Name = "NLanguage", .Text = "&Language / Язык", .Items = kLanguageItems},
    {.Name = "NHelp", .Text = TrMark("&Справка"), .Items = kHelpItems},
};

// The open dialog's filter names in its Filter below, marked for the
// translators: DialogFilters shows each in the window's language.
[[maybe_unused]] constexpr std::string_view kDialogFilterNames[] = {TrMark("Файлы ADIF"), TrMark("Все файлы")};

// Holds only views and spans of the tables above, which live as long as the program, so it can be
// handed out by reference. A table built on the fly would leave them dangling.
const TFormDesc kNorvaneForm{
    .Name = "fmNorvane",
    .ClassName = "TfmNorvane",
    .Caption = "Norvane",
    .ClientWidth = 540,
    .ClientHeight = 275,
    .WindowFont = {.Face = "MS Sans Serif", .Pixels = 11},
    .TextFont = {.Face = "Tahoma", .Pixels = 12, .Cyrillic = true},
    .Controls = kControls,
    .TabOrder = kTabOrder,
    .MenuName = "MainMenu1",
    .Menu = kMenu,
    .DefaultButton = "",
    .CancelButton = "btExit",
    .OpenDialog = {.Name = "OpenDialog1",
                   .Filter = "Файлы ADIF|*.adi;*.adif|Все файлы|*.*",
                   .FilterIndex = 1,
                   .DefaultExt = "adi"},
};

}  // namespace

std::string ShortCutText(const TShortCut& shortCut) {
  // Without this, a short-cut with neither letter nor function key would reach the last branch and
  // append a zero character.
  if (shortCut.Empty()) return {};
  std::string text;
  if (shortCut.Ctrl) text += "Ctrl+";
  if (shortCut.Alt) text += "Alt+";
  // The function key wins where a letter is set as well.
  if (shortCut.FunctionKey != 0) {
    text += 'F';
    text += std::to_string(shortCut.FunctionKey);
  } else {
    text += shortCut.Letter;
  }
  return text;
}

// The pointer leads into the table behind Controls and is good as long as that table is.
const TControlDesc* TFormDesc::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &Controls[static_cast<std::size_t>(i)];
}

int TFormDesc::IndexOf(std::string_view name) const {
  const auto it = std::find_if(Controls.begin(), Controls.end(),
                               [&](const TControlDesc& c) { return c.Name == name; });
  return it == Controls.end() ? -1 : static_cast<int>(it - Controls.begin());
}

bool TFormDesc::InTabOrder(std::string_view name) const {
  return std::find(TabOrder.begin(), TabOrder.end(), name) != TabOrder.end();
}

std::vector<int> TFormDesc::CreationOrder() const {
  std::vector<int> order;
  // For this form the order begins 19, 5, 7, 9 (btApply and the three power fields), and the
  // controls outside the tab order close it: 0, 3, 4, 6, 8, 10, 18.
  for (std::string_view name : TabOrder) order.push_back(IndexOf(name));
  for (const TControlDesc& c : Controls) {
    if (!InTabOrder(c.Name)) order.push_back(IndexOf(c.Name));
  }
  return order;
}

int TFormDesc::MenuItemIndex(std::string_view name) const {
  int index = 0;
  for (const TMenuDesc& menu : Menu) {
    for (const TMenuItemDesc& item : menu.Items) {
      if (item.Name == name) return index;
      ++index;
    }
  }
  return -1;
}

const TMenuItemDesc* TFormDesc::MenuItemAt(int index) const {
  for (const TMenuDesc& menu : Menu) {
    // The index is made relative to each menu in turn: 7 passes the six File items, becomes 1 and
    // gives NLanguageEnglish. A negative index fails the first test in every menu and ends as
    // nullptr; that test also has to come before the cast to an unsigned type.
    if (index >= 0 && std::size_t(index) < menu.Items.size()) return &menu.Items[std::size_t(index)];
    index -= int(menu.Items.size());
  }
  return nullptr;
}

const TFormDesc& NorvaneForm() { return kNorvaneForm; }

int ScaleToDpi(int pixels, int dpi) {
  // The product is taken in a wider type so that it cannot overflow an int.
  const long long scaled = static_cast<long long>(pixels) * dpi;
  // 48 is half the divisor. Integer division cuts towards zero, so a negative length is rounded as
  // a positive one and negated again: 11 at 144 DPI is 16.5 and gives 17, and -11 gives -17.
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

std::string_view FaceAt(const TFontDesc& font, int dpi, bool scalable, bool drawsTexts) {
  return drawsTexts && (dpi == 96 || scalable) ? font.Face : kScalableStandIn;
}

std::string_view DrawnFace(const TFontDesc& font, int dpi, const TFaceSystem& system) {
  if (!system.has(font.Face)) return system.desktop;
  const std::string_view face = FaceAt(font, dpi, system.scalable(font.Face), system.drawsTexts(font.Face));
  if (face == font.Face) return face;
  return system.has(face) && system.scalable(face) ? face : system.desktop;
}

TMappedFont MappedFont(const TFormDesc& form, TFontRole role, int dpi,
                       const std::function<bool(std::string_view face)>& scalable, const TDrawsTexts& drawsTexts) {
  const TFontDesc& design = role == TFontRole::Text ? form.TextFont : form.WindowFont;
  std::vector<std::string> texts;
  for (const TControlDesc& c : form.Controls) {
    // The translated texts are measured, so the face may differ between languages and has to be
    // asked for again when the language changes. Controls without text, such as the power fields,
    // have no say.
    if (c.Font == role && !c.Text.empty()) texts.emplace_back(Tr(c.Text));
  }
  const int pixels = ScaleToDpi(design.Pixels, dpi);
  // `has` answers yes for every face, as the font mapper finds something for each. The last lambda
  // refers to `pixels` and `texts` here, which is sound because DrawnFace does not keep it.
  const std::string_view face = DrawnFace(
      design, dpi,
      {.has = [](std::string_view) { return true; },
       .scalable = scalable,
       .drawsTexts = [&](std::string_view f) { return drawsTexts(f, pixels, design.Cyrillic, texts); }});
  return {.face = face, .pixels = pixels, .cyrillic = design.Cyrillic || face != design.Face};
}

int GrowLimit(const TFormDesc& form, const TControlDesc& control) {
  constexpr int kGap = 4;     // kept free before the next control on the right
  constexpr int kMargin = 8;  // kept free before the client area's right edge
  const TPlace& p = control.Place;
  int limit = form.ClientWidth - kMargin;
  for (const TControlDesc& other : form.Controls) {
    const TPlace& o = other.Place;
    // The bounds are strict, so controls that merely touch do not share rows: chOpenAfter ends at
    // 162, where laConditions begins, and does not limit it. chAdifRecords does, from 280, which
    // gives laConditions a limit of 276.
    const bool sharesRows = o.Top < p.Bottom() && p.Top < o.Bottom();
    if (&other != &control && sharesRows && o.Left >= p.Right())
      limit = std::min(limit, o.Left - kGap);
  }
  // A neighbour nearer than the gap must not shrink the control: laSource ends at 90 and edLog
  // begins at 92, so the limit of 88 is raised to 90 and the label cannot grow.
  return std::max(limit, p.Right());
}

TPlace Centred(const TPlace& area, int width, int height) {
  // An area smaller than the window gives an offset below zero, so the window sticks out equally
  // on both sides: 1200 in 1000 starts at -100.
  return {.Left = area.Left + (area.Width - width) / 2,
          .Top = area.Top + (area.Height - height) / 2,
          .Width = width,
          .Height = height};
}

TTextFit FitText(int width, int widest, int pixels, const std::function<int(int pixels)>& need) {
  const int wanted = need(pixels);
  // Growing comes before shrinking, so the text keeps its size while there is room. The outer max
  // keeps the width when `widest` is smaller. With width 64, `widest` 80 and a need of 90, the
  // control becomes 80 wide and the loop then lowers the size until the text needs no more than
  // 80, or the smallest size is reached.
  if (wanted > width) width = std::max(width, std::min(wanted, widest));
  while (pixels > kSmallestTextPixels && need(pixels) > width) --pixels;
  return {.width = width, .pixels = pixels};
}

TPlaceAt PlaceAt(const TFormDesc& form, const TControlDesc& control, int dpi, int stepWidth, int pixels,
                 const std::function<int(int pixels)>& need) {
  const auto scale = [dpi](int length) { return ScaleToDpi(length, dpi); };
  const TPlace& p = control.Place;
  TPlaceAt at{.control = {scale(p.Left), scale(p.Top), scale(p.Width), scale(p.Height)}, .pixels = pixels};
  if (control.Kind == TControlKind::Label || control.Kind == TControlKind::CheckBox) {
    // GrowLimit gives a right edge at 96 DPI while FitText wants a width, so the edge is scaled
    // first and the scaled left taken off. For laConditions at 144 DPI: 276 becomes 414, less 39,
    // which allows 375.
    const TTextFit fit = FitText(at.control.Width, scale(GrowLimit(form, control)) - at.control.Left, pixels, need);
    at.control.Width = fit.width;
    at.pixels = fit.pixels;
  } else if (control.Kind == TControlKind::PowerField) {
    // The edit has to be narrowed first, because its new right edge is where the step button
    // starts. At 96 DPI with a step of 17, rseCW keeps 124 to 228 and the button takes 228 to 245.
    at.control.Width -= stepWidth;
    at.step = {at.control.Right(), at.control.Top, stepWidth, at.control.Height};
  }
  return at;
}

}  // namespace norvane
