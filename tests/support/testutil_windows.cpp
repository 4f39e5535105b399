// The test helpers on Windows. Paths are UTF-8, as everywhere in the
// program, and go to the system as UTF-16.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testutil.h"
#include "utf16_windows.h"

namespace testutil {

namespace fs = std::filesystem;

namespace {

// The tests read the programs' texts as written, whatever language the
// system (or Wine, from the locale it was started in) speaks: the C locale's
// messages, which the programs and the ones they start read first.
const bool kMessagesInTheCLocale = [] {
  SetEnvironmentVariableW(L"LC_ALL", L"C.UTF-8");  // UTF-8 keeps Wine's file names as they were
  return true;
}();

}  // namespace
using norvane::Utf16;
using norvane::Utf8;

namespace {

fs::path Wide(const std::string& path) { return fs::path(Utf16(path)); }

// The folder of the running test program, where the programs under test
// are built too.
std::wstring OwnFolder() {
  wchar_t name[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, name, static_cast<DWORD>(std::size(name)));
  std::wstring path(name, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

// One argument as the C runtime's parser reads it back.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::string ReadAll(HANDLE h) {
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

}  // namespace

TTempDir::TTempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0) throw std::runtime_error("no temporary folder");
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    const std::wstring path = std::wstring(temp, n) + L"norvane-test-" + std::to_wstring(random());
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      path_ = Utf8(path);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TTempDir::~TTempDir() {
  // Read-only files and folders must be opened again before removal.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Wide(path_), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(Wide(path_), ec);
}

std::vector<std::string> TTempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Wide(path_))) names.push_back(Utf8(e.path().filename().wstring()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Wide(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(Wide(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) { return GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Windows has no root that passes every check: the read-only attribute
// holds for everyone, so the tests run as they are.
bool RunningAsRoot() { return false; }
void GiveToUnprivileged(const std::string&) {}

std::string RunUnprivileged(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

TProcessResult RunProgramRaw(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  std::wstring program = Utf16(argv.at(0));
  if (program.find_first_of(L"\\/") == std::wstring::npos) program = OwnFolder() + L"\\" + program;
  std::wstring commandLine = Quote(program);
  for (std::size_t i = 1; i < argv.size(); ++i) commandLine += L" " + Quote(Utf16(argv[i]));

  // The environment block: ours, with the extra variables in place of
  // their namesakes.
  std::vector<std::wstring> env;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
      const std::wstring entry = e;
      bool replaced = false;
      for (const auto& x : extraEnv) {
        const std::wstring wx = Utf16(x);
        if (_wcsnicmp(entry.c_str(), wx.c_str(), wx.find(L'=') + 1) == 0) replaced = true;
      }
      if (!replaced) env.push_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& x : extraEnv) env.push_back(Utf16(x));
  std::wstring envBlock;
  for (const auto& e : env) envBlock += e + L'\0';
  envBlock += L'\0';

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("pipe failed");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, envBlock.data(), nullptr,
                                      &si, &pi);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  TProcessResult result;
  std::thread errReader([&] { result.err = ReadAll(errRead); });
  result.out = ReadAll(outRead);
  errReader.join();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

TProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  // The program's text output ends its lines with CR LF on Windows; the
  // tests compare lines, so the CR goes.
  TProcessResult r = RunProgramRaw(argv, extraEnv);
  for (std::string* s : {&r.out, &r.err}) {
    std::string lines;
    for (std::size_t i = 0; i < s->size(); ++i) {
      if ((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n') continue;
      lines += (*s)[i];
    }
    *s = lines;
  }
  return r;
}

}  // namespace testutil
