// The tests' shared helpers on POSIX systems (see testutil.h): files,
// temporary folders, child processes, dropped privileges.
#include "testutil.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The helpers give a test a controlled surrounding: files in a temporary folder, message variables
// that are put back, and code run in another process. RunUnprivileged and RunInChild share one
// fork-and-pipe routine and get their answer as text, while RunProgram spawns an executable and
// collects both output streams and the exit code. Changes made here with setenv land in this
// array, from which RunProgram builds the child's environment, so they reach the programs under
// test too.
extern char** environ;

namespace testutil {

namespace fs = std::filesystem;

namespace {

// The tests read the programs' texts as written, whatever locale they were
// started in: messages in the C locale, every other category as it was (a
// test of another language sets its own, TMessagesLocale).
const bool kMessagesInTheCLocale = [] {
  // LC_ALL outranks LC_MESSAGES, so it has to go; its value moves to LANG first.
  // LC_ALL=ru_RU.UTF-8 thus becomes LANG=ru_RU.UTF-8 with LC_MESSAGES=C.
  if (const char* all = std::getenv("LC_ALL"); all && *all) {
    ::setenv("LANG", all, 1);
    ::unsetenv("LC_ALL");
  }
  ::setenv("LC_MESSAGES", "C", 1);
  ::unsetenv("LANGUAGE");
  return true;
}();

}  // namespace

// Pass only the four names listed below: they are saved and cleared first, and any other variable
// set here would outlive the object.
TMessagesLocale::TMessagesLocale(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The value is copied because later setenv or unsetenv calls may invalidate getenv's pointer.
    // nullopt keeps "was unset" apart from "was empty", so the destructor can restore either.
    saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    ::unsetenv(name);
  }
  for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
}

TMessagesLocale::~TMessagesLocale() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

TTempDir::TTempDir() {
  // mkdtemp replaces the six X in place, hence a writable string instead of a literal.
  std::string tmpl = (fs::temp_directory_path() / "norvane-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  // mkdtemp creates the folder with mode 0700, which would shut out the unprivileged user.
  chmod(path_.c_str(), 0755);
}

TTempDir::~TTempDir() {
  // Folders made read-only by a test must be opened again before removal.
  std::error_code ec;
  // Errors go to `ec`, since a destructor must not throw. The iterator enters a folder only when
  // it is advanced, so the chmod in the body comes in time to open it.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // chmod follows symbolic links, so a link to a folder is left out; its target may lie outside
    // the temporary folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ec);
}

std::vector<std::string> TTempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // The system lists a folder in no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

bool RunningAsRoot() { return geteuid() == 0; }

void GiveToUnprivileged(const std::string& path) {
  if (RunningAsRoot() && lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    throw std::runtime_error("chown failed for " + path);
  }
}

namespace {

// Forks; the child runs `body` (after `prepare`, which gives its own answer
// when it fails) and hands the result back through a pipe.
std::string ForkAndAnswer(const std::function<std::string()>& prepare, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    std::string result = prepare();
    if (result.empty()) {
      try {
        result = body();
      } catch (const std::exception& e) {
        // An exception cannot cross to the parent process, so it travels as text.
        result = std::string("exception: ") + e.what();
      }
    }
    // An empty answer is sent as "=" and "ok" as "=ok"; the parent strips the mark. Reading no
    // bytes at all therefore means that the child ended early.
    result.insert(0, 1, '=');  // an answer, even an empty one
    const char* p = result.data();
    std::size_t left = result.size();
    // write may accept only part of the bytes, so the rest is sent in further rounds.
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be flushed a second time.
    _exit(0);
  }
  // While the parent holds its own copy of the write end, read would never report the end of the
  // data.
  close(fds[1]);
  std::string result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading: a child with an answer larger than the pipe's buffer would block
  // in write and never exit.
  waitpid(pid, &status, 0);
  if (result.empty()) return "child ended without an answer";
  return result.substr(1);
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  return ForkAndAnswer(
      [] {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (RunningAsRoot() &&
            (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)) {
          return std::string("could not drop privileges");
        }
        return std::string(geteuid() == 0 ? "still root" : "");
      },
      body);
}

std::string RunInChild(const std::function<std::string()>& body) {
  return ForkAndAnswer([] { return std::string(); }, body);
}

TProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nothing else is handed on (test runners leave descriptors open): a
  // program run under a limit on open files gets exactly its three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extraEnv) {
      // The names are compared with their "=", so "LANG=C" replaces "LANG=ru_RU.UTF-8" but leaves
      // "LANGUAGE=en" alone.
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // Pointers are taken only after `env` is complete, because growing it could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid;
  // posix_spawn does not search PATH, so argv must not be empty and its first entry must be a
  // usable path. It returns the error number instead of setting errno.
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write ends closed, the pipes report their end once no process holds them for
  // writing.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);

  TProcessResult result;
  // Both pipes are watched together; draining one first could leave the child stuck on the other
  // when that is full.
  struct pollfd pfds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(pfds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; read then returns 0 and the branch below
      // retires it.
      if (pfds[i].fd < 0 || !(pfds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(pfds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(pfds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        pfds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as a shell does it: signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testutil
