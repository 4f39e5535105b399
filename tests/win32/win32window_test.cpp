// Tests of the Windows window, norvane.exe, from outside: each test starts
// a copy of the program in a folder of its own, finds its window and drives
// it with messages, as a user's clicks and keys would. Checked against the
// form description: every control's class, text and place (at 96 and 144
// DPI, through the LogPixels the system reads at a program's start), the
// tab order and the menu; then a run, its count message and the bytes it
// wrote, an error box, the presets and typing rules, the about box, and
// the settings file written beside the program on closing.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controlids.h"
#include "menubar.h"
#include "formdesc.h"
#include "formtable.h"
#include "testutil.h"
#include "texts.h"
#include "utf16_windows.h"

using norvane::NorvaneForm;
using norvane::ScaleToDpi;
using norvane::TControlDesc;
using norvane::TControlKind;
using norvane::TFormDesc;
using norvane::Utf16;
using norvane::Utf8;
using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;
namespace ids = norvane::win32;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Waits until `done` holds, looking again every 50 ms; false when the
// patience ran out.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::filesystem::path BesideTheTests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, n)).parent_path() / name;
}

// The text of a control of another program (WM_GETTEXT crosses processes).
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length))
    return L"<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 10000, &got);
  text.resize(got);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The place of a child in its parent's client area.
RECT PlaceOf(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

RECT Scaled(const norvane::TPlace& p, int dpi) {
  return {ScaleToDpi(p.Left, dpi), ScaleToDpi(p.Top, dpi),
          ScaleToDpi(p.Left, dpi) + ScaleToDpi(p.Width, dpi),
          ScaleToDpi(p.Top, dpi) + ScaleToDpi(p.Height, dpi)};
}

// The DPI every program started from now on reads, set for one test.
class TLogPixels {
 public:
  explicit TLogPixels(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof old_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  ~TLogPixels() {
    if (had_) {
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                     sizeof old_);
    } else {
      RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
  }
  TLogPixels(const TLogPixels&) = delete;
  TLogPixels& operator=(const TLogPixels&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 96;
  bool had_ = false;
};

// norvane.exe, copied into a folder of its own and started there with the
// given arguments; stopped at the end if it is still running.
class TWindowUnderTest {
 public:
  TWindowUnderTest(const testutil::TTempDir& folder, const std::vector<std::wstring>& arguments)
      : program_(std::filesystem::path(Utf16(folder.Path())) / L"norvane.exe") {
    std::filesystem::copy_file(BesideTheTests(L"" NORVANE_WIN32), program_,
                               std::filesystem::copy_options::overwrite_existing);
    std::wstring commandLine = L"\"" + program_.wstring() + L"\"";
    for (const std::wstring& a : arguments) commandLine += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Wine, busy, now and then fails a start with an internal error: a
    // start is tried a few times before the test gives up.
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (CreateProcessW(program_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         std::filesystem::path(program_).parent_path().c_str(), &startup, &process_)) {
        error = 0;
        break;
      }
      error = GetLastError();
      Sleep(500);
    }
    if (error != 0) {
      ADD_FAILURE() << "norvane.exe cannot be started: " << error;
      return;
    }
    WaitForInputIdle(process_.hProcess, 30000);
    Eventually([this] {
      window_ = FindTopLevel(Utf16(NorvaneForm().ClassName).c_str());
      return window_ != nullptr && IsWindowVisible(window_);
    });
  }

  ~TWindowUnderTest() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 30000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  TWindowUnderTest(const TWindowUnderTest&) = delete;
  TWindowUnderTest& operator=(const TWindowUnderTest&) = delete;

  HWND Window() const { return window_; }
  const std::filesystem::path& Program() const { return program_; }

  HWND Control(std::string_view name) const {
    const int index = NorvaneForm().IndexOf(name);
    EXPECT_GE(index, 0) << name;
    return GetDlgItem(window_, ids::kFirstControlId + index);
  }

  int MenuItemId(std::string_view name) const { return ids::MenuItemId(NorvaneForm(), name); }

  // A message box of the program (a dialog of class #32770), once it shows.
  HWND WaitForBox() {
    HWND box = nullptr;
    Eventually([&] {
      box = FindTopLevel(L"#32770");
      return box != nullptr && IsWindowVisible(box);
    });
    return box;
  }

  // The box's message text.
  static std::wstring BoxText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

  void CloseBox(HWND box) {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
  }

  // Waits for the program to end; its exit code, or -1 when it did not.
  int WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return int(code);
  }

  // Sends a click to a button as the button would tell its window.
  void Click(std::string_view name) { PostMessageW(Control(name), BM_CLICK, 0, 0); }

 private:
  HWND FindTopLevel(const wchar_t* windowClass) const {
    struct TSearch {
      DWORD pid;
      const wchar_t* windowClass;
      HWND found;
    } search{process_.dwProcessId, windowClass, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<TSearch*>(data);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          if (pid != s->pid || ClassOf(hwnd) != s->windowClass) return TRUE;
          s->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::filesystem::path program_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

const std::string kLog =
    "Norvane test log\n<ADIF_VER:5>3.1.4\n<EOH>\n<CALL:5>DL1AB <MODE:2>CW <EOR>\n"
    "<CALL:5>DL2CD <MODE:3>SSB <EOR>\n";
const std::string kStamped =
    "Norvane test log\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
    "<CALL:5>DL2CD <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n";

// The class a control of this kind is made of.
std::wstring ClassFor(TControlKind kind) {
  switch (kind) {
    case TControlKind::Edit:
    case TControlKind::PowerField:
      return L"Edit";
    case TControlKind::Button:
    case TControlKind::CheckBox:
      return L"Button";
    default:
      return L"Static";
  }
}

// Everything the description says of the window, checked at `dpi`.
void CheckAgainstTheDescription(int dpi) {
  const TFormDesc& form = NorvaneForm();
  testutil::TTempDir folder;
  const std::string log = folder / "log.adi";
  WriteFile(log, kLog);
  TWindowUnderTest norvane(folder, {Utf16(log)});
  HWND window = norvane.Window();
  ASSERT_NE(window, nullptr) << "no window";

  EXPECT_EQ(TextOf(window), Utf16(form.Caption));
  // The system cuts a window larger than the screen to it (Wine's screen
  // without a display is 1024 x 768): only one that fits keeps its size
  // and is centred. Its controls keep their places in either case.
  const bool fits = ScaleToDpi(form.ClientWidth, dpi) + 64 <= GetSystemMetrics(SM_CXSCREEN) &&
                    ScaleToDpi(form.ClientHeight, dpi) + 128 <= GetSystemMetrics(SM_CYSCREEN);
  RECT client;
  GetClientRect(window, &client);
  if (fits) {
    EXPECT_EQ(client.right, ScaleToDpi(form.ClientWidth, dpi));
    EXPECT_EQ(client.bottom, ScaleToDpi(form.ClientHeight, dpi));
  }
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "fixed, no buttons";
  // Centred on the desktop's work area.
  RECT area, frame;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(window, &frame);
  if (fits) {
    EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);
  }

  for (std::size_t i = 0; i < form.Controls.size(); ++i) {
    const TControlDesc& c = form.Controls[i];
    SCOPED_TRACE(std::string(c.Name));
    HWND control = norvane.Control(c.Name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), ClassFor(c.Kind));
    const LONG controlStyle = GetWindowLongW(control, GWL_STYLE);
    if (c.Kind == TControlKind::Button) {
      EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_PUSHBUTTON);
    }
    if (c.Kind == TControlKind::CheckBox) {
      EXPECT_EQ(controlStyle & BS_TYPEMASK, BS_AUTOCHECKBOX);
    }
    if (c.ReadOnly) {
      EXPECT_TRUE(controlStyle & ES_READONLY);
    }
    if (c.Centred) {
      EXPECT_TRUE(controlStyle & ES_CENTER);
    }
    if (c.Kind != TControlKind::PowerField && c.Kind != TControlKind::Edit) {
      EXPECT_EQ(TextOf(control), Utf16(c.Text));
    }
    RECT place = PlaceOf(control);
    if (c.Kind == TControlKind::PowerField) {
      // The field and its step button fill the place together.
      HWND step = GetDlgItem(window, ids::kFirstStepButtonId + int(i));
      ASSERT_NE(step, nullptr);
      EXPECT_EQ(ClassOf(step), UPDOWN_CLASSW);
      EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(step, UDM_GETBUDDY, 0, 0)), control);
      const RECT button = PlaceOf(step);
      EXPECT_EQ(button.left, place.right);
      EXPECT_EQ(button.top, place.top);
      EXPECT_EQ(button.bottom, place.bottom);
      place.right = button.right;
    }
    const RECT described = Scaled(c.Place, dpi);
    if ((c.Kind == TControlKind::Label || c.Kind == TControlKind::CheckBox) &&
        place.right > described.right) {
      // A text that does not fit may have grown its control, within the room.
      EXPECT_LE(place.right, ScaleToDpi(norvane::GrowLimit(form, c), dpi));
      place.right = described.right;
    }
    EXPECT_EQ(Show(place), Show(described));
  }

  // Started with a log: the apply button is enabled and has the focus, and
  // Tab visits the controls in the described order.
  HWND apply = norvane.Control("btApply");
  EXPECT_TRUE(IsWindowEnabled(apply));
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
  EXPECT_EQ(gui.hwndFocus, apply) << "the focus starts on the first of the tab order";
  std::vector<std::string> visited;
  HWND at = apply;
  for (std::size_t n = 0; n < form.TabOrder.size(); ++n) {
    const int id = GetDlgCtrlID(at);
    const int index = id - ids::kFirstControlId;
    visited.push_back(index >= 0 && std::size_t(index) < form.Controls.size()
                          ? std::string(form.Controls[std::size_t(index)].Name)
                          : std::string(1, '#').append(std::to_string(id)));
    at = GetNextDlgTabItem(window, at, FALSE);
  }
  EXPECT_EQ(at, apply) << "the order comes round again";
  EXPECT_EQ(visited, std::vector<std::string>(form.TabOrder.begin(), form.TabOrder.end()));

  // The menu bar (its items are checked in-process below: Wine keeps a
  // menu within its program).
  EXPECT_NE(GetMenu(window), nullptr);
}

TEST(Win32Menu, TheMenuBarCarriesTheDescribedItemsAndShortCuts) {
  const TFormDesc& form = NorvaneForm();
  std::vector<ACCEL> accelerators;
  HMENU bar = ids::CreateMenuBar(form, accelerators);
  ASSERT_EQ(GetMenuItemCount(bar), int(form.Menu.size()));
  std::size_t shortCuts = 0;
  for (std::size_t m = 0; m < form.Menu.size(); ++m) {
    wchar_t text[128] = {};
    GetMenuStringW(bar, UINT(m), text, 128, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), Utf16(form.Menu[m].Text));
    HMENU popup = GetSubMenu(bar, int(m));
    ASSERT_EQ(GetMenuItemCount(popup), int(form.Menu[m].Items.size()));
    for (const auto& item : form.Menu[m].Items) {
      SCOPED_TRACE(std::string(item.Name));
      const int id = ids::MenuItemId(form, item.Name);
      EXPECT_EQ(ids::MenuItemOf(form, id), &item);
      const UINT state = GetMenuState(popup, UINT(id), MF_BYCOMMAND);
      ASSERT_NE(state, UINT(-1));
      if (item.Separator()) {
        EXPECT_TRUE(state & MF_SEPARATOR);
        continue;
      }
      std::wstring expected = Utf16(item.Text);
      if (!item.ShortCut.Empty()) expected += L"\t" + Utf16(norvane::ShortCutText(item.ShortCut));
      GetMenuStringW(popup, UINT(id), text, 128, MF_BYCOMMAND);
      EXPECT_EQ(std::wstring(text), expected);
      EXPECT_EQ((state & MF_GRAYED) == 0, item.EnabledAtStart);
      if (item.ShortCut.Empty()) continue;
      // Its accelerator: the same keys, the same command.
      ++shortCuts;
      const auto a = std::find_if(accelerators.begin(), accelerators.end(),
                                  [&](const ACCEL& x) { return x.cmd == id; });
      ASSERT_NE(a, accelerators.end());
      EXPECT_EQ((a->fVirt & FCONTROL) != 0, item.ShortCut.Ctrl);
      EXPECT_EQ((a->fVirt & FALT) != 0, item.ShortCut.Alt);
      EXPECT_TRUE(a->fVirt & FVIRTKEY);
      EXPECT_EQ(a->key, item.ShortCut.FunctionKey ? VK_F1 + item.ShortCut.FunctionKey - 1
                                                  : item.ShortCut.Letter);
    }
  }
  EXPECT_EQ(accelerators.size(), shortCuts);
  DestroyMenu(bar);
}

// Every test here starts programs that read the shared DPI setting: the
// program runs them one at a time (ctest: RUN_SERIAL).
TEST(Win32Window, ControlsStandAsTheFormDescribesThemAt96Dpi) {
  TLogPixels dpi(96);
  CheckAgainstTheDescription(96);
}

TEST(Win32Window, ControlsStandAsTheFormDescribesThemScaledAt144Dpi) {
  TLogPixels dpi(144);
  CheckAgainstTheDescription(144);
}

TEST(Win32Window, ControlsScaleAt120And192DpiToo) {
  for (int scale : {120, 192}) {
    SCOPED_TRACE(scale);
    TLogPixels dpi{DWORD(scale)};
    CheckAgainstTheDescription(scale);
  }
}

TEST(Win32Window, ARunWritesTheBackupAndTheLogThenShowsTheCount) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  const std::string logs = folder / "журналы";
  std::filesystem::create_directory(std::filesystem::path(Utf16(logs)));
  const std::string log = logs + "\\полевой день.adi";
  const std::string backup = logs + "\\полевой день.bak";
  WriteFile(log, kLog);
  TWindowUnderTest norvane(folder, {});
  ASSERT_NE(norvane.Window(), nullptr);
  HWND apply = norvane.Control("btApply");
  EXPECT_FALSE(IsWindowEnabled(apply)) << "no log yet";

  // The options as this run wants them, whatever the settings say.
  SendMessageW(norvane.Control("chBackup"), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(norvane.Control("chOpenAfter"), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(norvane.Control("edLog"), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(Utf16(log).c_str()));
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(apply) != FALSE; })) << "a log is named";

  norvane.Click("btApply");
  HWND box = norvane.WaitForBox();
  ASSERT_NE(box, nullptr) << "no count message";
  EXPECT_EQ(TextOf(box), L"Norvane");
  EXPECT_EQ(TWindowUnderTest::BoxText(box), L"Всего обработано 2 записей.");
  // The count tells of what was done: the backup and the log are in place.
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(backup), kLog);  // the log as it was
  norvane.CloseBox(box);
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(backup), kLog);  // the log as it was

  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

// The button of a box (a child window of class Button) that shows `text`.
HWND BoxButton(HWND box, const std::wstring& text) {
  struct TSearch {
    const std::wstring* text;
    HWND found;
  } search{&text, nullptr};
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(data);
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        if (lstrcmpiW(kind, L"Button") != 0 || TextOf(child) != *s->text) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A log read by lines whose records the line rule misreads: the window asks
// first, with the three choices, «Читать по правилам ADIF» the default.
// Escape and Cancel write nothing; «Читать по правилам ADIF» ticks the check
// box and runs by ADIF's rules.
TEST(Win32Window, AMisreadLayoutIsAskedAboutBeforeAnythingIsWritten) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  const std::string log = folder / "lines.adi";
  const std::string text = "Log\n<EOH>\n<CALL:5>DL1AB\n<MODE:3>SSB\n<EOR>\n";
  WriteFile(log, text);
  TWindowUnderTest norvane(folder, {Utf16(log)});
  ASSERT_NE(norvane.Window(), nullptr);
  HWND adif = norvane.Control("chAdifRecords");
  SendMessageW(adif, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(norvane.Control("chBackup"), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(norvane.Control("chOpenAfter"), BM_SETCHECK, BST_UNCHECKED, 0);

  for (const char* answer : {"Escape", "Отмена", "Читать по правилам ADIF"}) {
    SCOPED_TRACE(answer);
    norvane.Click("btApply");
    HWND box = norvane.WaitForBox();
    ASSERT_NE(box, nullptr) << "no question";
    EXPECT_EQ(TextOf(box), L"Norvane");
    HWND readByAdif = BoxButton(box, Utf16("Читать по правилам ADIF"));
    EXPECT_NE(readByAdif, nullptr);
    EXPECT_NE(BoxButton(box, Utf16("Записать как есть")), nullptr);
    const LRESULT defaultId = SendMessageW(box, DM_GETDEFID, 0, 0);
    if (HIWORD(defaultId) == DC_HASDEFID) {
      EXPECT_EQ(GetDlgItem(box, LOWORD(defaultId)), readByAdif) << "the default button";
    }
    const bool escape = std::string(answer) == "Escape";
    HWND chosen = escape ? readByAdif : BoxButton(box, Utf16(answer));
    ASSERT_NE(chosen, nullptr);
    // Asked before anything is written.
    EXPECT_EQ(ReadFile(log), text);
    EXPECT_FALSE(Exists(folder / "lines.bak"));
    if (escape) {
      PostMessageW(chosen, WM_KEYDOWN, VK_ESCAPE, 1);
      PostMessageW(chosen, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    } else {
      PostMessageW(chosen, BM_CLICK, 0, 0);
    }
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    if (std::string(answer) != "Читать по правилам ADIF") {
      // No box follows: a modal one would leave the window disabled.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_TRUE(IsWindowEnabled(norvane.Window())) << "a box after Cancel";
      EXPECT_EQ(ReadFile(log), text);
      EXPECT_FALSE(Exists(folder / "lines.bak"));
      EXPECT_EQ(SendMessageW(adif, BM_GETCHECK, 0, 0), BST_UNCHECKED);
      continue;
    }
    HWND count = norvane.WaitForBox();
    ASSERT_NE(count, nullptr) << "no count message";
    EXPECT_EQ(TWindowUnderTest::BoxText(count).rfind(L"Всего обработано 1 записей.", 0), 0u)
        << Utf8(TWindowUnderTest::BoxText(count));
    norvane.CloseBox(count);
    EXPECT_EQ(SendMessageW(adif, BM_GETCHECK, 0, 0), BST_CHECKED);
    const std::string written = ReadFile(log);
    EXPECT_NE(written.find("<TX_PWR:2>10"), std::string::npos) << written;
    EXPECT_EQ(written.find("<TX_PWR:"), written.rfind("<TX_PWR:")) << written;
    EXPECT_EQ(ReadFile(folder / "lines.bak"), text);
  }
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

// The children of a dialog of one class, in their order.
std::vector<HWND> ChildrenOf(HWND parent, const wchar_t* windowClass) {
  struct TSearch {
    const wchar_t* windowClass;
    std::vector<HWND> found;
  } search{windowClass, {}};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(data);
        if (lstrcmpiW(ClassOf(child).c_str(), s->windowClass) == 0) s->found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The tool tips window a window owns.
HWND ToolTipsOf(HWND owner) {
  struct TSearch {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(data);
        if (GetWindow(hwnd, GW_OWNER) != s->owner || lstrcmpiW(ClassOf(hwnd).c_str(), TOOLTIPS_CLASSW) != 0) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The conditions dialog from the File menu: its edits carry their hints; a
// refused text is named in an error box, and the dialog comes again as the
// user left it, the refused edit focused; an accepted one shows its line
// under the power fields, cut with an ellipsis where it is too long.
TEST(Win32Window, TheConditionsDialogHintsRefusesWithTheFieldAndShowsItsLine) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  const std::string log = folder / "log.adi";
  WriteFile(log, kLog);
  TWindowUnderTest norvane(folder, {Utf16(log)});
  ASSERT_NE(norvane.Window(), nullptr);
  HWND line = norvane.Control("laConditions");
  EXPECT_EQ(TextOf(line), L"");
  EXPECT_TRUE(GetWindowLongW(line, GWL_STYLE) & SS_ENDELLIPSIS);

  PostMessageW(norvane.Window(), WM_COMMAND, norvane.MenuItemId("NConditions"), 0);
  HWND dialog = norvane.WaitForBox();
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_EQ(TextOf(dialog), Utf16("Условия"));
  HWND tips = ToolTipsOf(dialog);
  ASSERT_NE(tips, nullptr) << "no hints";
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 4) << "one for each edit";
  std::vector<HWND> edits = ChildrenOf(dialog, L"Edit");
  ASSERT_EQ(edits.size(), 4u);  // from, to, bands, stations
  SendMessageW(edits[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2026-13-01"));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
  HWND refusal = norvane.WaitForBox();
  ASSERT_NE(refusal, nullptr) << "no refusal";
  EXPECT_NE(TWindowUnderTest::BoxText(refusal).find(Utf16("Дата с: такого дня нет")), std::wstring::npos)
      << Utf8(TWindowUnderTest::BoxText(refusal));
  norvane.CloseBox(refusal);

  dialog = norvane.WaitForBox();
  ASSERT_NE(dialog, nullptr) << "no dialog again";
  edits = ChildrenOf(dialog, L"Edit");
  ASSERT_EQ(edits.size(), 4u);
  EXPECT_EQ(TextOf(edits[0]), L"2026-13-01");
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  EXPECT_TRUE(Eventually([&] {
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) && thread.hwndFocus == edits[0];
  })) << "the refused edit focused";

  // Every condition on: the line is longer than its place.
  SendMessageW(edits[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2026-06-20"));
  SendMessageW(edits[2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"20m"));
  SendMessageW(edits[3], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"DL1AB"));
  for (HWND box : ChildrenOf(dialog, L"Button")) {
    if ((GetWindowLongW(box, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  }
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
  const std::wstring whole = Utf16("Условия: все телефонные, даты, диапазоны, станции, только исправление");
  EXPECT_TRUE(Eventually([&] { return TextOf(line) == whole; })) << Utf8(TextOf(line));
  EXPECT_EQ(SendMessageW(norvane.Control("chAdifRecords"), BM_GETCHECK, 0, 0), BST_CHECKED);
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

TEST(Win32Window, ALogHeldByAnotherProgramGivesTheErrorBoxAndStaysAsItWas) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  const std::string log = folder / "held.adi";
  WriteFile(log, kLog);
  TWindowUnderTest norvane(folder, {Utf16(log)});
  ASSERT_NE(norvane.Window(), nullptr);
  HANDLE held = CreateFileW(Utf16(log).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Through the menu item this time (Ctrl+F7 gives the same command).
  PostMessageW(norvane.Window(), WM_COMMAND, norvane.MenuItemId("NApply"), 0);
  HWND box = norvane.WaitForBox();
  ASSERT_NE(box, nullptr) << "no error box";
  EXPECT_EQ(TextOf(box), L"Norvane");
  const std::wstring text = TWindowUnderTest::BoxText(box);
  EXPECT_EQ(text.rfind(L"Cannot open file ", 0), 0u) << Utf8(text);
  EXPECT_NE(text.find(L"held.adi"), std::wstring::npos) << Utf8(text);
  EXPECT_EQ(text.back(), L'.');
  norvane.CloseBox(box);
  CloseHandle(held);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_FALSE(Exists(folder / "held.bak"));
  // The window goes on.
  EXPECT_TRUE(IsWindowEnabled(norvane.Control("btApply")));
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

// The open dialog, once it shows: a dialog owned by the window, other than
// a message box (it has a file name field).
HWND WaitForOpenDialog(TWindowUnderTest& norvane) {
  HWND dialog = norvane.WaitForBox();
  if (dialog && !GetDlgItem(dialog, 0x47C)) return nullptr;  // cmb13: the file name
  return dialog;
}

// Wine's open dialog, made without a display, takes no posted command:
// each case opens it in a program of its own, which the test then ends.
TEST(Win32Window, AClickOrAKeyInTheFileFieldOpensTheFileDialog) {
  TLogPixels dpi(96);
  const struct {
    const char* name;
    UINT down, up;
    WPARAM key;
  } cases[] = {
      {"left click", WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
      {"right click (the field has no menu)", WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
      {"a letter", WM_KEYDOWN, WM_KEYUP, 'A'},
      {"Enter", WM_KEYDOWN, WM_KEYUP, VK_RETURN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TTempDir folder;
    TWindowUnderTest norvane(folder, {});
    ASSERT_NE(norvane.Window(), nullptr);
    HWND field = norvane.Control("edLog");
    const LPARAM at = c.key ? 1 : MAKELPARAM(5, 5);
    PostMessageW(field, c.down, c.key ? c.key : MK_LBUTTON, at);
    PostMessageW(field, c.up, c.key, at | (c.key ? (LPARAM(3) << 30) : 0));
    HWND dialog = WaitForOpenDialog(norvane);
    ASSERT_NE(dialog, nullptr) << "no file dialog";
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), norvane.Window());
    EXPECT_EQ(TextOf(field), L"") << "the field's text is never edited by typing";
  }
}

TEST(Win32Window, PowerFieldsTakeDigitsAndAPointAndStepWithTheArrowKeys) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  TWindowUnderTest norvane(folder, {});
  ASSERT_NE(norvane.Window(), nullptr);
  HWND field = norvane.Control("rseCW");
  EXPECT_EQ(TextOf(field), L"5");
  SendMessageW(field, EM_SETSEL, 0, -1);
  // A comma is the decimal point too, whatever the system's language.
  for (wchar_t ch : std::wstring(L"1a2,x-+.5")) PostMessageW(field, WM_CHAR, ch, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"12.5"; })) << Utf8(TextOf(field));
  // A step moves the whole part and keeps the decimals; it stops at 0.
  PostMessageW(field, WM_KEYDOWN, VK_UP, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"13.5"; })) << Utf8(TextOf(field));
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"0.5"));
  PostMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"0"; })) << Utf8(TextOf(field));
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"41"));
  PostMessageW(field, WM_KEYDOWN, VK_UP, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"42"; })) << Utf8(TextOf(field));
  PostMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
  PostMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"40"; })) << Utf8(TextOf(field));
  // A step stops at the largest number a field reads.
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2147483647"));
  PostMessageW(field, WM_KEYDOWN, VK_UP, 1);
  PostMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"2147483646"; })) << Utf8(TextOf(field));
  // The step button's upper half steps up, and takes the focus into the field.
  const int index = NorvaneForm().IndexOf("rseCW");
  HWND step = GetDlgItem(norvane.Window(), ids::kFirstStepButtonId + index);
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
  PostMessageW(step, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(step, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_TRUE(Eventually([&] { return TextOf(field) == L"8"; })) << Utf8(TextOf(field));
  // Held on its lower half, it repeats the step until let go.
  PostMessageW(step, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 18));
  EXPECT_TRUE(Eventually([&] { return std::stoi(TextOf(field)) <= 5; })) << Utf8(TextOf(field));
  PostMessageW(step, WM_LBUTTONUP, 0, MAKELPARAM(2, 18));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the release taken
  const std::wstring letGo = TextOf(field);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(TextOf(field), letGo) << "a step after the button was let go";
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

TEST(Win32Window, PresetsAndOptionsAreSavedBesideTheProgramWhenEscapeClosesIt) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  {
    TWindowUnderTest norvane(folder, {});
    ASSERT_NE(norvane.Window(), nullptr);
    EXPECT_EQ(TextOf(norvane.Control("rsePHONE")), L"10");
    norvane.Click("Button2");
    EXPECT_TRUE(Eventually([&] { return TextOf(norvane.Control("rseOTHER")) == L"100"; }));
    EXPECT_EQ(TextOf(norvane.Control("rseCW")), L"100");
    EXPECT_EQ(TextOf(norvane.Control("rsePHONE")), L"100");
    SendMessageW(norvane.Control("chBackup"), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(norvane.Control("chAdifRecords"), BM_SETCHECK, BST_CHECKED, 0);
    // Escape, wherever the focus is, presses the cancel button.
    PostMessageW(norvane.Control("rseCW"), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(norvane.WaitForExit(), 0);
  }
  const std::string ini = ReadFile(folder / "norvane.ini");
  EXPECT_EQ(ini,
            "[Default]\r\nchOnlyNew=0\r\nchBackup=0\r\nchOpenAfter=0\r\nchAdifRecords=1\r\n"
            "CW=100\r\nSSB=100\r\nDIGI=100\r\n");
  // And the next start shows them again.
  TWindowUnderTest again(folder, {});
  ASSERT_NE(again.Window(), nullptr);
  EXPECT_EQ(TextOf(again.Control("rseCW")), L"100");
  EXPECT_EQ(SendMessageW(again.Control("chBackup"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(again.Control("chAdifRecords"), BM_GETCHECK, 0, 0), BST_CHECKED);
  PostMessageW(again.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(again.WaitForExit(), 0);
}

TEST(Win32Window, TheAboutBoxShowsTheVersionRecordOfItsOwnFile) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  TWindowUnderTest norvane(folder, {});
  ASSERT_NE(norvane.Window(), nullptr);
  PostMessageW(norvane.Window(), WM_COMMAND, norvane.MenuItemId("NAbout"), 0);
  HWND box = norvane.WaitForBox();
  ASSERT_NE(box, nullptr) << "no about box";
  EXPECT_EQ(TextOf(box), L"Norvane");
  const std::string text = Utf8(TWindowUnderTest::BoxText(box));
  const std::string version = "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "." +
                              std::to_string(NORVANE_VERSION_MINOR) + "." +
                              std::to_string(NORVANE_VERSION_RELEASE) + " (сборка " +
                              std::to_string(NORVANE_VERSION_BUILD) + ") от ";
  EXPECT_EQ(text.rfind("Программа добавления данных о выходной мощности TX в файл аппаратного журнала формата ADIF\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n\r\n" + version), std::string::npos) << text;
  norvane.CloseBox(box);
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

}  // namespace

TEST(Win32Window, TheLanguageChosenInTheMenuIsSpokenAtOnceAndKept) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  WriteFile(folder / "norvane.ini", "[Default]\r\nchBackup=0\r\nchOpenAfter=0\r\nLanguage=en\r\n");
  const std::string log = folder / "log.adi";
  WriteFile(log, kLog);
  {
    TWindowUnderTest norvane(folder, {});
    ASSERT_NE(norvane.Window(), nullptr);
    EXPECT_EQ(TextOf(norvane.Control("btApply")), L"Set <TX_PWR>");
    EXPECT_EQ(TextOf(norvane.Control("btQRPp")), L"QRPp");
    // (Another program's menu gives its states but not its texts under Wine:
    // the menu's texts are read where it is made, below.)
    HMENU bar = GetMenu(norvane.Window());
    const int english = norvane.MenuItemId("NLanguageEnglish");
    EXPECT_EQ(GetMenuState(bar, UINT(english), MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));

    SendMessageW(norvane.Control("edLog"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf16(log).c_str()));
    HWND apply = norvane.Control("btApply");
    ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(apply) != FALSE; }));
    norvane.Click("btApply");
    HWND box = norvane.WaitForBox();
    ASSERT_NE(box, nullptr) << "no count message";
    EXPECT_EQ(TWindowUnderTest::BoxText(box), L"Records processed in total: 2.");
    norvane.CloseBox(box);

    PostMessageW(norvane.Window(), WM_COMMAND, WPARAM(norvane.MenuItemId("NLanguageRussian")), 0);
    EXPECT_TRUE(Eventually([&] { return TextOf(norvane.Control("btApply")) == L"Установить <TX_PWR>"; }));
    bar = GetMenu(norvane.Window());
    const int russian = norvane.MenuItemId("NLanguageRussian");
    EXPECT_EQ(GetMenuState(bar, UINT(russian), MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(norvane.WaitForExit(), 0);
  }
  EXPECT_NE(ReadFile(folder / "norvane.ini").find("Language=ru\r\n"), std::string::npos);
}

TEST(Win32Menu, TheMenuBarSpeaksTheCurrentLanguageAndNamesTheLanguageMenuInBoth) {
  const auto menuTexts = [] {
    std::vector<ACCEL> accelerators;
    HMENU bar = ids::CreateMenuBar(NorvaneForm(), accelerators);
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(bar, UINT(i), text, 128, MF_BYPOSITION);
      texts.emplace_back(text);
    }
    wchar_t item[128] = {};
    GetMenuStringW(bar, UINT(ids::MenuItemId(NorvaneForm(), "NApply")), item, 128, MF_BYCOMMAND);
    texts.emplace_back(item);
    DestroyMenu(bar);
    return texts;
  };
  EXPECT_EQ(menuTexts(), (std::vector<std::wstring>{L"&Файл", L"&Language / Язык", L"&Справка",
                                                    L"&Установить новые значения\tCtrl+F7"}));
  norvane::SetLanguage(norvane::TLanguage::English);
  const auto english = menuTexts();
  norvane::SetLanguage(norvane::TLanguage::Russian);
  EXPECT_EQ(english, (std::vector<std::wstring>{L"&File", L"&Language / Язык", L"&Help", L"&Set the new values\tCtrl+F7"}));
}

TEST(Win32Window, AStartArgumentThatIsNoLogIsNamedInABoxOnceTheWindowShows) {
  TLogPixels dpi(96);
  testutil::TTempDir folder;
  const std::string missing = folder / "missing.adi";
  TWindowUnderTest norvane(folder, {Utf16(missing)});
  ASSERT_NE(norvane.Window(), nullptr);
  HWND box = norvane.WaitForBox();
  ASSERT_NE(box, nullptr) << "no box";
  EXPECT_EQ(GetWindow(box, GW_OWNER), norvane.Window());
  const std::string text = Utf8(TWindowUnderTest::BoxText(box));
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_EQ(TextOf(norvane.Control("edLog")), L"");
  norvane.CloseBox(box);
  PostMessageW(norvane.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(norvane.WaitForExit(), 0);
}

// A program with a window has no console to print to: the help and the
// version line come in a box, and no window is made.
TEST(Win32Window, HelpAndVersionShowABoxAndExit) {
  const struct {
    const wchar_t* argument;
    std::string start;
  } cases[] = {
      {L"/?", "Использование: norvane [ЖУРНАЛ]"},
      {L"--help", "Использование: norvane [ЖУРНАЛ]"},
      {L"--version", "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.argument));
    std::wstring commandLine = L"\"" + BesideTheTests(L"" NORVANE_WIN32).wstring() + L"\" " + c.argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    struct TSearch {
      DWORD pid;
      HWND box, window;
    } search{process.dwProcessId, nullptr, nullptr};
    const auto find = [&search] {
      EnumWindows(
          [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != s->pid || !IsWindowVisible(hwnd)) return TRUE;
            if (ClassOf(hwnd) == L"#32770") s->box = hwnd;
            if (ClassOf(hwnd) == Utf16(NorvaneForm().ClassName)) s->window = hwnd;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&search));
      return search.box != nullptr;
    };
    EXPECT_TRUE(Eventually(find)) << "no box";
    if (search.box) {
      const std::string text = Utf8(TextOf(GetDlgItem(search.box, 0xFFFF)));
      EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
      EXPECT_EQ(search.window, nullptr);
      PostMessageW(search.box, WM_COMMAND, IDOK, 0);
    }
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}
