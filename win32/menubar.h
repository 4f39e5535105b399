// The window's menu bar and its short-cuts, made from the form description
// in Win32 terms: the menus with their items (a short-cut's text after a
// tab), the numbers of the items (controlids.h) and the accelerator table.
// The texts are in the current language (Tr).
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "formdesc.h"

namespace norvane::win32 {

// The menu bar; `accelerators` gets one entry for each short-cut.
HMENU CreateMenuBar(const TFormDesc& form, std::vector<ACCEL>& accelerators);

// The number of the menu item of that name; 0 when there is none.
int MenuItemId(const TFormDesc& form, std::string_view name);

// The menu item of that number; nullptr when there is none.
const TMenuItemDesc* MenuItemOf(const TFormDesc& form, int id);

}  // namespace norvane::win32
