// The Windows window (see ufmNorvane.h): controls from the form
// description, messages bound to handlers, the rules left to form/.
#include "ufmNorvane.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "applytofile.h"
#include "controlids.h"
#include "errorbox.h"
#include "formrules.h"
#include "inifile.h"
#include "menubar.h"
#include "powerrules.h"
#include "runnotes.h"
#include "settingslocation.h"
#include "texts.h"
#include "utf16_windows.h"
#include "versiontext.h"

namespace norvane::win32 {

namespace {

// Builds the main window from the form description and turns its messages into handler calls. The
// constructor makes the menu, controls and tips, lays them out, then loads the settings before the
// window appears. Afterwards WindowProc and the two subclass procedures pass user input to
// handlers, mostly through Run, which shows a failure in a box. controls_ and stepButtons_ share
// the indices of form_.Controls, and a control's number is a base plus that index. Closing saves
// the settings while the controls still exist, then destroys the window.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
constexpr UINT_PTR kSubclassId = 1;
constexpr int kSmallestPixels = 7;  // a font is never made smaller than this

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  // The first length is an upper bound with one place for the NUL; the count really copied sets
  // the final size. An empty window ends with an empty string.
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

// The running executable: the file the system started.
std::filesystem::path OwnExecutable() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) throw std::runtime_error("The program cannot find its own file");
    // A result as large as the buffer means the path was cut, so the buffer doubles, from 260 to
    // 520 and so on, until path and NUL fit.
    if (n < name.size()) return std::filesystem::path(name.substr(0, n));
    name.resize(name.size() * 2);
  }
}

// The user's decimal separator.
std::string UserDecimalPoint() {
  wchar_t text[8] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, int(std::size(text)));
  // The count includes the NUL, so a one-character separator gives 2 and one character is kept. A
  // failed call gives 0 and an empty separator 1; both fall back to the point.
  return n > 1 ? Utf8(std::wstring_view(text, std::size_t(n - 1))) : std::string(".");
}

// The high bit of the state means "down", which makes the short negative. The state is that of the
// message being handled, so it matches the key message under examination.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

bool IsModifierKey(WPARAM key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Keys in the file field that the window takes for itself: plain Tab and
// Shift+Tab move the focus, plain Escape closes the window. (The enabled
// menu short-cuts never get this far.)
bool IsWindowKey(WPARAM key) {
  const bool ctrl = KeyDown(VK_CONTROL), alt = KeyDown(VK_MENU), shift = KeyDown(VK_SHIFT);
  if (key == VK_TAB) return !ctrl && !alt;
  if (key == VK_ESCAPE) return !ctrl && !alt && !shift;
  return false;
}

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

// Whether `font` has a glyph for every character of `texts`.
bool DrawsAll(HFONT font, const std::vector<std::wstring>& texts) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  bool all = true;
  for (const std::wstring& text : texts) {
    std::vector<WORD> glyphs(text.size());
    // With this flag a missing character comes back as index 0xFFFF. One such index, or a failed
    // call, makes the answer false; an empty list of texts gives true.
    if (GetGlyphIndicesW(dc, text.c_str(), int(text.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
        std::find(glyphs.begin(), glyphs.end(), WORD(0xFFFF)) != glyphs.end())
      all = false;
  }
  // The former font is selected back before returning because Choose may delete `font` right
  // afterwards, and a font must not be deleted while a device context still holds it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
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
// (FaceAt), and the smaller sizes made for texts that do not fit otherwise.
struct TfmNorvane::TFonts {
  struct TFace {
    // A view, so the name it points to has to outlive this TFonts: Smaller uses it again each time
    // Layout needs a smaller font.
    std::string_view face;
    int pixels = 0;
    bool cyrillic = false;
    HFONT font = nullptr;
  };
  TFace window;
  TFace text;
  std::vector<HFONT> smaller;

  TFonts(const TFormDesc& form, UINT dpi)
      : window(Choose(form, form.WindowFont, TFontRole::Window, dpi)),
        text(Choose(form, form.TextFont, TFontRole::Text, dpi)) {}
  ~TFonts() {
    for (HFONT f : {window.font, text.font}) DeleteObject(f);
    for (HFONT f : smaller) DeleteObject(f);
  }
  TFonts(const TFonts&) = delete;
  TFonts& operator=(const TFonts&) = delete;

  const TFace& Of(TFontRole role) const { return role == TFontRole::Text ? text : window; }

  // The role's face at a smaller size, kept until the fonts go.
  HFONT Smaller(TFontRole role, int pixels) {
    const TFace& f = Of(role);
    smaller.push_back(MakeFont(f.face, pixels, f.cyrillic));
    return smaller.back();
  }

 private:
  static TFace Choose(const TFormDesc& form, const TFontDesc& design, TFontRole role, UINT dpi) {
    std::vector<std::wstring> texts;
    for (const TControlDesc& c : form.Controls) {
      // Texts of this role alone are gathered, in the current language, so a language change can
      // lead to another face. That is one reason why UseLanguage ends in a new Layout.
      if (c.Font == role && !c.Text.empty()) texts.push_back(Utf16(Tr(c.Text)));
    }
    TFace f{.face = design.Face,
            .pixels = ScaleToDpi(design.Pixels, int(dpi)),
            .cyrillic = design.Cyrillic,
            .font = nullptr};
    // The designed face is made first because the glyph test needs a real font. When FaceAt then
    // names another face, this font is deleted and one of the same pixel size is made in its
    // place.
    f.font = MakeFont(f.face, f.pixels, f.cyrillic);
    f.face = FaceAt(design, int(dpi), IsScalableFace(design.Face), DrawsAll(f.font, texts));
    if (f.face != design.Face) {
      DeleteObject(f.font);
      f.cyrillic = true;  // the stand-in draws the Cyrillic texts
      f.font = MakeFont(f.face, f.pixels, f.cyrillic);
    }
    return f;
  }
};

std::wstring WindowClassName() { return Utf16(NorvaneForm().ClassName); }

// Has to run before a TfmNorvane is constructed, because CreateWindowExW looks the class up by
// this name. The icons are loaded as shared, so the system owns them and nothing here destroys
// them.
void RegisterWindowClass(HINSTANCE instance) {
  static const std::wstring name = WindowClassName();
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
  // A system colour given as a class brush is its index plus one, since 0 would mean no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
}

// The order of the steps matters. Tips and layout need the controls, and centring needs the size
// from Layout. The designed values go into the fields before FormCreate, which reads them back as
// the starting point for the settings. The window is shown after that, so it appears with its
// loaded values, and the focus comes last because SetStartFocus passes over controls that are not
// yet visible.
TfmNorvane::TfmNorvane(HINSTANCE instance, std::vector<std::wstring> arguments,
                       std::string settingsPath)
    : form_(NorvaneForm()),
      instance_(instance),
      arguments_(std::move(arguments)),
      settingsPath_(std::move(settingsPath)) {
  CreateMenuBar();
  // `this` travels as the creation parameter, and WindowProc stores the handle in hwnd_ on
  // WM_NCCREATE, before this call returns. Should creation fail later on, WM_NCDESTROY clears
  // hwnd_ again, so the test below covers that case too. The size of 0 by 0 stands until Layout.
  CreateWindowExW(kWindowExStyle, WindowClassName().c_str(), Utf16(form_.Caption).c_str(),
                  kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, menu_, instance_,
                  this);
  if (!hwnd_) throw std::runtime_error("The window cannot be created");
  dpi_ = GetDpiForWindow(hwnd_);
  CreateComponents();
  CreateToolTips();
  Layout(dpi_);
  CenterOnDesktop();
  Show(DesignedValues());
  Run([this] { FormCreate(); });
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetStartFocus();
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
  menu_ = win32::CreateMenuBar(form_, accelerators);
  // The table keeps its own copy of the entries. It stays valid when UseLanguage rebuilds the
  // menu, since item numbers depend on an item's place and not on its text.
  accelerators_ = CreateAcceleratorTableW(accelerators.data(), int(accelerators.size()));
}

void TfmNorvane::CreateComponents() {
  const std::size_t count = form_.Controls.size();
  controls_.assign(count, nullptr);
  stepButtons_.assign(count, nullptr);
  // The Tab key follows the order the controls are made in: those of the
  // tab order first, in that order, then the others.
  std::vector<int> order;
  // TabOrder may name only controls of the form, as these indices are used directly below. With
  // controls A, B, C and the tab order C, A, the creation order becomes 2, 0, 1.
  for (std::string_view name : form_.TabOrder) order.push_back(form_.IndexOf(name));
  for (std::size_t i = 0; i < count; ++i) {
    if (std::find(order.begin(), order.end(), int(i)) == order.end()) order.push_back(int(i));
  }
  for (int i : order) {
    const TControlDesc& c = form_.Controls[std::size_t(i)];
    const bool tabStop =
        std::find(form_.TabOrder.begin(), form_.TabOrder.end(), c.Name) != form_.TabOrder.end();
    DWORD style = WS_CHILD | WS_VISIBLE | (tabStop ? WS_TABSTOP : 0) |
                  (c.EnabledAtStart ? 0 : WS_DISABLED);
    DWORD exStyle = 0;
    const wchar_t* windowClass = L"STATIC";
    switch (c.Kind) {
      case TControlKind::Label:
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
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
    // A child window takes its number through the menu parameter: the control at index 3 becomes
    // 103. Position and size stay zero until Layout.
    HWND hwnd = CreateWindowExW(exStyle, windowClass, Utf16(Tr(c.Text)).c_str(), style, 0, 0, 0, 0,
                                hwnd_, reinterpret_cast<HMENU>(INT_PTR(kFirstControlId + i)),
                                instance_, nullptr);
    // Stored at the description's index and not in creation order; Control, Layout and Command
    // depend on that match.
    controls_[std::size_t(i)] = hwnd;
    if (c.Kind == TControlKind::PowerField) {
      HWND step = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS,
                                  0, 0, 0, 0, hwnd_,
                                  reinterpret_cast<HMENU>(INT_PTR(kFirstStepButtonId + i)),
                                  instance_, nullptr);
      // The button is created without the styles that would align it or let it write its position
      // into the field. Layout places it and StepField writes the text, so the control does not
      // overwrite the field with an integer of its own.
      SendMessageW(step, UDM_SETBUDDY, WPARAM(hwnd), 0);
      // A range around 0 that no step reaches: every step comes to
      // UDN_DELTAPOS, which steps the field's text and keeps the position.
      SendMessageW(step, UDM_SETRANGE32, WPARAM(-1000000), LPARAM(1000000));
      SendMessageW(step, UDM_SETPOS32, 0, 0);
      stepButtons_[std::size_t(i)] = step;
      // The subclass procedure receives this object as its data, so the object has to live as long
      // as the field. PowerFieldMessage removes the subclass on WM_NCDESTROY.
      SetWindowSubclass(hwnd, &TfmNorvane::PowerFieldProc, kSubclassId, DWORD_PTR(this));
    }
  }
  SetWindowSubclass(Control("edLog"), &TfmNorvane::LogFieldProc, kSubclassId, DWORD_PTR(this));
}

void TfmNorvane::CreateToolTips() {
  toolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                              instance_, nullptr);
  hints_.reserve(form_.Controls.size());  // the tools keep pointers into it
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    // hints_ gets an entry just for controls with a hint, in control order. UseLanguage skips and
    // counts in the same way, so the two loops have to stay alike.
    if (form_.Controls[i].Hint.empty()) continue;
    hints_.push_back(Utf16(Tr(form_.Controls[i].Hint)));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes the control's handle the tool's identity, which UseLanguage repeats to
    // find the tool again. TTF_SUBCLASS lets the tip watch the control's mouse messages itself, so
    // the message loop need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
    tool.lpszText = hints_.back().data();
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Runs at the start, after a language change and on a new DPI. Everything is scaled from the
// description's design sizes and not from the present ones, so rounding errors do not add up over
// repeated calls.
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
  // AdjustWindowRectExForDpi reckons with a single menu line. If the client area should be 400
  // pixels high and a second menu line of 20 leaves 380, `missing` is 20 and the window is made
  // that much higher.
  const int missing = scale(form_.ClientHeight) - (client.bottom - client.top);
  if (missing != 0) {  // a menu bar of more than one line
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top + missing, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const int stepWidth = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    const TControlDesc& c = form_.Controls[i];
    const int left = scale(c.Place.Left), top = scale(c.Place.Top);
    int width = scale(c.Place.Width);
    const int height = scale(c.Place.Height);
    HFONT font = fonts_->Of(c.Font).font;
    if (c.Kind == TControlKind::Label || c.Kind == TControlKind::CheckBox) {
      // A text that does not fit grows its control to the right, as far as
      // there is room, and is then set smaller until it fits.
      const std::wstring text = Utf16(Tr(c.Text));
      // A check box needs room for its square and a small gap besides the text; a label needs
      // none.
      const int box = c.Kind == TControlKind::CheckBox
                          ? GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) + scale(4)
                          : 0;
      const int need = TextWidth(font, text) + box;
      // With a width of 100, a need of 130 and 120 pixels up to the limit, the control becomes 120
      // wide. The outer max keeps the designed width when the limit lies closer than that.
      if (need > width) width = std::max(width, std::min(need, scale(GrowLimit(form_, c)) - left));
      // Goes down one pixel at a time from the role's normal size until the text fits or the size
      // reaches 7. Each step makes a font that fonts_ owns, because the control goes on drawing
      // with the one it was last given.
      for (int pixels = fonts_->Of(c.Font).pixels;
           TextWidth(font, text) + box > width && pixels > kSmallestPixels;)
        font = fonts_->Smaller(c.Font, --pixels);
    }
    if (c.Kind == TControlKind::PowerField) {
      // The designed width covers field and step button together: 60 pixels with a button of 17
      // give a field of 43 and a button starting 43 pixels from the left.
      MoveWindow(controls_[i], left, top, width - stepWidth, height, TRUE);
      MoveWindow(stepButtons_[i], left + width - stepWidth, top, stepWidth, height, TRUE);
    } else {
      MoveWindow(controls_[i], left, top, width, height, TRUE);
    }
    SendMessageW(controls_[i], WM_SETFONT, WPARAM(font), TRUE);
  }
  if (toolTips_) SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, scale(400));
}

void TfmNorvane::CenterOnDesktop() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT r;
  GetWindowRect(hwnd_, &r);
  // The work area leaves out the taskbar and, on a second monitor, may start at a value other than
  // 0; hence area.left and area.top in the sums. In an area from 0 to 1920 a window 600 wide
  // starts at 660.
  const RECT& area = monitor.rcWork;
  const int x = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
  const int y = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes the first control in tab order that can have the focus. A power field gets its whole text
// selected, so that typing replaces it.
void TfmNorvane::SetStartFocus() {
  for (std::string_view name : form_.TabOrder) {
    HWND hwnd = Control(name);
    if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) continue;
    SetFocus(hwnd);
    if (form_.Find(name)->Kind == TControlKind::PowerField) SendMessageW(hwnd, EM_SETSEL, 0, -1);
    return;
  }
}

HWND TfmNorvane::Control(std::string_view name) const {
  const int i = form_.IndexOf(name);
  // An unknown name gives nullptr and not an index out of range, so callers that pass a name not
  // in the description end up addressing no window.
  return i < 0 ? nullptr : controls_[std::size_t(i)];
}

bool TfmNorvane::IsPushButton(HWND hwnd) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == hwnd) return form_.Controls[i].Kind == TControlKind::Button;
  }
  return false;
}

// Called by the message loop before the accelerators and IsDialogMessageW, so that plain Enter
// presses the button that has the focus. True means the message is used up; false leaves it to the
// next steps of the loop.
bool TfmNorvane::PreTranslate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN || !hwnd_) return false;
  if (KeyDown(VK_CONTROL) || KeyDown(VK_MENU) || KeyDown(VK_SHIFT)) return false;
  HWND focus = GetFocus();
  if (!IsPushButton(focus)) return false;
  // Once per press: a held key does not run the handler again and again.
  if ((msg.lParam & (LPARAM(1) << 30)) == 0) SendMessageW(focus, BM_CLICK, 0, 0);
  return true;
}

// --- Messages ---

LRESULT CALLBACK TfmNorvane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The object's pointer is stored here, before OnMessage can be reached. Messages that arrive
  // even earlier find no pointer and go to the default procedure.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TfmNorvane*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfmNorvane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The last message of the window. Clearing hwnd_ keeps the destructor and Close from destroying
  // it a second time, and the message loop sees that there is no window left.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // No failure crosses the window procedure: the handlers catch their own,
  // and anything else is shown here.
  try {
    return self->OnMessage(message, wParam, lParam);
  } catch (...) {
    self->ShowError(CurrentFailureMessage());
    return 0;
  }
}

LRESULT TfmNorvane::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != UDN_DELTAPOS) break;
      // The subtraction is unsigned: number 203 gives index 3, while a number below 200 wraps to a
      // huge value and fails the range test that follows.
      const auto index = std::size_t(header->idFrom - kFirstStepButtonId);
      if (index >= controls_.size() || !stepButtons_[index]) break;
      const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
      HWND field = controls_[index];
      // A press on the step button first moves the focus into the field.
      if (GetFocus() != field) SetFocus(field);
      // Just the sign of iDelta is used. A button held down may report larger and larger steps,
      // yet each notification moves the field by one.
      Run([&] { StepField(field, change->iDelta > 0 ? 1 : -1); });
      return TRUE;  // the step button's own position stays
    }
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
      // Without this the default handling would put the arrow back at the next mouse move during a
      // run.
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
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      Run([&] { FormDragDrop(drop); });
      // Reached after a failure as well, since Run lets no exception out, so the drop handle is
      // released either way.
      DragFinish(drop);
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // The size comes from Layout at the new DPI; of the suggested rectangle just the position is
      // used.
      Layout(HIWORD(wParam));
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ENDSESSION:
      // A wParam of 0 means the session goes on after all, and nothing is saved yet. Otherwise the
      // process may be ended soon after this returns, without WM_CLOSE, so the settings have to be
      // saved now.
      if (wParam) Run([this] { FormDestroy(); });
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TfmNorvane::Command(int id, int code, HWND control) {
  // IsDialogMessageW turns Escape into this command. It is passed on as a click, so Escape and the
  // button take the same path to Close.
  if (id == IDCANCEL) {  // Escape: the cancel button
    SendMessageW(Control(form_.CancelButton), BM_CLICK, 0, 0);
    return;
  }
  // Menu commands carry code 0 and accelerators code 1, both without a control handle. That tells
  // them from a control's notification, whose handle is set.
  if (control == nullptr && (code == 0 || code == 1)) {  // a menu item or its short-cut
    const TMenuItemDesc* item = MenuItemOf(form_, id);
    if (!item) return;
    if (item->Name == "NApply") {
      // The button's state decides here too; edLogChange keeps button and menu item in step.
      if (IsWindowEnabled(Control("btApply"))) Run([this] { btApplyClick(); });
    } else if (item->Name == "NExit") {
      Close();
    } else if (item->Name == "NAbout") {
      Run([this] { NAboutClick(); });
    }
    for (const TLanguageRow& row : kLanguageRows) {
      if (item->Name == row.item) Run([this, &row] { NLanguageClick(row.choice); });
    }
    return;
  }
  const int index = id - kFirstControlId;
  if (index < 0 || std::size_t(index) >= form_.Controls.size()) return;
  const std::string_view name = form_.Controls[std::size_t(index)].Name;
  if (name == "edLog") {
    // SetWindowTextW on a single-line edit causes this notification too, before it returns. A path
    // set by the file dialog or a drop thus updates the Apply button by this route, and those
    // callers test the button straight afterwards.
    if (code == EN_CHANGE) Run([this] { edLogChange(); });
    return;
  }
  if (code != BN_CLICKED) return;
  if (name == "btSelect") {
    Run([this] { btSelectClick(); });
  } else if (name == "btApply") {
    Run([this] { btApplyClick(); });
  } else if (name == form_.CancelButton) {
    Close();
  } else {
    for (const TPresetRow& row : kPresetRows) {
      if (row.control == name) Run([&] { btPresetClick(row.control); });
    }
  }
}

void TfmNorvane::Close() {
  if (!hwnd_) return;
  // Saving comes first because it reads the controls. A failed save is shown by Run, and the
  // window closes all the same.
  Run([this] { FormDestroy(); });
  DestroyWindow(hwnd_);
}

void TfmNorvane::DrawBevel(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  RECT line = item.rcItem;
  line.bottom = line.top + 2;  // a sunken line along the top edge
  DrawEdge(item.hDC, &line, EDGE_ETCHED, BF_TOP);
}

// --- The file field and the power fields ---

LRESULT CALLBACK TfmNorvane::LogFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self) {
  try {
    return reinterpret_cast<TfmNorvane*>(self)->LogFieldMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    reinterpret_cast<TfmNorvane*>(self)->ShowError(CurrentFailureMessage());
    return 0;
  }
}

// Makes the file field behave like a button: a key, a modifier let go by itself or a click opens
// the file dialog. Tab, Escape and Alt+F4 keep their usual effect. logFieldModifier_ remembers a
// modifier that is still down, and logFieldPressed_ the message that would complete a mouse click.
LRESULT TfmNorvane::LogFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      // Every key but the window's own comes here, Enter and Escape with a
      // modifier included.
      LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      // lParam is null when the question is a general one and not about a particular key. For a
      // key of the field's own, the added flag stops IsDialogMessageW from using it for
      // navigation.
      if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
          !IsWindowKey(msg->wParam))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A modifier key counts once it is let go without another key
      // pressed meanwhile: held for Shift+Tab or a short-cut, it leaves
      // those to the window.
      if (IsModifierKey(wParam)) {
        // Bit 30 marks a repeat, which is not a new press. With Ctrl and then Shift pressed, Shift
        // is the one remembered: letting it go opens the dialog once, and letting Ctrl go does
        // nothing.
        if ((lParam & (LPARAM(1) << 30)) == 0) logFieldModifier_ = wParam;
        return 0;
      }
      logFieldModifier_ = 0;
      if (message == WM_SYSKEYDOWN && wParam == VK_F4) break;  // Alt+F4 closes the window
      if (message == WM_KEYDOWN && IsWindowKey(wParam)) break;
      Run([this] { btSelectClick(); });  // edLogKeyDown: the text is never edited by typing
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (logFieldModifier_ != 0 && wParam == logFieldModifier_) {
        logFieldModifier_ = 0;
        Run([this] { btSelectClick(); });
        return 0;
      }
      if (IsModifierKey(wParam)) return 0;  // Alt let go does not enter the menu bar
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      // The message loop still makes characters from the keys handled above; they stop here and do
      // not reach the edit control.
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      logFieldModifier_ = 0;
      // Holds the release that belongs to this press. A button pressed elsewhere and let go over
      // the field therefore opens nothing. Clearing the modifier keeps Ctrl with a click from
      // opening the dialog twice.
      logFieldPressed_ = WM_LBUTTONUP;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      logFieldModifier_ = 0;
      logFieldPressed_ = WM_RBUTTONUP;
      SetFocus(hwnd);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // A click, with either button: the field has no menu of its own.
      const LRESULT result =
          message == WM_LBUTTONUP ? DefSubclassProc(hwnd, message, wParam, lParam) : 0;
      if (message == logFieldPressed_) {
        logFieldPressed_ = 0;
        RECT r;
        GetClientRect(hwnd, &r);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Sliding off the field before letting go cancels the click. The coordinates are signed,
        // as a captured release can lie left of or above the field.
        if (PtInRect(&r, at)) Run([this] { btSelectClick(); });
      }
      return result;
    }
    case WM_CONTEXTMENU:
      return 0;
    case WM_KILLFOCUS:
      // Shift+Tab moves the focus without this field seeing the Tab key. Were the modifier still
      // remembered, a later release of Shift in this field could open the dialog.
      logFieldModifier_ = 0;
      break;
    case WM_NCDESTROY:
      // A subclass has to be taken off before its window is gone; the message is then passed on as
      // usual.
      RemoveWindowSubclass(hwnd, &TfmNorvane::LogFieldProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TfmNorvane::PowerFieldProc(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  try {
    return reinterpret_cast<TfmNorvane*>(self)->PowerFieldMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    reinterpret_cast<TfmNorvane*>(self)->ShowError(CurrentFailureMessage());
    return 0;
  }
}

LRESULT TfmNorvane::PowerFieldMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR: {
      // Typing takes digits and one decimal point (the point or the user's
      // separator, which goes in as a point), by the power fields' rule;
      // control characters (editing, copying and pasting) pass. Anything
      // else is refused with a beep.
      const wchar_t ch = wchar_t(wParam);
      // Backspace arrives as 0x08 and Ctrl+V as 0x16, so both pass. Pasted text is therefore not
      // judged here; btApplyClick checks the fields before a run.
      if (ch < 0x20 || ch == 0x7F) break;
      DWORD from = 0, to = 0;
      SendMessageW(hwnd, EM_GETSEL, WPARAM(&from), LPARAM(&to));
      std::wstring kept = WindowText(hwnd);
      // The new character replaces the selection, so the rule is asked about what remains. In
      // "12.5" with ".5" selected, `kept` is "12", and the old point does not count against a new
      // one.
      if (from <= to && to <= kept.size()) kept.erase(from, to - from);
      const auto typed = PowerTyping(Utf8(kept), Utf8(std::wstring(1, ch)), UserDecimalPoint());
      if (!typed) {
        MessageBeep(MB_OK);
        return 0;
      }
      if (*typed != Utf8(std::wstring(1, ch))) {  // the separator, as a point
        const std::wstring point = Utf16(*typed);
        // The message just handled is dropped and the point inserted in its place. TRUE lets the
        // user undo it like ordinary typing.
        SendMessageW(hwnd, EM_REPLACESEL, TRUE, LPARAM(point.c_str()));
        return 0;
      }
      break;
    }
    case WM_KEYDOWN:
      // Up and Down step by 1, whatever modifier is held.
      if (wParam == VK_UP || wParam == VK_DOWN) {
        Run([&] { StepField(hwnd, wParam == VK_UP ? 1 : -1); });
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &TfmNorvane::PowerFieldProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Shared by the step buttons and the arrow keys, so both work on the text now in the field,
// including what was just typed. Equal start and end of the selection put the caret after the last
// character.
void TfmNorvane::StepField(HWND field, int delta) {
  const std::wstring text = Utf16(StepPower(Utf8(WindowText(field)), delta, UserDecimalPoint()));
  SetWindowTextW(field, text.c_str());
  SendMessageW(field, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
}

// --- Handlers ---

template <class Handler>
void TfmNorvane::Run(Handler&& handler) {
  // The handler has returned or failed before Run ends, so lambdas may capture locals by
  // reference. TRunFailure is caught first because it carries a detail text. After a failure Run
  // returns normally and the caller goes on with its next step, which Close relies on.
  try {
    handler();
  } catch (const TRunFailure& e) {
    ShowError(e.what(), e.Detail());
  } catch (...) {
    ShowError(CurrentFailureMessage());
  }
}

void TfmNorvane::ShowError(const std::string& text, const std::string& detail) {
  // During construction the window is still hidden, so a failure to load the settings is shown in
  // a box without an owner.
  HWND owner = hwnd_ && IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  std::string shown = ErrorBoxText(text);
  if (!detail.empty()) shown += "\n\n" + detail;
  // The box runs a message loop of its own. With busy_ still set, WM_SETCURSOR would bring the
  // wait cursor back over the window.
  const bool wasBusy = std::exchange(busy_, false);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  MessageBoxW(owner, Utf16(shown).c_str(), Utf16(kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
  busy_ = wasBusy;
}

TFormValues TfmNorvane::Values() const {
  TFormValues values;
  values.Log = Utf8(WindowText(Control("edLog")));
  for (const TFlagRow& row : kFlagRows) {
    // Each row pairs a control's name with a pointer to a member of TFormValues, and .* selects
    // that member. A new row in the table is thus read here and written by Show without a change
    // to either.
    values.*row.value = SendMessageW(Control(row.control), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  for (const TPowerRow& row : kPowerRows) values.*row.text = Utf8(WindowText(Control(row.control)));
  values.DialogFolder = Utf8(dialogFolder_);
  values.Language = language_;
  return values;
}

// The reverse of Values except for the log path, which is not written. Settings and presets
// therefore leave edLog as it is; FormCreate, the file dialog and a drop set it.
void TfmNorvane::Show(const TFormValues& values) {
  for (const TFlagRow& row : kFlagRows) {
    SendMessageW(Control(row.control), BM_SETCHECK, values.*row.value ? BST_CHECKED : BST_UNCHECKED,
                 0);
  }
  for (const TPowerRow& row : kPowerRows) {
    SetWindowTextW(Control(row.control), Utf16(values.*row.text).c_str());
  }
  dialogFolder_ = Utf16(values.DialogFolder);
  language_ = values.Language;
}

void TfmNorvane::FormCreate() {
  std::vector<std::string> arguments;
  for (const std::wstring& a : arguments_) arguments.push_back(Utf8(a));
  const std::string log = StartLogPath(arguments);
  if (!log.empty()) SetWindowTextW(Control("edLog"), Utf16(log).c_str());
  settings_ = std::make_unique<TIniFile>(settingsPath_);
  // Taken from the fields after the designed values and the start path were put there, so
  // LoadSettings starts from a complete set.
  TFormValues values = Values();
  try {
    LoadSettings(values, *settings_, UserDecimalPoint());
  } catch (...) {
    Show(values);  // what was loaded before the failure
    UseLanguage();
    // Goes on to Run in the constructor, which shows the failure; the window still opens with what
    // is in the fields.
    throw;
  }
  Show(values);
  UseLanguage();
}

void TfmNorvane::NLanguageClick(std::string_view choice) {
  // Keeps the choice itself and not the language it leads to. Values hands it to the settings, and
  // WindowLanguage resolves it each time.
  language_ = std::string(choice);
  UseLanguage();
}

void TfmNorvane::UseLanguage() {
  // Has to come first, since each Tr call below, and those in CreateMenuBar and Layout, answers in
  // the language set here.
  SetLanguage(WindowLanguage(language_, SystemLanguage()));
  // The menu anew; the short-cuts stay as they are.
  std::vector<ACCEL> unused;
  HMENU old = menu_;
  menu_ = win32::CreateMenuBar(form_, unused);
  SetMenu(hwnd_, menu_);
  // The old menu is destroyed once the window holds the new one, so the window is at no time left
  // with a dead handle.
  if (old) DestroyMenu(old);
  for (const TLanguageRow& row : kLanguageRows) {
    if (row.choice != language_) continue;
    const int first = MenuItemId(form_, kLanguageRows[0].item);
    const int last = MenuItemId(form_, std::end(kLanguageRows)[-1].item);
    // Clears the dots of the items from first to last and sets the chosen one. This needs the
    // language items to stand together in one menu, in the order of kLanguageRows. A choice that
    // matches no row leaves them unmarked.
    CheckMenuRadioItem(menu_, UINT(first), UINT(last), UINT(MenuItemId(form_, row.item)), MF_BYCOMMAND);
  }
  // The new menu has NApply in its designed state, so it has to be matched again to the path in
  // the field.
  edLogChange();
  std::size_t hint = 0;
  for (std::size_t i = 0; i < form_.Controls.size(); ++i) {
    const TControlDesc& c = form_.Controls[i];
    // Controls without a designed text are skipped, so what the user has entered there survives a
    // change of language.
    if (!c.Text.empty()) SetWindowTextW(controls_[i], Utf16(Tr(c.Text)).c_str());
    if (c.Hint.empty()) continue;
    hints_[hint] = Utf16(Tr(c.Hint));  // the tools keep a pointer to their text
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
    tool.lpszText = hints_[hint].data();
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    ++hint;
  }
  // Texts of another length need other widths or font sizes, and the menu may now take more or
  // fewer lines.
  Layout(dpi_);
  DrawMenuBar(hwnd_);
}

// Reached from Close and from the end of the session, and the flag lets just the first call save;
// a failed save is not tried again. The controls have to exist still, as Values reads them.
void TfmNorvane::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Released on the way out, whether the save went through or not.
  const std::unique_ptr<TIniFile> settings = std::move(settings_);
  // Null when FormCreate did not get as far as opening the settings; nothing is then written.
  if (settings) {
    // The installed program's folder in the user's application data is
    // made by its first save.
    CreateSettingsFolder(settings->FileName());
    SaveSettings(Values(), *settings, UserDecimalPoint());
  }
}

void TfmNorvane::edLogChange() {
  // Button and menu item are switched together from one test of the current path, so neither can
  // offer a run that the other refuses.
  const bool ready = CanApply(Utf8(WindowText(Control("edLog"))));
  EnableWindow(Control("btApply"), ready);
  EnableMenuItem(menu_, UINT(MenuItemId(form_, "NApply")),
                 MF_BYCOMMAND | (ready ? MF_ENABLED : MF_GRAYED));
}

void TfmNorvane::btSelectClick() {
  // "name|pattern|..." as the dialog takes it: NUL between, two at the end.
  std::wstring filter = Utf16(form_.OpenDialog.Filter);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  // This is the first of the two closing NULs; the string's own terminator, which c_str()
  // includes, is the second.
  filter.push_back(L'\0');
  const std::wstring defaultExt = Utf16(form_.OpenDialog.DefaultExt);
  std::vector<wchar_t> name(32768, L'\0');
  // The last chosen or dropped name is offered again. Copying at most size - 1 characters leaves
  // the closing NUL in place.
  std::copy_n(dialogFileName_.begin(), std::min(dialogFileName_.size(), name.size() - 1),
              name.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = dialogFilterIndex_;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = DWORD(name.size());
  dialog.lpstrDefExt = defaultExt.c_str();
  // In the current log's folder, or else in the one it was last used in.
  const std::wstring startFolder =
      Utf16(DialogStartFolder(Utf8(WindowText(Control("edLog"))), Utf8(dialogFolder_)));
  if (!startFolder.empty()) dialog.lpstrInitialDir = startFolder.c_str();
  // The chosen name need not exist.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) {
    // A false result means either a cancelled dialog or a failure; an extended error of 0 tells
    // that it was cancelled.
    if (CommDlgExtendedError() != 0) throw std::runtime_error("The file dialog cannot be opened");
    return;  // cancelled: nothing changes
  }
  dialogFileName_ = name.data();
  dialogFilterIndex_ = dialog.nFilterIndex;
  // Reaches the settings through Values, so the next session can start in this folder.
  dialogFolder_ = std::filesystem::path(dialogFileName_).parent_path().wstring();
  SetWindowTextW(Control("edLog"), dialogFileName_.c_str());
  // The button is already up to date here, because setting the text ran edLogChange. The focus
  // moves just when the path can be applied.
  if (IsWindowEnabled(Control("btApply"))) SetFocus(Control("btApply"));
}

void TfmNorvane::btPresetClick(std::string_view control) {
  for (const TPresetRow& row : kPresetRows) {
    if (row.control != control) continue;
    // A round trip through the whole set of values: what the preset does not touch is written back
    // as it was read.
    TFormValues values = Values();
    ApplyPreset(values, row);
    Show(values);
  }
}

namespace {

// The busy cursor for the length of a run.
class TBusyCursor {
 public:
  // The flag belongs to the window and outlives this object. WM_SETCURSOR reads it to keep the
  // wait cursor; the call below changes the cursor at once, without waiting for a mouse move.
  explicit TBusyCursor(bool& busy) : busy_(busy) {
    busy_ = true;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  ~TBusyCursor() {
    // Also runs while an exception leaves btApplyClick, so the normal cursor is back before Run
    // shows the failure.
    busy_ = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool& busy_;
};

}  // namespace

void TfmNorvane::btApplyClick() {
  // Read once, before the run. If the run calls CheckAdifRecords, the check box changes but this
  // set of values does not.
  const TFormValues values = Values();
  const std::string decimalPoint = UserDecimalPoint();
  // A field that holds no power value refuses the run, naming the field;
  // nothing is written.
  if (const auto refused = RefusedPower(values, decimalPoint)) {
    ShowError(refused->message);
    SetFocus(Control(refused->row->control));
    return;
  }
  // Made after the check above, so a refusal is shown with the normal cursor. From here
  // ApplyToFile may call back into this window for its messages, questions and the opening of the
  // file.
  TBusyCursor busy(busy_);
  ApplyToFile(values.Log, RunValues(values, decimalPoint), values.Backup, values.OpenAfter, *this);
}

void TfmNorvane::NAboutClick() {
  // Read first: without a version record nothing is shown but the failure.
  const std::string text = AboutText(OwnExecutable(), ShortFileDate);
  MessageBoxW(hwnd_, Utf16(text).c_str(), WindowText(hwnd_).c_str(), MB_OK | MB_ICONINFORMATION);
}

void TfmNorvane::FormDragDrop(HDROP drop) {
  std::vector<std::string> files;
  // The index 0xFFFFFFFF asks for the number of files and not for a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Without a buffer the call returns the length less the NUL, hence the 1 added; the second
    // call's count then cuts the NUL off again.
    std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, i, name.data(), UINT(name.size())));
    files.push_back(Utf8(name));
  }
  const std::string path = DroppedLogPath(files);
  // An empty answer means that none of the dropped files is taken, and the field keeps its path.
  if (path.empty()) return;
  // Taken as if chosen in the file dialog.
  dialogFileName_ = Utf16(path);
  SetWindowTextW(Control("edLog"), dialogFileName_.c_str());
  if (IsWindowEnabled(Control("btApply"))) SetFocus(Control("btApply"));
}

// --- What the apply run asks of the window ---

std::string TfmNorvane::Caption() const { return Utf8(WindowText(hwnd_)); }

void TfmNorvane::ShowMessage(const std::string& text, const std::string& caption) {
  // The normal cursor while the user reads it.
  const bool wasBusy = std::exchange(busy_, false);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  MessageBoxW(hwnd_, Utf16(text).c_str(), Utf16(caption).c_str(), MB_OK | MB_ICONINFORMATION);
  busy_ = wasBusy;
  if (busy_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

TMisreadAnswer TfmNorvane::AskMisread(const std::string& text, const std::string& caption) {
  const bool wasBusy = std::exchange(busy_, false);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The dialog structure holds bare pointers, so these strings have to stay alive until the dialog
  // has closed.
  const std::wstring readByAdif = Utf16(Tr(kReadByAdifAnswer));
  const std::wstring writeAsIs = Utf16(Tr(kWriteAsIsAnswer));
  const std::wstring cancel = Utf16(Tr(kCancelAnswer));
  const std::wstring content = Utf16(text);
  const std::wstring title = Utf16(caption);
  constexpr int kReadByAdif = 100, kWriteAsIs = 101, kCancel = 102;
  const TASKDIALOG_BUTTON buttons[] = {{kReadByAdif, readByAdif.c_str()},
                                       {kWriteAsIs, writeAsIs.c_str()},
                                       {kCancel, cancel.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = hwnd_;
  config.hInstance = instance_;
  // Escape and the close box are Cancel.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = content.c_str();
  config.cButtons = UINT(std::size(buttons));
  config.pButtons = buttons;
  // Enter chooses Cancel unless the user moves to another button first, so a hasty key press
  // writes nothing.
  config.nDefaultButton = kCancel;
  int pressed = 0;
  // Stays in force unless one of the other two answers is given. Escape and the close box report
  // IDCANCEL, which is neither 100 nor 101, and so end as Cancel without a case of their own.
  TMisreadAnswer answer = TMisreadAnswer::Cancel;
  if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    if (pressed == kReadByAdif) answer = TMisreadAnswer::ReadByAdifRules;
    if (pressed == kWriteAsIs) answer = TMisreadAnswer::WriteAsIs;
  } else {
    // Without the task dialog: a message box whose buttons say which is which.
    const std::wstring mapped =
        content + L"\n\n" +
        Utf16(TrFormat("«Да»: «%1»\n«Нет»: «%2»\n«Отмена»: «%3»",
                       {Tr(kReadByAdifAnswer), Tr(kWriteAsIsAnswer), Tr(kCancelAnswer)}));
    // MB_DEFBUTTON3 makes the third button, Cancel, the default, as in the task dialog. A box that
    // fails to open also leaves the answer at Cancel.
    switch (MessageBoxW(hwnd_, mapped.c_str(), title.c_str(), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3)) {
      case IDYES: answer = TMisreadAnswer::ReadByAdifRules; break;
      case IDNO: answer = TMisreadAnswer::WriteAsIs; break;
      default: break;
    }
  }
  busy_ = wasBusy;
  if (busy_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return answer;
}

void TfmNorvane::CheckAdifRecords() {
  SendMessageW(Control("chAdifRecords"), BM_SETCHECK, BST_CHECKED, 0);
}

void TfmNorvane::OpenDocument(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path given(Utf16(path));
  // The form with an error code does not throw. If the current folder cannot be found, the path is
  // used as given.
  std::filesystem::path full = std::filesystem::absolute(given, ec);
  if (ec) full = given;
  // Above 32 when a program took the file.
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(hwnd_, L"open", full.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened > 32) return;
  // A file that no program opened is reported as a plain message and not thrown, so the run that
  // asked for it is not broken off.
  ShowMessage(std::string(Tr(kNotOpenedText)) + "\n\n" + Utf8(full.wstring()), Caption());
}

}  // namespace norvane::win32
