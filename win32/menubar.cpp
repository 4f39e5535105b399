// The window's menu bar and its short-cuts (see menubar.h).
#include "menubar.h"

#include <string>

#include "controlids.h"
#include "texts.h"
#include "utf16_windows.h"

namespace norvane::win32 {

// Builds the menu bar from the form description and translates between an item's name, its number
// and its description. All three functions walk the menus in the same order from kFirstMenuItemId,
// giving separators a number too, so a number means the same item in each. A change to one walk
// has to be made in the other two.
HMENU CreateMenuBar(const TFormDesc& form, std::vector<ACCEL>& accelerators) {
  HMENU bar = CreateMenu();
  int id = kFirstMenuItemId;
  for (const TMenuDesc& menu : form.Menu) {
    HMENU popup = CreatePopupMenu();
    for (const TMenuItemDesc& item : menu.Items) {
      if (item.Separator()) {
        AppendMenuW(popup, MF_SEPARATOR, UINT_PTR(id++), nullptr);
        continue;
      }
      std::wstring text = Utf16(Tr(item.Text));
      if (!item.ShortCut.Empty()) {
        text += L"\t" + Utf16(ShortCutText(item.ShortCut));
        ACCEL a{};
        a.fVirt = BYTE(FVIRTKEY | (item.ShortCut.Ctrl ? FCONTROL : 0) |
                       (item.ShortCut.Alt ? FALT : 0));
        // FunctionKey 0 stands for a letter short-cut. F5 gives VK_F1 + 5 - 1, which is VK_F5.
        a.key = WORD(item.ShortCut.FunctionKey ? VK_F1 + item.ShortCut.FunctionKey - 1
                                               : item.ShortCut.Letter);
        a.cmd = WORD(id);
        accelerators.push_back(a);
      }
      AppendMenuW(popup, MF_STRING | (item.EnabledAtStart ? MF_ENABLED : MF_GRAYED),
                  UINT_PTR(id), text.c_str());
      if (item.Choice) {  // marked with a dot, one of its menu at a time
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        // Reading the type first keeps the item's other type bits when the radio mark is added.
        info.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(popup, UINT(id), FALSE, &info);
        info.fType |= MFT_RADIOCHECK;
        SetMenuItemInfoW(popup, UINT(id), FALSE, &info);
      }
      ++id;
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Utf16(Tr(menu.Text)).c_str());
  }
  return bar;
}

int MenuItemId(const TFormDesc& form, std::string_view name) {
  const int index = form.MenuItemIndex(name);
  return index < 0 ? 0 : kFirstMenuItemId + index;
}

const TMenuItemDesc* MenuItemOf(const TFormDesc& form, int id) { return form.MenuItemAt(id - kFirstMenuItemId); }

}  // namespace norvane::win32
