// norvane-installer-pages.exe, a tool of the Windows package tests (not a
// test itself): starts the installer (or the uninstaller) as a user would,
// reads its pages one after another and prints what each shows, pressing
// the button that goes on (Next, I Agree) between them; after the last page
// it cancels, answering Yes to "are you sure", so that nothing is
// installed.
//
//   norvane-installer-pages.exe PAGES PROGRAM [ARGUMENT...]
//
// For each page it prints "== page N: TITLE", then one line for each shown
// control that holds a text: "ID CLASS [disabled] [read-only]: TEXT", the
// text on one line (line breaks as " / ", cut after 300 characters). The
// output is UTF-8.
//
// Ends with 0 when every page was read and the program ended after the
// cancel; 2 when it cannot start or shows no window within 60 s; 3 when a
// page did not follow within 60 s, or the program did not end (it is then
// stopped); says why on stderr.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "utf16_windows.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kNextButton = 1;
constexpr int kCancelButton = 2;

struct TSearch {
  DWORD pid;
  HWND except;
  HWND found;
};

// A visible top-level dialog of the program other than `except`.
HWND FindDialogOf(DWORD pid, HWND except) {
  TSearch search{pid, except, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (owner != s->pid || hwnd == s->except || std::wstring(name) != L"#32770" ||
            !IsWindowVisible(hwnd))
          return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The page inside the installer's window: its visible child dialog.
HWND PageOf(HWND window) {
  for (HWND child = FindWindowExW(window, nullptr, L"#32770", nullptr); child;
       child = FindWindowExW(window, child, L"#32770", nullptr)) {
    if (IsWindowVisible(child)) return child;
  }
  return nullptr;
}

// A window's text, asked of its own process.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied))
    return {};
  text.resize(copied);
  return text;
}

std::string OneLine(std::wstring text) {
  std::wstring line;
  for (size_t i = 0; i < text.size() && line.size() < 300; ++i) {
    if (text[i] == L'\r') continue;
    if (text[i] == L'\n') {
      line += L" / ";
    } else {
      line += text[i];
    }
  }
  return norvane::Utf8(line);
}

// The items of a tree in another process (the components page), each as
// "  STATE TEXT", STATE the number of its state image (whether it is
// ticked). Only the top level: the components here have no groups. The
// item is read through a buffer in that process.
std::string TreeItemsOf(HWND tree) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return {};
  constexpr size_t kTextChars = 512;
  auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + kTextChars * 2,
                                                   MEM_COMMIT, PAGE_READWRITE));
  std::string out;
  for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
       item = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    TVITEMW query{};
    query.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
    query.hItem = item;
    query.stateMask = TVIS_STATEIMAGEMASK;
    query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    query.cchTextMax = kTextChars;
    wchar_t text[kTextChars] = {};
    SIZE_T moved = 0;
    if (!remote || !WriteProcessMemory(process, remote, &query, sizeof query, &moved) ||
        !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) ||
        !ReadProcessMemory(process, remote, &query, sizeof query, &moved) ||
        !ReadProcessMemory(process, remote + sizeof(TVITEMW), text, sizeof text - 2, &moved))
      break;
    const unsigned state = (query.state & TVIS_STATEIMAGEMASK) >> 12;
    out += "  " + std::to_string(state) + " " + norvane::Utf8(text) + "\n";
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return out;
}

// What a page shows: every visible control with a text, in the window's
// own (the buttons, the header) and in the page.
std::string Describe(HWND window) {
  std::string out = OneLine(TextOf(window)) + "\n";
  std::vector<HWND> controls;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls) {
    if (!IsWindowVisible(control)) continue;
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    // An icon or a picture holds its resource's name, not a text.
    if (std::wstring(name) == L"Static" &&
        ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP))
      continue;
    if (std::wstring(name) == L"SysTreeView32") {
      out += std::to_string(GetDlgCtrlID(control)) + " SysTreeView32:\n" + TreeItemsOf(control);
      continue;
    }
    const std::wstring text = TextOf(control);
    if (text.empty()) continue;
    std::string line = std::to_string(GetDlgCtrlID(control)) + " " + norvane::Utf8(name);
    if (!IsWindowEnabled(control)) line += " disabled";
    if (std::wstring(name) == L"Edit" && (style & ES_READONLY))
      line += " read-only";
    out += line + ": " + OneLine(text) + "\n";
  }
  return out;
}

void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

bool Running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Waits until the window shows a page other than `before` whose controls
// have settled (the same texts twice, a quarter of a second apart).
HWND WaitForPage(HANDLE process, HWND window, HWND before, std::string& description) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  std::string last;
  while (Running(process) && std::chrono::steady_clock::now() < end) {
    HWND page = PageOf(window);
    if (page && page != before) {
      description = Describe(window);
      if (description == last) return page;
      last = description;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return nullptr;
}

void Press(HWND window, int id) {
  HWND button = GetDlgItem(window, id);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || _wtoi(argv[1]) < 1) {
    std::fputs("usage: norvane-installer-pages.exe PAGES PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int pages = _wtoi(argv[1]);
  std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", norvane::Utf8(argv[2]).c_str(),
                 GetLastError());
    return 2;
  }
  int result = 0;
  HWND window = nullptr;
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!(window = FindDialogOf(process.dwProcessId, nullptr)) && Running(process.hProcess) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!window) {
    std::fputs("the program showed no window\n", stderr);
    result = 2;
  }
  HWND page = nullptr;
  for (int n = 1; result == 0 && n <= pages; ++n) {
    std::string description;
    page = WaitForPage(process.hProcess, window, page, description);
    if (!page) {
      std::fprintf(stderr, "page %d did not show\n", n);
      result = 3;
      break;
    }
    Print("== page " + std::to_string(n) + ": " + description);
    if (n < pages) Press(window, kNextButton);
  }
  if (result == 0) {
    // Cancel, and Yes to the question whether to quit.
    Press(window, kCancelButton);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (Running(process.hProcess) && std::chrono::steady_clock::now() < until) {
      if (HWND question = FindDialogOf(process.dwProcessId, window)) {
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(question, IDYES)));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (Running(process.hProcess)) {
      std::fputs("the program did not end after Cancel\n", stderr);
      result = 3;
    }
  }
  if (Running(process.hProcess)) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 30000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}
