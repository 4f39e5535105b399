// The Windows window's conditions dialog (see conditionsdialog.h).
#include "conditionsdialog.h"

#include <commctrl.h>

#include <string>
#include <tuple>
#include <vector>

#include "texts.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

// Row ids are the only link between the template and the code that later finds its controls:
// RunConditionsDialog numbers a control by item.Control, while Exchange and DialogProc count up
// through ConditionControls(), so both must follow the same order. Row 3 has control 103 and label
// 203; a row 100 would collide with the label of row 0.
constexpr int kFirstId = 100;  // the control of row i; its label is kFirstId + 100 + i
constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;

// A dialog template in memory: DLGTEMPLATE, its items, in dialog units.
class TTemplate {
 public:
  // `items` is written ahead of the items themselves, so it must equal the number of Item calls
  // that follow.
  TTemplate(const std::wstring& caption, short width, short height, WORD items) {
    Align(4);
    DLGTEMPLATE t{};
    // DS_SETFONT makes the system expect a point size and a typeface name after the caption; the
    // two must be added or dropped together.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cdit = items;
    t.cx = width;
    t.cy = height;
    Put(&t, sizeof t);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard class
    Text(caption);
    words_.push_back(8);  // the font's points
    Text(L"MS Shell Dlg");
  }
  void Item(WORD cls, int id, DWORD style, short x, short y, short cx, short cy, const std::wstring& text) {
    // Each item must start on a 4-byte boundary. An item takes 13 words plus its text: "OK" makes
    // 15, so one zero word is put before the next.
    Align(4);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = static_cast<WORD>(id);
    Put(&item, sizeof item);
    // 0xFFFF says that the next word is a predefined class's number, not the start of a class
    // name.
    words_.push_back(0xFFFF);
    words_.push_back(cls);
    Text(text);
    words_.push_back(0);  // no creation data
  }
  // Points into words_, so a later Item call may invalidate it; take it once the template is
  // complete.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Align(std::size_t bytes) {
    while ((words_.size() * sizeof(WORD)) % bytes != 0) words_.push_back(0);
  }
  // Copies whole words, so `size` must be even.
  void Put(const void* data, std::size_t size) {
    const auto* w = static_cast<const WORD*>(data);
    words_.insert(words_.end(), w, w + size / sizeof(WORD));
  }
  void Text(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

// Lives on RunConditionsDialog's stack for the length of the modal call. `focus` is only a view,
// so the caller's text must outlast the dialog.
struct TState {
  TConditions values;
  std::string_view focus;
};

// The values into the dialog's controls, or back from them (`read`).
void Exchange(HWND dialog, TConditions& values, bool read) {
  int id = kFirstId;
  for (const TConditionControl& c : ConditionControls()) {
    HWND control = GetDlgItem(dialog, id++);
    if (c.Kind == TConditionControlKind::CheckBox && read) {
      values.*c.Flag = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    } else if (c.Kind == TConditionControlKind::CheckBox) {
      SendMessageW(control, BM_SETCHECK, values.*c.Flag ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (read) {
      // One extra character leaves room for the NUL that GetWindowTextW writes; the second resize
      // cuts the text to the count really copied. "abc" takes a buffer of 4 and ends as 3.
      std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
      text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
      values.*c.Field = Utf8(text);
    } else {
      SetWindowTextW(control, Utf16(values.*c.Field).c_str());
    }
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent before WM_INITDIALOG find no stored pointer, so `state` may be null outside the
  // branches that use it.
  auto* state = reinterpret_cast<TState*>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    Exchange(dialog, state->values, false);
    // The hints on hover, as the Linux dialog shows them.
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 400);
    int id = kFirstId;
    for (const TConditionControl& c : ConditionControls()) {
      // The id advances before the empty-hint test, so that skipped rows still count.
      HWND control = GetDlgItem(dialog, id++);
      if (c.Hint.empty()) continue;
      std::wstring hint = Utf16(Tr(c.Hint));  // the tool keeps a copy
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // TTF_IDISHWND makes uId a window handle; TTF_SUBCLASS lets the tooltip see the control's
      // mouse messages without relaying them here.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = dialog;
      tool.uId = reinterpret_cast<UINT_PTR>(control);
      tool.lpszText = hint.data();
      SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    HWND focused = GetDlgItem(dialog, kFirstId + ConditionsFocusRow(state->focus));
    SetFocus(focused);
    SendMessageW(focused, EM_SETSEL, 0, -1);
    // FALSE keeps the focus set above; TRUE would let the system move it to its default control.
    return FALSE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // The controls must be read before EndDialog, and only for OK.
    if (LOWORD(wParam) == IDOK) Exchange(dialog, state->values, true);
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::optional<TConditions> RunConditionsDialog(HWND owner, const TConditions& shown, std::string_view focus) {
  using enum TConditionsItemRole;
  const TConditionsDialogLayout layout = ConditionsDialogLayout();
  TTemplate t(Utf16(Tr(kConditionsCaption)), short(layout.Width), short(layout.Height), WORD(layout.Items.size()));
  for (const TConditionsItem& item : layout.Items) {
    const auto [cls, id, style] =
        item.Role == CheckBox ? std::tuple{kButtonClass, kFirstId + item.Control, DWORD(BS_AUTOCHECKBOX | WS_TABSTOP)}
        : item.Role == Label  ? std::tuple{kStaticClass, kFirstId + 100 + item.Control, DWORD(SS_LEFT)}
        : item.Role == Edit   ? std::tuple{kEditClass, kFirstId + item.Control, DWORD(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)}
        : item.Role == Accept ? std::tuple{kButtonClass, IDOK, DWORD(BS_DEFPUSHBUTTON | WS_TABSTOP)}
                              : std::tuple{kButtonClass, IDCANCEL, DWORD(BS_PUSHBUTTON | WS_TABSTOP)};
    const TPlace& at = item.Place;
    t.Item(cls, id, style, short(at.Left), short(at.Top), short(at.Width), short(at.Height),
           item.Text.empty() ? L"" : Utf16(Tr(item.Text)));
  }
  TState state{.values = shown, .focus = focus};
  const INT_PTR answer =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), owner, DialogProc, reinterpret_cast<LPARAM>(&state));
  // Besides Cancel, this covers a dialog that could not be created, where the call returns 0 or
  // -1.
  if (answer != IDOK) return std::nullopt;
  return state.values;
}

}  // namespace norvane
