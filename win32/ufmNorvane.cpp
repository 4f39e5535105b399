// The Windows window (see ufmNorvane.h): controls from the form
// description, messages bound to handlers, the rules left to form/.
#include "ufmNorvane.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>
#include <shlwapi.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "conditionsdialog.h"
#include "controlids.h"
#include "formrules.h"
#include "menubar.h"
#include "powerrules.h"
#include "texts.h"
#include "utf16_windows.h"

namespace norvane::win32 {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
constexpr UINT_PTR kSubclassId = 1;
// Posted once the window shows: the start's box, over the window.
constexpr UINT kShownMessage = WM_APP + 1;

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  // The first length is an upper bound with one place for the NUL; the count really copied sets
  // the final size. An empty window ends with an empty string.
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

// The high bit of the state means "down", which makes the short negative. The state is that of the
// message being handled, so it matches the key message under examination.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// A face drawn from a bitmap font: it keeps its glyph sizes at every DPI.
// A face the system does not have counts as scalable: the font mapper
// takes a scalable one in its place.
bool IsScalableFace(std::string_view face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  const std::wstring name = Utf16(face);
  // At most 31 characters are copied; the zeroed structure supplies the closing NUL.
  name.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  struct TFound {
    bool any = false;
    bool raster = false;
  } found;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
        auto* f = reinterpret_cast<TFound*>(data);
        f->any = true;
        // The callback can run several times for one face, for different styles and character
        // sets. One raster entry is enough to make the face count as not scalable; returning 1
        // keeps the enumeration going.
        if (type & RASTER_FONTTYPE) f->raster = true;
        return 1;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return !found.any || !found.raster;
}

// The negative height asks for the height of the characters themselves, not of the line cell with
// its internal leading. The caller owns the font and has to delete it.
HFONT MakeFont(std::string_view face, int pixels, bool cyrillic) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     cyrillic ? RUSSIAN_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Utf16(face).c_str());
}

// Whether the face has a glyph for every character of `texts`.
bool DrawsAll(std::string_view face, int pixels, bool cyrillic, const std::vector<std::string>& texts) {
  HFONT font = MakeFont(face, pixels, cyrillic);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  bool all = true;
  for (const std::string& utf8 : texts) {
    const std::wstring text = Utf16(utf8);
    std::vector<WORD> glyphs(text.size());
    if (GetGlyphIndicesW(dc, text.c_str(), int(text.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
        std::find(glyphs.begin(), glyphs.end(), WORD(0xFFFF)) != glyphs.end())
      all = false;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return all;
}

// The width of `text` in `font`, in pixels.
int TextWidth(HFONT font, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

}  // namespace

// The form's two fonts at one DPI, each in the face that can be drawn
// (MappedFont), and the smaller sizes made for texts that do not fit otherwise.
struct TfmNorvane::TFonts {
  struct TFace : TMappedFont {
    HFONT font = nullptr;
  };
  TFace window;
  TFace text;
  std::vector<HFONT> smaller;

  TFonts(const TFormDesc& form, UINT dpi)
      : window(Choose(form, TFontRole::Window, dpi)), text(Choose(form, TFontRole::Text, dpi)) {}
  ~TFonts() {
    for (HFONT f : {window.font, text.font}) DeleteObject(f);
    for (HFONT f : smaller) DeleteObject(f);
  }
  TFonts(const TFonts&) = delete;
  TFonts& operator=(const TFonts&) = delete;

  const TFace& Of(TFontRole role) const { return role == TFontRole::Text ? text : window; }

  // The role's font at `pixels`: a smaller size is made and kept until the
  // fonts go.
  HFONT At(TFontRole role, int pixels) {
    const TFace& f = Of(role);
    if (pixels == f.pixels) return f.font;
    smaller.push_back(MakeFont(f.face, pixels, f.cyrillic));
    return smaller.back();
  }

 private:
  static TFace Choose(const TFormDesc& form, TFontRole role, UINT dpi) {
    const TMappedFont f = MappedFont(form, role, int(dpi), IsScalableFace, DrawsAll);
    return {f, MakeFont(f.face, f.pixels, f.cyrillic)};
  }
};

namespace {

// The window class's name, the class registered on the first call.
const wchar_t* WindowClass(HINSTANCE instance) {
  static const std::wstring name = Utf16(NorvaneForm().ClassName);
  static bool registered = false;
  if (std::exchange(registered, true)) return name.c_str();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TfmNorvane::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                           LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
  return name.c_str();
}

}  // namespace

TfmNorvane::TfmNorvane(HINSTANCE instance, TPresenterSetup setup)
    : form_(NorvaneForm()), instance_(instance) {
  CreateMenuBar();
  CreateWindowExW(kWindowExStyle, WindowClass(instance), Utf16(form_.Caption).c_str(),
                  kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, menu_, instance_,
                  this);
  if (!hwnd_) throw std::runtime_error("The window cannot be created");
  dpi_ = GetDpiForWindow(hwnd_);
  CreateComponents();
  CreateToolTips();
  Layout(dpi_);
  CenterOnDesktop();
  presenter_ = std::make_unique<TNorvanePresenter>(*this, std::move(setup));
  presenter_->FormCreate();
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  if (lastFocus_) ::SetFocus(lastFocus_);
  PostMessageW(hwnd_, kShownMessage, 0, 0);
}

// The window goes first, and its child controls with it, while the fonts, the hint texts and this
// object still exist for the messages sent on the way. After an ordinary close hwnd_ is already
// null and the accelerator table is what remains to free.
TfmNorvane::~TfmNorvane() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (accelerators_) DestroyAcceleratorTable(accelerators_);
}

void TfmNorvane::CreateMenuBar() {
  std::vector<ACCEL> accelerators;
  HMENU old = std::exchange(menu_, win32::CreateMenuBar(form_, accelerators));
  if (!accelerators_) accelerators_ = CreateAcceleratorTableW(accelerators.data(), int(accelerators.size()));
  if (!old) return;
  SetMenu(hwnd_, menu_);
  DestroyMenu(old);
}

template <LRESULT (TfmNorvane::*Handler)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK TfmNorvane::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &SubclassProc<Handler>, id);
  LRESULT result = 0;
  auto* window = reinterpret_cast<TfmNorvane*>(self);
  window->presenter_->Run([&] { result = (window->*Handler)(hwnd, message, wParam, lParam); });
  return result;
}

void TfmNorvane::CreateComponents() {
  const std::size_t count = form_.Controls.size();
  controls_.assign(count, nullptr);
  stepButtons_.assign(count, nullptr);
  // The Tab key follows the order the controls are made in.
  for (int i : form_.CreationOrder()) {
    const TControlDesc& c = form_.Controls[std::size_t(i)];
    DWORD style = WS_CHILD | WS_VISIBLE | (form_.InTabOrder(c.Name) ? WS_TABSTOP : 0) |
                  (c.EnabledAtStart ? 0 : WS_DISABLED);
    DWORD exStyle = 0;
    const wchar_t* windowClass = L"STATIC";
    switch (c.Kind) {
      case TControlKind::Label:  // a line too long ends in an ellipsis; SS_NOTIFY lets its hint show
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY;
        break;
      case TControlKind::Edit:
      case TControlKind::PowerField:
        windowClass = L"EDIT";
        exStyle |= WS_EX_CLIENTEDGE;
        style |= ES_AUTOHSCROLL | (c.ReadOnly ? ES_READONLY : 0) | (c.Centred ? ES_CENTER : 0);
        break;
      case TControlKind::Button:
        windowClass = L"BUTTON";
        style |= BS_PUSHBUTTON;
        break;
      case TControlKind::CheckBox:
        windowClass = L"BUTTON";
        style |= BS_AUTOCHECKBOX;
        break;
      case TControlKind::Bevel:
        style |= SS_OWNERDRAW;
        break;
    }
    HWND hwnd = CreateWindowExW(exStyle, windowClass, Utf16(Tr(c.Text)).c_str(), style, 0, 0, 0, 0,
                                hwnd_, reinterpret_cast<HMENU>(INT_PTR(kFirstControlId + i)),
                                instance_, nullptr);
    controls_[std::size_t(i)] = hwnd;
    if (c.Kind == TControlKind::PowerField) {
      HWND step = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS,
                                  0, 0, 0, 0, hwnd_,
                                  reinterpret_cast<HMENU>(INT_PTR(kFirstStepButtonId + i)),
                                  instance_, nullptr);
      SendMessageW(step, UDM_SETBUDDY, WPARAM(hwnd), 0);
      stepButtons_[std::size_t(i)] = step;
      SetWindowSubclass(step, &TfmNorvane::SubclassProc<&TfmNorvane::StepButtonMessage>, kSubclassId, DWORD_PTR(this));
      SetWindowSubclass(hwnd, &TfmNorvane::SubclassProc<&TfmNorvane::PowerFieldMessage>, kSubclassId, DWORD_PTR(this));
    }
  }
  SetWindowSubclass(Control("edLog"), &TfmNorvane::SubclassProc<&TfmNorvane::LogFieldMessage>, kSubclassId, DWORD_PTR(this));
}

void TfmNorvane::CreateToolTips() {
  toolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                              instance_, nullptr);
  hints_.assign(form_.Controls.size(), {});  // the tools keep pointers into it
  marks_.assign(form_.Controls.size(), {});
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    const TControlDesc& c = form_.Controls[i];
    if (!MayShowHint(c)) continue;
    hints_[i] = Utf16(Tr(c.Hint));
    TTTOOLINFOW tool = Tool(i);
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

TTTOOLINFOW TfmNorvane::Tool(std::size_t i) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
  tool.lpszText = hints_[i].data();
  return tool;
}

void TfmNorvane::SetHint(std::size_t i, const std::string& hint) {
  hints_[i] = Utf16(hint);
  TTTOOLINFOW tool = Tool(i);
  SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TfmNorvane::Layout(UINT dpi) {
  dpi_ = dpi;
  fonts_ = std::make_unique<TFonts>(form_, dpi);
  const auto scale = [dpi](int pixels) { return ScaleToDpi(pixels, int(dpi)); };

  // The window around the client area, the menu bar included.
  RECT frame{0, 0, scale(form_.ClientWidth), scale(form_.ClientHeight)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, TRUE, kWindowExStyle, dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client;
  GetClientRect(hwnd_, &client);
  const int missing = scale(form_.ClientHeight) - (client.bottom - client.top);
  if (missing != 0) {  // a menu bar of more than one line
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top + missing, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const int stepWidth = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    const TControlDesc& c = form_.Controls[i];
    // A check box's text is measured with its box beside it.
    const std::wstring text = Utf16(Tr(c.Text));
    const int box = c.Kind == TControlKind::CheckBox ? GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + scale(4) : 0;
    const TPlaceAt at = PlaceAt(form_, c, int(dpi), stepWidth, fonts_->Of(c.Font).pixels,
                                [&](int pixels) { return TextWidth(fonts_->At(c.Font, pixels), text) + box; });
    MoveWindow(controls_[i], at.control.Left, at.control.Top, at.control.Width, at.control.Height, TRUE);
    if (stepButtons_[i]) MoveWindow(stepButtons_[i], at.step.Left, at.step.Top, at.step.Width, at.step.Height, TRUE);
    SendMessageW(controls_[i], WM_SETFONT, WPARAM(fonts_->At(c.Font, at.pixels)), TRUE);
  }
  if (toolTips_) SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, scale(400));
}

void TfmNorvane::CenterOnDesktop() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT r;
  GetWindowRect(hwnd_, &r);
  const RECT& a = monitor.rcWork;
  const TPlace at = Centred({.Left = a.left, .Top = a.top, .Width = a.right - a.left, .Height = a.bottom - a.top},
                            r.right - r.left, r.bottom - r.top);
  SetWindowPos(hwnd_, nullptr, at.Left, at.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TfmNorvane::Control(std::string_view name) const {
  const int i = form_.IndexOf(name);
  // An unknown name gives nullptr and not an index out of range, so callers that pass a name not
  // in the description end up addressing no window.
  return i < 0 ? nullptr : controls_[std::size_t(i)];
}

const TControlDesc* TfmNorvane::DescOf(HWND hwnd) const {
  const auto at = std::find(controls_.begin(), controls_.end(), hwnd);
  return hwnd && at != controls_.end() ? &form_.Controls[std::size_t(at - controls_.begin())] : nullptr;
}

// --- Messages ---

LRESULT CALLBACK TfmNorvane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TfmNorvane*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfmNorvane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->presenter_) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // No failure crosses the window procedure: the presenter's guard shows it.
  LRESULT result = 0;
  self->presenter_->Run([&] { result = self->OnMessage(message, wParam, lParam); });
  return result;
}

LRESULT TfmNorvane::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      // The step buttons step by the form's repeat (StepButtonMessage), not
      // by their own: their position stays.
      if (reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) return TRUE;
      break;
    case WM_DRAWITEM:
      DrawBevel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The read-only file field keeps the colours of an edit.
      if (reinterpret_cast<HWND>(lParam) == Control("edLog")) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus goes back to where it was when the window is active again.
      if (LOWORD(wParam) == WA_INACTIVE) {
        lastFocus_ = GetFocus();
      } else if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)) {
        ::SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::string> files;
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
        files.push_back(Utf8(name));
      }
      DragFinish(drop);
      presenter_->Drop(files);
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      Layout(HIWORD(wParam));
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case kShownMessage:
      presenter_->FormShown();
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ENDSESSION:
      if (wParam) {
        SyncChecks();
        presenter_->FormDestroy();
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TfmNorvane::SyncChecks() {
  // A check box's state may be set without a click (BM_SETCHECK from
  // another program, such as an accessibility tool): it is read before
  // anything acts on it.
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    if (form_.Controls[i].Kind == TControlKind::CheckBox)
      presenter_->FlagChanged(form_.Controls[i].Name, SendMessageW(controls_[i], BM_GETCHECK, 0, 0) == BST_CHECKED);
  }
}

void TfmNorvane::Command(int id, int code, HWND control) {
  SyncChecks();
  if (id == IDCANCEL) {  // Escape: the cancel button
    SendMessageW(Control(form_.CancelButton), BM_CLICK, 0, 0);
    return;
  }
  if (control == nullptr && (code == 0 || code == 1)) {  // a menu item or its short-cut
    if (const TMenuItemDesc* item = MenuItemOf(form_, id)) presenter_->MenuChosen(item->Name);
    return;
  }
  const TControlDesc* c = DescOf(control);
  if (!c) return;
  if (code == EN_CHANGE && c->Kind == TControlKind::Edit) {
    presenter_->LogChanged(Utf8(WindowText(control)));
  } else if (code == EN_CHANGE && c->Kind == TControlKind::PowerField) {
    presenter_->PowerChanged(c->Name, Utf8(WindowText(control)));
  } else if (code == BN_CLICKED && c->Kind == TControlKind::CheckBox) {
    presenter_->FlagChanged(c->Name, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
  } else if (code == BN_CLICKED && c->Kind == TControlKind::Button) {
    presenter_->Click(c->Name);
  }
}

void TfmNorvane::DrawBevel(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  RECT line = item.rcItem;
  line.bottom = line.top + 2;  // a sunken line along the top edge
  DrawEdge(item.hDC, &line, EDGE_ETCHED, BF_TOP);
}

void TfmNorvane::DrawMark(HWND field) {
  // A red frame over the field's border.
  HDC dc = GetWindowDC(field);
  RECT r;
  GetWindowRect(field, &r);
  OffsetRect(&r, -r.left, -r.top);
  HBRUSH red = CreateSolidBrush(RGB(0xD0, 0x10, 0x10));
  FrameRect(dc, &r, red);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, red);
  DeleteObject(red);
  ReleaseDC(field, dc);
}

// --- The file field and the power fields ---

namespace {

TKey KeyOf(WPARAM key) {
  switch (key) {
    case VK_TAB: return TKey::Tab;
    case VK_ESCAPE: return TKey::Escape;
    case VK_RETURN: return TKey::Enter;
    case VK_F4: return TKey::F4;
    case VK_UP: return TKey::Up;
    case VK_DOWN: return TKey::Down;
    case VK_SHIFT: return TKey::Shift;
    case VK_CONTROL: return TKey::Control;
    case VK_MENU: return TKey::Alt;
    case VK_LWIN:
    case VK_RWIN: return TKey::Meta;
    default: return TKey::Other;
  }
}

TModifiers HeldModifiers() {
  return {.Shift = KeyDown(VK_SHIFT),
          .Control = KeyDown(VK_CONTROL),
          .Alt = KeyDown(VK_MENU),
          .Meta = KeyDown(VK_LWIN) || KeyDown(VK_RWIN)};
}

}  // namespace

bool TfmNorvane::PreTranslate(const MSG& msg) {
  HWND focus = GetFocus();
  const TControlDesc* c = DescOf(focus);
  if (msg.message != WM_KEYDOWN || !hwnd_ || !c || c->Kind != TControlKind::Button) return false;
  const TKeyOutcome outcome = ButtonKeyDown(KeyOf(msg.wParam), HeldModifiers(), (msg.lParam & (LPARAM(1) << 30)) != 0);
  if (outcome == TKeyOutcome::Press) SendMessageW(focus, BM_CLICK, 0, 0);
  return outcome != TKeyOutcome::Window;
}

LRESULT TfmNorvane::LogFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TNorvanePresenter& p = *presenter_;
  switch (message) {
    case WM_GETDLGCODE: {
      // Every key but the window's own comes here, Enter and Escape with a
      // modifier included.
      LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
          !WindowKeepsKey(KeyOf(msg->wParam), HeldModifiers()))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (p.LogFieldKeyDown(KeyOf(wParam), HeldModifiers(), (lParam & (LPARAM(1) << 30)) != 0) ==
          TKeyOutcome::Window)
        break;
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (p.LogFieldKeyUp(KeyOf(wParam)) == TKeyOutcome::Window) break;
      return 0;  // Alt let go does not enter the menu bar
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      p.LogFieldPress(TMouseButton::Left);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      p.LogFieldPress(TMouseButton::Right);
      ::SetFocus(hwnd);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const LRESULT result =
          message == WM_LBUTTONUP ? DefSubclassProc(hwnd, message, wParam, lParam) : 0;
      RECT r;
      GetClientRect(hwnd, &r);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      p.LogFieldRelease(message == WM_LBUTTONUP ? TMouseButton::Left : TMouseButton::Right, PtInRect(&r, at));
      return result;
    }
    case WM_CONTEXTMENU:
      return 0;
    case WM_KILLFOCUS:
      p.LogFieldFocusLost();
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT TfmNorvane::PowerFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR: {
      // Typing as the presenter takes it; control characters (editing,
      // copying and pasting) pass. A refused character beeps.
      const wchar_t ch = wchar_t(wParam);
      if (!CountsAsTyping(std::u16string(1, char16_t(ch)))) break;
      DWORD from = 0, to = 0;
      SendMessageW(hwnd, EM_GETSEL, WPARAM(&from), LPARAM(&to));
      const std::wstring text = WindowText(hwnd);
      const auto put = presenter_->PowerTyped(std::u16string(text.begin(), text.end()), from, to, std::u16string(1, ch));
      if (!put) {
        MessageBeep(MB_OK);
        return 0;
      }
      if (*put == std::u16string(1, ch)) break;
      const std::wstring point(put->begin(), put->end());  // a separator, as a point
      SendMessageW(hwnd, EM_REPLACESEL, TRUE, LPARAM(point.c_str()));
      return 0;
    }
    case WM_KEYDOWN:
      // Up and Down step by 1, whatever modifier is held.
      if (wParam == VK_UP || wParam == VK_DOWN) {
        presenter_->PowerStep(DescOf(hwnd)->Name, wParam == VK_UP ? 1 : -1);
        return 0;
      }
      break;
    case WM_NCPAINT: {
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      if (!marks_[std::size_t(form_.IndexOf(DescOf(hwnd)->Name))].empty()) DrawMark(hwnd);
      return result;
    }
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT TfmNorvane::StepButtonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr UINT_PTR kRepeatTimer = 0x4E52;  // the form's repeat, beside the control's own
  const auto index = std::size_t(std::find(stepButtons_.begin(), stepButtons_.end(), hwnd) - stepButtons_.begin());
  const auto arm = [&](int nextMs) {
    if (nextMs > 0) {
      SetTimer(hwnd, kRepeatTimer, UINT(nextMs), nullptr);
    } else {
      KillTimer(hwnd, kRepeatTimer);
    }
  };
  // The upper half steps up, the lower one down; 0 off the button.
  const auto halfAt = [hwnd](LPARAM at) {
    RECT r;
    GetClientRect(hwnd, &r);
    const POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    return !PtInRect(&r, p) ? 0 : p.y < (r.bottom - r.top) / 2 ? 1 : -1;
  };
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);  // its look, its capture
      // A press on the step button first moves the focus into the field.
      if (GetFocus() != controls_[index]) ::SetFocus(controls_[index]);
      if (const int half = halfAt(lParam)) arm(presenter_->StepPressed(form_.Controls[index].Name, half));
      return result;
    }
    case WM_MOUSEMOVE:
      presenter_->StepMoved(halfAt(lParam));
      break;
    case WM_TIMER:
      if (wParam != kRepeatTimer) break;
      arm(presenter_->StepTick());
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      presenter_->StepReleased();
      KillTimer(hwnd, kRepeatTimer);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// --- What the presenter asks ---

void TfmNorvane::SetText(std::string_view control, const std::string& text) {
  HWND hwnd = Control(control);
  if (!hwnd) return;
  const std::wstring shown = Utf16(text);
  if (WindowText(hwnd) == shown) return;
  SetWindowTextW(hwnd, shown.c_str());
  if (const int i = form_.IndexOf(control); form_.Controls[std::size_t(i)].Kind == TControlKind::Label) {
    // A line cut short is shown whole in its hint.
    RECT area{};
    GetClientRect(hwnd, &area);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    SetHint(std::size_t(i), TextWidth(font, shown) > area.right ? text : std::string());
    return;
  }
  SendMessageW(hwnd, EM_SETSEL, WPARAM(shown.size()), LPARAM(shown.size()));
}

void TfmNorvane::SetEnabled(std::string_view control, bool enabled) {
  if (HWND hwnd = Control(control)) EnableWindow(hwnd, enabled);
  if (const int id = MenuItemId(form_, control); id > 0)
    EnableMenuItem(menu_, UINT(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TfmNorvane::SetChecked(std::string_view control, bool checked) {
  if (HWND hwnd = Control(control)) SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // A menu choice is drawn with a dot (MFT_RADIOCHECK); the presenter marks one of them.
  if (const int id = MenuItemId(form_, control); id > 0)
    CheckMenuItem(menu_, UINT(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void TfmNorvane::SetMark(std::string_view control, const std::string& hint) {
  const int i = form_.IndexOf(control);
  if (i < 0 || marks_[std::size_t(i)] == hint) return;
  marks_[std::size_t(i)] = hint;
  SetHint(std::size_t(i), ShownHint(form_.Controls[std::size_t(i)], hint));
  SetWindowPos(controls_[std::size_t(i)], nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TfmNorvane::SetFocus(std::string_view control) {
  HWND hwnd = Control(control);
  if (!hwnd) return;
  lastFocus_ = hwnd;
  ::SetFocus(hwnd);
  if (form_.Find(control)->Kind == TControlKind::PowerField) SendMessageW(hwnd, EM_SETSEL, 0, -1);
}

void TfmNorvane::ShowTexts() {
  CreateMenuBar();
  SetWindowTextW(hwnd_, Utf16(Tr(form_.Caption)).c_str());
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    const TControlDesc& c = form_.Controls[i];
    if (!c.Text.empty()) SetWindowTextW(controls_[i], Utf16(Tr(c.Text)).c_str());
    if (!c.Hint.empty()) SetHint(i, ShownHint(c, marks_[i]));
  }
  Layout(dpi_);
  DrawMenuBar(hwnd_);
}

int TfmNorvane::ShowBox(const TBox& box) {
  HWND owner = hwnd_ && IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  const std::wstring title = Utf16(box.caption);
  std::wstring content = Utf16(box.text);
  if (!box.detail.empty()) content += L"\n\n" + Utf16(box.detail);
  if (box.buttons.empty()) {
    const UINT icon = box.icon == TBoxIcon::Error ? MB_ICONERROR
                      : box.icon == TBoxIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    MessageBoxW(owner, content.c_str(), title.c_str(), MB_OK | icon);
    return 0;
  }
  // A task dialog with the buttons; the escape answer's button is the
  // dialog's cancel button, which Escape and the close box press.
  constexpr int kFirstButton = 100;
  const auto idOf = [&](std::size_t i) { return int(i) == box.escapeButton ? IDCANCEL : kFirstButton + int(i); };
  std::vector<std::wstring> labels;
  for (const std::string& b : box.buttons) labels.push_back(Utf16(b));
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t i = 0; i < labels.size(); ++i) buttons.push_back({idOf(i), labels[i].c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.hInstance = instance_;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = content.c_str();
  config.cButtons = UINT(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton = idOf(std::size_t(box.defaultButton));
  int pressed = 0;
  if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (pressed == idOf(i)) return int(i);
    }
    return box.escapeButton;
  }
  // Nothing is decided without the user: the question's failure is shown.
  throw std::runtime_error("The question cannot be shown");
}

std::optional<TConditions> TfmNorvane::RunConditionsDialog(const TConditions& shown, std::string_view focus) {
  return norvane::RunConditionsDialog(hwnd_, shown, focus);
}

std::optional<TOpenChoice> TfmNorvane::RunOpenDialog(const TOpenRequest& request) {
  // "name\0pattern\0...\0" as the dialog takes it: two NULs at the end.
  std::wstring filter;
  for (const TDialogFilter& f : request.filters) filter += Utf16(f.name) + L'\0' + Utf16(f.pattern) + L'\0';
  filter.push_back(L'\0');
  const std::wstring defaultExt = Utf16(request.defaultExt);
  const std::wstring offered = Utf16(request.fileName);
  std::vector<wchar_t> name(32768, L'\0');
  std::copy_n(offered.begin(), std::min(offered.size(), name.size() - 1), name.begin());
  const std::wstring startFolder = Utf16(request.folder);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = DWORD(request.filterIndex);
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = DWORD(name.size());
  dialog.lpstrDefExt = defaultExt.c_str();
  if (!startFolder.empty()) dialog.lpstrInitialDir = startFolder.c_str();
  // The chosen name need not exist.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) {
    if (CommDlgExtendedError() != 0) throw std::runtime_error("The file dialog cannot be opened");
    return std::nullopt;
  }
  return TOpenChoice{.fileName = Utf8(name.data()), .filterIndex = int(dialog.nFilterIndex)};
}

bool TfmNorvane::OpenWith(const std::string& absolutePath, TOpener opener) {
  const std::wstring path = Utf16(absolutePath);
  // Above 32 when a program took the file.
  if (opener == TOpener::ForItsType) {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd_, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  }
  // The program the system opens text files with, given the file.
  wchar_t program[MAX_PATH] = {};
  DWORD size = DWORD(std::size(program));
  if (FAILED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, L".txt", L"open", program, &size)))
    return false;
  const std::wstring quoted = L"\"" + path + L"\"";
  return reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd_, L"open", program, quoted.c_str(), nullptr, SW_SHOWNORMAL)) > 32;
}

void TfmNorvane::SetBusy(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void TfmNorvane::Close() {
  if (!hwnd_) return;
  SyncChecks();
  presenter_->FormDestroy();
  DestroyWindow(hwnd_);
}

}  // namespace norvane::win32
