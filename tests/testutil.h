#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testutil {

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

}  // namespace testutil
