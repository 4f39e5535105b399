// Helpers the tests share: temporary folders, runs in a child process or
// under another identity, a time zone set for a test.
#pragma once

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

// Built with the address sanitizer, whose runtime takes descriptors and
// memory of its own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// A fresh folder under the system's temporary folder, removed at the end.
// Unprivileged users may enter it, so that runs under a dropped identity
// can reach the files the test puts there.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Root passes every permission check, so a test of a refused write must run
// as someone else: this uid/gid when the tests run as root.
constexpr unsigned kUnprivilegedId = 65534;
bool RunningAsRoot();
// Gives the file or folder to the unprivileged user when running as root.
void GiveToUnprivileged(const std::string& path);

// Runs `body` in a child process under the unprivileged user (when running
// as root; as the current user otherwise) and returns what it returned.
std::string RunUnprivileged(const std::function<std::string()>& body);
#ifndef _WIN32
// Runs `body` in a child process, as the current user, and returns what it
// returned; whatever the body changes in its process (limits, signal
// filters, hooks) ends with the child. A child that dies before it returns
// gives "child ended without an answer".
std::string RunInChild(const std::function<std::string()>& body);
#endif

struct TProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs a program with the given arguments (no shell) and collects its output.
TProcessResult RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv = {});

#ifdef _WIN32
// As RunProgram, with the output's bytes exactly as written (RunProgram
// there drops the CR of each CR LF). A program without a folder in its name
// is the one beside the test program.
TProcessResult RunProgramRaw(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extraEnv = {});
#endif

#ifndef _WIN32
// The variables that name the language of messages (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) as given, the others unset, for as long as it lives;
// then as they were. (The tests start with messages in the C locale.)
class TMessagesLocale {
 public:
  explicit TMessagesLocale(const std::vector<std::pair<std::string, std::string>>& variables);
  ~TMessagesLocale();
  TMessagesLocale(const TMessagesLocale&) = delete;
  TMessagesLocale& operator=(const TMessagesLocale&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The process's time zone (TZ) for as long as it lives.
class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TTimeZone() {
    if (hadOld_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};
#endif

}  // namespace testutil
