// Tests of the form description (form/formdesc.h): that it describes a form
// a window can be built from (every control inside the client area, none
// over another, a tab order of exactly the controls that take the focus, a
// menu whose names and short-cuts do not clash), and its scaling rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formdesc.h"
#include "texts.h"

namespace norvane {
namespace {

bool TakesFocus(TControlKind kind) {
  return kind != TControlKind::Label && kind != TControlKind::Bevel;
}

TEST(FormDesc, EveryControlLiesInsideTheClientAreaAndNoneOverAnother) {
  const TFormDesc& form = NorvaneForm();
  for (const TControlDesc& c : form.Controls) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_GT(c.Place.Width, 0);
    EXPECT_GT(c.Place.Height, 0);
    EXPECT_GE(c.Place.Left, 0);
    EXPECT_GE(c.Place.Top, 0);
    EXPECT_LE(c.Place.Right(), form.ClientWidth);
    EXPECT_LE(c.Place.Bottom(), form.ClientHeight);
  }
  for (std::size_t i = 0; i < form.Controls.size(); ++i) {
    for (std::size_t j = i + 1; j < form.Controls.size(); ++j) {
      const TPlace& a = form.Controls[i].Place;
      const TPlace& b = form.Controls[j].Place;
      const bool overlap = a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() &&
                           b.Top < a.Bottom();
      EXPECT_FALSE(overlap) << form.Controls[i].Name << " lies over " << form.Controls[j].Name;
    }
  }
}

TEST(FormDesc, NamesAreUniqueAcrossControlsMenusAndTheWindow) {
  const TFormDesc& form = NorvaneForm();
  std::set<std::string_view> names{form.Name, form.MenuName, form.OpenDialog.Name};
  const auto add = [&](std::string_view name) {
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << name << " is used twice";
  };
  for (const TControlDesc& c : form.Controls) add(c.Name);
  for (const TMenuDesc& menu : form.Menu) {
    add(menu.Name);
    for (const TMenuItemDesc& item : menu.Items) add(item.Name);
  }
  EXPECT_EQ(names.size(), 3 + form.Controls.size() + 3 + 10);  // File, Language, Help and their items
}

TEST(FormDesc, TheTabOrderVisitsEveryControlThatTakesTheFocusOnce) {
  const TFormDesc& form = NorvaneForm();
  std::set<std::string_view> visited;
  for (std::string_view name : form.TabOrder) {
    const TControlDesc* c = form.Find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(TakesFocus(c->Kind)) << name << " takes no focus";
    EXPECT_TRUE(visited.insert(name).second) << name << " is visited twice";
  }
  for (const TControlDesc& c : form.Controls) {
    if (!TakesFocus(c.Kind)) continue;
    EXPECT_TRUE(visited.contains(c.Name)) << c.Name << " is never visited";
  }
}

// Where the Tab key follows the order controls are made in, the window
// makes them in the tab order first, then every other control once.
TEST(FormDesc, TheCreationOrderBeginsWithTheTabOrderAndHoldsEveryControlOnce) {
  const TFormDesc& form = NorvaneForm();
  const std::vector<int> order = form.CreationOrder();
  ASSERT_EQ(order.size(), form.Controls.size());
  std::set<int> made;
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_GE(order[i], 0);
    ASSERT_LT(std::size_t(order[i]), form.Controls.size());
    EXPECT_TRUE(made.insert(order[i]).second) << order[i] << " made twice";
    const std::string_view name = form.Controls[std::size_t(order[i])].Name;
    EXPECT_EQ(form.InTabOrder(name), i < form.TabOrder.size()) << name;
    if (i < form.TabOrder.size()) {
      EXPECT_EQ(name, form.TabOrder[i]);
    }
  }
}

TEST(FormDesc, TheCancelAndDefaultButtonsAreButtonsOfTheForm) {
  const TFormDesc& form = NorvaneForm();
  const TControlDesc* cancel = form.Find(form.CancelButton);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->Kind, TControlKind::Button);
  if (!form.DefaultButton.empty()) {
    const TControlDesc* def = form.Find(form.DefaultButton);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Kind, TControlKind::Button);
  }
}

TEST(FormDesc, NoTwoMenuItemsShareAShortCutAndEachShowsIt) {
  std::set<std::string> seen;
  for (const TMenuDesc& menu : NorvaneForm().Menu) {
    for (const TMenuItemDesc& item : menu.Items) {
      if (item.ShortCut.Empty()) continue;
      EXPECT_FALSE(item.Separator()) << item.Name;
      const std::string text = ShortCutText(item.ShortCut);
      EXPECT_TRUE(seen.insert(text).second) << item.Name << " repeats " << text;
    }
  }
  EXPECT_FALSE(seen.empty());
}

// The letter after a text's one "&" (its access key, as UTF-8, Latin
// letters in lower case); empty when it has none or more than one.
std::string AccessKey(std::string_view text) {
  const std::size_t amp = text.find('&');
  if (amp == std::string_view::npos || amp + 1 >= text.size() || text.find('&', amp + 1) != std::string_view::npos)
    return {};
  const unsigned char lead = static_cast<unsigned char>(text[amp + 1]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::string key(text.substr(amp + 1, length));
  if (length == 1) key[0] = static_cast<char>(std::tolower(lead));
  return key;
}

std::string Shown(std::string_view text) {
  std::string shown(text);
  shown.erase(shown.find('&'), 1);
  return shown;
}

// Menu items are numbered across the menus, separators counted, both ways.
TEST(FormDesc, MenuItemsAreFoundByTheirPlaceAcrossTheMenus) {
  const TFormDesc& form = NorvaneForm();
  int index = 0;
  for (const auto& menu : form.Menu) {
    for (const auto& item : menu.Items) {
      EXPECT_EQ(form.MenuItemIndex(item.Name), index) << item.Name;
      EXPECT_EQ(form.MenuItemAt(index++), &item);
    }
  }
  EXPECT_EQ(form.MenuItemAt(index), nullptr);
  EXPECT_EQ(form.MenuItemAt(-1), nullptr);
  EXPECT_EQ(form.MenuItemIndex("btApply"), -1);
}

TEST(FormDesc, EveryMenuTitleAndItemHasItsOwnAccessKeyInBothLanguages) {
  const struct {
    TLanguage language;
    std::vector<std::string> titles;
  } cases[] = {
      {TLanguage::Russian, {"Файл", "Language / Язык", "Справка"}},
      {TLanguage::English, {"File", "Language / Язык", "Help"}},
  };
  for (const auto& c : cases) {
    SetLanguage(c.language);
    std::set<std::string> titleKeys;
    std::vector<std::string> titles, altLetters;
    for (const TMenuDesc& menu : NorvaneForm().Menu) {
      const std::string_view title = Tr(menu.Text);
      const std::string key = AccessKey(title);
      EXPECT_FALSE(key.empty()) << title;
      if (key.empty()) continue;
      EXPECT_TRUE(titleKeys.insert(key).second) << title << " repeats its access key";
      titles.push_back(Shown(title));
      std::set<std::string> itemKeys;
      for (const TMenuItemDesc& item : menu.Items) {
        if (item.Separator()) continue;
        const std::string_view text = Tr(item.Text);
        const std::string itemKey = AccessKey(text);
        EXPECT_FALSE(itemKey.empty()) << text;
        EXPECT_TRUE(itemKey.empty() || itemKeys.insert(itemKey).second) << text << " repeats its access key";
        if (item.ShortCut.Alt && item.ShortCut.Letter)
          altLetters.emplace_back(1, static_cast<char>(std::tolower(static_cast<unsigned char>(item.ShortCut.Letter))));
      }
    }
    // An Alt+letter short-cut is no title's access key.
    for (const std::string& letter : altLetters) EXPECT_FALSE(titleKeys.contains(letter)) << letter;
    // The texts themselves stay as they were.
    EXPECT_EQ(titles, c.titles);
  }
  SetLanguage(TLanguage::Russian);
}

TEST(FormDesc, AShortCutIsWrittenAsMenusShowIt) {
  const struct {
    const char* name;
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {"ctrl and a function key", {.Ctrl = true, .FunctionKey = 7}, "Ctrl+F7"},
      {"alt and a letter", {.Alt = true, .Letter = 'X'}, "Alt+X"},
      {"two-digit function key", {.FunctionKey = 12}, "F12"},
      {"none", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCutText(c.shortCut), c.text) << c.name;
}

TEST(FormDesc, LengthsScaleToTheNearestPixel) {
  const struct {
    const char* name;
    int pixels;
    int dpi;
    int scaled;
  } cases[] = {
      {"at 96 DPI nothing changes", 477, 96, 477},
      {"125 %, a half goes up", 26, 120, 33},
      {"125 %, below a half goes down", 25, 120, 31},
      {"150 %, a half goes up", 27, 144, 41},
      {"150 %, whole", 540, 144, 810},
      {"200 %", 121, 192, 242},
      {"a negative height, a half away from zero", -26, 120, -33},
      {"zero", 0, 192, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleToDpi(c.pixels, c.dpi), c.scaled) << c.name;
}

TEST(FormDesc, AFaceGivesWayToTahomaWhereItCannotDrawOrScale) {
  const TFontDesc bitmap = NorvaneForm().WindowFont;
  EXPECT_EQ(FaceAt(bitmap, 96, false, true), bitmap.Face);
  EXPECT_EQ(FaceAt(bitmap, 96, false, false), kScalableStandIn) << "no Cyrillic letters";
  for (int dpi : {120, 144, 192}) {
    EXPECT_EQ(FaceAt(bitmap, dpi, false, true), kScalableStandIn) << dpi;
    EXPECT_EQ(FaceAt(bitmap, dpi, true, true), bitmap.Face) << dpi;
  }
}

// The face drawn: the design's, the stand-in where the design's cannot be
// drawn and the stand-in scales, else the desktop's.
TEST(FormDesc, AFaceIsDrawnAsDesignedOrByTheStandInOrTheDesktopsOwn) {
  const TFontDesc bitmap = NorvaneForm().WindowFont;
  const auto system = [](std::set<std::string_view> installed, std::set<std::string_view> scaling, bool draws) {
    return TFaceSystem{.has = [installed](std::string_view f) { return installed.count(f) > 0; },
                       .scalable = [scaling](std::string_view f) { return scaling.count(f) > 0; },
                       .drawsTexts = [draws](std::string_view) { return draws; },
                       .desktop = "Desktop"};
  };
  EXPECT_EQ(DrawnFace(bitmap, 96, system({bitmap.Face, kScalableStandIn}, {kScalableStandIn}, true)), bitmap.Face);
  EXPECT_EQ(DrawnFace(bitmap, 96, system({kScalableStandIn}, {kScalableStandIn}, true)), "Desktop") << "not installed";
  EXPECT_EQ(DrawnFace(bitmap, 144, system({bitmap.Face, kScalableStandIn}, {kScalableStandIn}, true)), kScalableStandIn);
  EXPECT_EQ(DrawnFace(bitmap, 96, system({bitmap.Face, kScalableStandIn}, {kScalableStandIn}, false)), kScalableStandIn);
  EXPECT_EQ(DrawnFace(bitmap, 144, system({bitmap.Face}, {kScalableStandIn}, true)), "Desktop") << "no stand-in";
  EXPECT_EQ(DrawnFace(bitmap, 144, system({bitmap.Face, kScalableStandIn}, {}, true)), "Desktop") << "a stand-in that does not scale";
}

// The font a Windows window draws a role in: the design's face where it
// draws the role's texts and scales (or the DPI is the design's), else
// Tahoma, which asks for the Cyrillic letters; the size scaled.
TEST(FormDesc, AMappedFontIsTheDesignsOrTheStandInAtItsSizeAndCharacterSet) {
  using enum TFontRole;
  const TFormDesc& form = NorvaneForm();
  const auto scalable = [&form](std::string_view face) { return face != form.WindowFont.Face; };
  const struct {
    const char* name;
    TFontRole role;
    int dpi;
    bool draws;
    TMappedFont font;
  } cases[] = {
      {"the bitmap face at 96 DPI", Window, 96, true, {form.WindowFont.Face, 11, false}},
      {"the stand-in for the bitmap face at 144 DPI", Window, 144, true, {kScalableStandIn, 17, true}},
      {"the stand-in for a face without the letters", Window, 96, false, {kScalableStandIn, 11, true}},
      {"the text font at 144 DPI", Text, 144, true, {form.TextFont.Face, 18, true}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    int askedPixels = 0;
    const TDrawsTexts draws = [&](std::string_view, int pixels, bool, const std::vector<std::string>& texts) {
      asked = texts;
      askedPixels = pixels;
      return c.draws;
    };
    EXPECT_EQ(MappedFont(form, c.role, c.dpi, scalable, draws), c.font) << c.name;
    EXPECT_EQ(askedPixels, c.font.pixels) << c.name;
    // The texts asked about are the role's controls' own.
    const auto has = [&](const char* control) {
      return std::find(asked.begin(), asked.end(), Tr(form.Find(control)->Text)) != asked.end();
    };
    EXPECT_EQ(has("btExit"), c.role == Window) << c.name;
    EXPECT_EQ(has("laSource"), c.role == Text) << c.name;
  }
}

TEST(FormDesc, ATextGrowsUpToTheNextControlOnItsRowsOrTheMargin) {
  const TFormDesc& form = NorvaneForm();
  const struct {
    const char* control;
    int limit;
  } cases[] = {
      {"laSource", 26 + 64},        // closer to the file field than the gap: no room
      {"Label1", 124 - 4},          // its power field
      {"Label4", 540 - 8},          // nothing beside it: the margin
      {"chOnlyNew", 540 - 8},       // the right-hand column
      {"chAdifRecords", 540 - 8},   // the preset buttons lie to its left, not its right
      {"laConditions", 280 - 4},    // the right-hand column's last check box
  };
  for (const auto& c : cases) {
    const TControlDesc* control = form.Find(c.control);
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(GrowLimit(form, *control), c.limit) << c.control;
  }
  // No text may grow over another control.
  for (const TControlDesc& c : form.Controls) {
    if (c.Kind != TControlKind::Label && c.Kind != TControlKind::CheckBox) continue;
    const TPlace grown{c.Place.Left, c.Place.Top, GrowLimit(form, c) - c.Place.Left, c.Place.Height};
    for (const TControlDesc& o : form.Controls) {
      if (&o == &c) continue;
      const bool overlap = grown.Left < o.Place.Right() && o.Place.Left < grown.Right() &&
                           grown.Top < o.Place.Bottom() && o.Place.Top < grown.Bottom();
      EXPECT_FALSE(overlap) << c.Name << " grown lies over " << o.Name;
    }
  }
}

// The conditions' line stands under the power fields, above the presets,
// from the labels' left edge to the right-hand column.
TEST(FormDesc, TheConditionsLineStandsUnderThePowerFields) {
  const TFormDesc& form = NorvaneForm();
  const TPlace line = form.Find("laConditions")->Place;
  EXPECT_EQ(line.Left, form.Find("Label3")->Place.Left);
  EXPECT_GE(line.Top, form.Find("rseOTHER")->Place.Bottom());
  EXPECT_LE(line.Bottom(), form.Find("btQRPp")->Place.Top);
  EXPECT_GE(line.Right(), form.Find("rseOTHER")->Place.Right());
  EXPECT_LT(line.Right(), form.Find("chAdifRecords")->Place.Left);
}

TEST(FormPlaces, AWindowIsCentredInTheWorkArea) {
  EXPECT_EQ(norvane::Centred({.Left = 0, .Top = 0, .Width = 1920, .Height = 1040}, 546, 312),
            (norvane::TPlace{.Left = 687, .Top = 364, .Width = 546, .Height = 312}));
  // A work area that does not start at 0 (a task bar on the left or top).
  EXPECT_EQ(norvane::Centred({.Left = 100, .Top = 50, .Width = 801, .Height = 601}, 200, 100),
            (norvane::TPlace{.Left = 400, .Top = 300, .Width = 200, .Height = 100}));
}

TEST(FormPlaces, ATextTooWideGrowsItsControlThenASmallerSizeDownTo7Pixels) {
  const auto wide = [](int pixels) { return pixels * 8; };
  const TTextFit grown = FitText(50, 80, 12, wide);
  EXPECT_EQ(grown.width, 80);  // as far as it may, then 10 pixels fit there
  EXPECT_EQ(grown.pixels, 10);
  const TTextFit fits = FitText(100, 120, 12, wide);
  EXPECT_EQ(fits.width, 100);  // it fits: nothing changes
  EXPECT_EQ(fits.pixels, 12);
  const TTextFit floor = FitText(50, 60, 12, [](int) { return 1000; });
  EXPECT_EQ(floor.width, 60);
  EXPECT_EQ(floor.pixels, kSmallestTextPixels);
}

// A control's place in a window at a DPI: scaled, a text fitted within its
// limit scaled too, a power field's step button at its right edge.
TEST(FormPlaces, AControlStandsScaledItsTextFittedAPowerFieldBesideItsStepButton) {
  const TFormDesc& form = NorvaneForm();
  const auto narrow = [](int) { return 10; };
  const auto wide = [](int pixels) { return pixels * 30; };
  const struct {
    const char* name;
    const char* control;
    int dpi;
    std::function<int(int)> need;
    TPlaceAt at;
  } cases[] = {
      {"a power field at 96 DPI", "rseCW", 96, narrow, {{124, 88, 121 - 17, 21}, {124 + 104, 88, 17, 21}, 12}},
      {"a power field at 144 DPI", "rseCW", 144, narrow, {{186, 132, 182 - 17, 32}, {186 + 165, 132, 17, 32}, 12}},
      {"a label that fits keeps its place", "Label1", 96, narrow, {{26, 91, 23, 14}, {}, 12}},
      {"a label grows to its power field's gap, then is set smaller", "Label1", 96, wide,
       {{26, 91, 120 - 26, 14}, {}, 7}},
      {"and so at 144 DPI, to the limit scaled", "Label1", 144, [](int pixels) { return pixels * 15; },
       {{39, 137, 180 - 39, 21}, {}, 9}},
      {"a check box grows to the margin, then is set smaller", "chOnlyNew", 96,
       [](int pixels) { return pixels * 25; }, {{280, 97, 532 - 280, 17}, {}, 10}},
      {"a button is only scaled", "btApply", 144, wide, {{264, 359, 278, 36}, {}, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceAt(form, *form.Find(c.control), c.dpi, 17, 12, c.need), c.at) << c.name;
  }
}

}  // namespace
}  // namespace norvane
