// The numbers norvane.exe gives its controls and menu items, so that a
// program driving the window (the Windows window tests) finds each control
// of the form description (form/formdesc.h) by its number.
#pragma once

namespace norvane::win32 {

// A control's number: this plus its index in the description's controls.
inline constexpr int kFirstControlId = 100;
// A power field's step button: this plus the field's index.
inline constexpr int kFirstStepButtonId = 200;
// A menu item's number: this plus its place among all the menus' items,
// menu after menu, separators counted.
inline constexpr int kFirstMenuItemId = 300;

}  // namespace norvane::win32
