// The rewrite's promises proven against a power cut. A real run of
// norvane-cli is recorded under strace (each call that changes a file, a
// name or what is on disk, with the bytes it writes; the model follows the
// descriptors itself, files without a name among them), on each way a log is
// rewritten, with and without an earlier backup, in both ways of reading.
// A model file system then replays it: for a power cut after each call, it
// computes every state the disk may hold, builds each in the case's folder,
// checks the promises on it, and runs norvane-cli once more, which must
// finish or undo what the cut-short run left.
//
// The model: a file system that keeps only what was synced, and keeps the
// rest in order, as ext4 does in its default ordered mode.
// - A file's content and attributes (its writes, truncations, mode, owner,
//   extended attributes) are on disk up to its last fsync; of the changes
//   after it, any first few may be there (none, some, all), and each write
//   may be cut in the middle. (A disk may write a large file's blocks in
//   any order; what a run does never depends on which part of a
//   half-written file is there, only on its being neither version whole.)
//   Nothing else of ext4 is relied on: not the data it flushes at a rename
//   over a file (auto_da_alloc), not the journal commit an fsync of a file
//   makes.
// - A folder's entries (a file created, linked, renamed, exchanged or
//   removed, a folder made) are on disk up to the folder's last fsync; of
//   the changes after it, any first few may be there, in the order made
//   (ext4's journal commits them in order). Two models of the order: ext4's,
//   one order of all the folders' changes, of which a first part is kept;
//   and a stricter one, each folder's changes a first part of their own, as
//   if every folder were journaled apart. The stricter one allows every
//   state ext4 does and more (a folder made but not yet in its parent while
//   a file in it is); both must show no broken promise.
// - A file without a name on disk (never linked, or every name gone) is
//   gone after the cut; the file a name holds is the one the run gave it.
// A state is the names of the case's folder and the private folder with
// the file each holds; the states of all cuts are gathered, and each
// distinct one is checked once (CRASHMODEL_SHOW=1 prints each, with what
// the cut lost).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "testutil.h"
#include "walkfixture.h"

namespace {

using namespace walkfixture;

// --- the run recorded ---

// One call as strace wrote it: its name, its arguments as written, its result.
struct TCall {
  std::string name;
  std::vector<std::string> args;
  long long result = -1;
  std::string line;
};

// The arguments of a call, split at the commas outside strings and brackets.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string arg;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      arg += c;
      if (c == '\\' && i + 1 < text.size()) {
        arg += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(arg);
      arg.clear();
      continue;
    }
    if (c == ' ' && arg.empty()) continue;
    arg += c;
  }
  if (!arg.empty()) args.push_back(arg);
  return args;
}

// The bytes of a string argument strace wrote with -xx ("\x41\x42").
std::string Bytes(const std::string& arg) {
  std::string bytes;
  std::size_t i = arg.find('"');
  if (i == std::string::npos) return bytes;
  for (++i; i < arg.size() && arg[i] != '"'; ++i) {
    if (arg[i] != '\\') {
      bytes += arg[i];
      continue;
    }
    const char e = arg[++i];
    if (e == 'x') {
      bytes += static_cast<char>(std::stoi(arg.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
    }
  }
  return bytes;
}

long long Number(const std::string& arg) {
  std::string digits = arg;
  if (!digits.empty() && digits.front() == '[') digits = digits.substr(1);
  return std::stoll(digits, nullptr, 0);
}

// A mode as strace writes it: 0640, or S_ISGID|0640.
unsigned Mode(const std::string& arg) {
  unsigned mode = 0;
  std::stringstream in(arg);
  for (std::string part; std::getline(in, part, '|');) {
    if (part == "S_ISUID") mode |= 04000;
    else if (part == "S_ISGID") mode |= 02000;
    else if (part == "S_ISVTX") mode |= 01000;
    else mode |= static_cast<unsigned>(std::stoul(part, nullptr, 8));
  }
  return mode;
}

// The calls of a trace written with -f -o (each line begins with the
// process's id), a call split by another thread's joined again.
std::vector<TCall> ReadTrace(const std::string& path) {
  std::vector<TCall> calls;
  std::map<std::string, std::string> unfinished;  // by process id
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    if (const auto at = line.find(" <unfinished ...>"); at != std::string::npos) {
      unfinished[pid] = line.substr(0, at);
      continue;
    }
    if (const auto at = line.find("<... "); at != std::string::npos) {
      const auto resumed = line.find("resumed>", at);
      if (resumed == std::string::npos) continue;
      line = unfinished[pid] + line.substr(resumed + 8);
      unfinished.erase(pid);
    }
    // PID NAME(ARGUMENTS) = RESULT ...; signals and exits are no calls.
    std::size_t i = line.find_first_not_of(' ', space);
    const std::size_t open = line.find('(', i);
    if (i == std::string::npos || open == std::string::npos) continue;
    TCall c;
    c.name = line.substr(i, open - i);
    if (c.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    int depth = 1;
    bool quoted = false;
    for (i = open + 1; i < line.size() && depth > 0; ++i) {
      const char ch = line[i];
      if (quoted) {
        if (ch == '\\') ++i;
        else if (ch == '"') quoted = false;
      } else if (ch == '"') {
        quoted = true;
      } else if (ch == '(') {
        ++depth;
      } else if (ch == ')') {
        --depth;
      }
    }
    const std::size_t equals = line.find("= ", i);
    if (depth != 0 || equals == std::string::npos) continue;
    c.args = SplitArguments(line.substr(open + 1, i - open - 2));
    try {
      c.result = std::stoll(line.substr(equals + 2), nullptr, 0);
    } catch (const std::exception&) {
      continue;  // "= ?"
    }
    // For a report: the call with its strings readable.
    c.line = c.name + "(";
    for (std::size_t k = 0; k < c.args.size(); ++k) {
      std::string arg = c.args[k];
      if (!arg.empty() && arg.front() == '"') {
        std::string text = Bytes(arg);
        for (char& ch : text) ch = std::isprint(static_cast<unsigned char>(ch)) ? ch : '.';
        arg = "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
      }
      c.line += (k ? ", " : "") + arg;
    }
    c.line += ") = " + std::to_string(c.result);
    calls.push_back(std::move(c));
  }
  return calls;
}

// --- the model ---

// A file or folder, as it stands on disk.
struct TNode {
  bool folder = false;
  std::string data;
  unsigned mode = 0;
  long long uid = 0, gid = 0;
  std::map<std::string, std::string> xattrs;
  std::string identity;  // "DEV-INO" of a file that stood before the run
};

// A change the run made, in the order made.
struct TChange {
  enum TKind { Name, Content, SyncFile, SyncFolder } kind = Name;
  // Name: link `a` to `node`, unlink `a`, rename `a` to `b`, exchange `a` and `b`.
  enum TNameOp { Link, Unlink, Rename, Exchange } op = Link;
  std::string a, b;
  std::string folder;  // the folder whose entries change, or the folder synced
  // Content and SyncFile: the file changed or synced.
  int node = -1;
  enum TContentOp { Write, Truncate, SetMode, SetOwner, SetXattr, RemoveXattr } contentOp = Write;
  long long at = 0, uid = -1, gid = -1;
  std::string bytes;
  std::string call;  // the system call it comes from
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A path made plain: no ".", no "//", no trailing "/".
std::string Plain(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string plain;
  for (const auto& part : parts) plain += "/" + part;
  return plain.empty() ? "/" : plain;
}

void ApplyName(std::map<std::string, int>& names, const TChange& c) {
  switch (c.op) {
    case TChange::Link:
      names[c.a] = c.node;
      break;
    case TChange::Unlink:
      names.erase(c.a);
      break;
    case TChange::Rename:
      if (names.count(c.a)) {
        const int node = names[c.a];
        names.erase(c.a);
        names[c.b] = node;
      }
      break;
    case TChange::Exchange:
      std::swap(names[c.a], names[c.b]);
      break;
  }
}

void ApplyContent(TNode& n, const TChange& c) {
  switch (c.contentOp) {
    case TChange::Write:
      if (n.data.size() < static_cast<std::size_t>(c.at) + c.bytes.size()) n.data.resize(static_cast<std::size_t>(c.at) + c.bytes.size(), '\0');
      n.data.replace(static_cast<std::size_t>(c.at), c.bytes.size(), c.bytes);
      break;
    case TChange::Truncate:
      n.data.resize(static_cast<std::size_t>(c.at), '\0');
      break;
    case TChange::SetMode:
      n.mode = static_cast<unsigned>(c.at);
      break;
    case TChange::SetOwner:
      if (c.uid != -1) n.uid = c.uid;
      if (c.gid != -1) n.gid = c.gid;
      break;
    case TChange::SetXattr:
      n.xattrs[c.a] = c.bytes;
      break;
    case TChange::RemoveXattr:
      n.xattrs.erase(c.a);
      break;
  }
}

// The run as changes to the files under `root`, from its calls; what the
// model cannot follow goes to `unknown`.
struct TRecording {
  std::string root;
  std::vector<TNode> nodes;  // as each was made (or stood before the run)
  std::map<std::string, int> names;  // before the run
  std::vector<TChange> changes;
  std::string unknown;
};

TRecording Replay(const std::string& root, const std::vector<TCall>& calls, std::vector<TNode> nodes,
                  std::map<std::string, int> names, long long runUid, long long runGid, unsigned umaskBits) {
  TRecording rec;
  rec.root = root;
  rec.nodes = nodes;
  rec.names = names;
  // The live state, to know what each descriptor and name holds.
  struct TOpen {
    int node = -1;
    std::string path;
    std::shared_ptr<long long> offset = std::make_shared<long long>(0);
    bool append = false;
  };
  std::map<long long, TOpen> fds;
  const auto inside = [&](const std::string& p) { return p == root || p.rfind(root + "/", 0) == 0; };
  const auto resolve = [&](const std::string& dirfd, const std::string& path) {
    if (!path.empty() && path[0] == '/') return Plain(path);
    std::string base = std::filesystem::current_path().string();
    if (dirfd != "AT_FDCWD") base = fds[Number(dirfd)].path;
    return Plain(base + "/" + path);
  };
  const auto nodeAt = [&](const std::string& path) {
    // A descriptor's file by its /proc name.
    static const std::regex proc("^/proc/self/fd/(\\d+)$");
    std::smatch m;
    if (std::regex_match(path, m, proc)) return fds.count(std::stoll(m[1])) ? fds[std::stoll(m[1])].node : -1;
    return names.count(path) ? names[path] : -1;
  };
  const auto add = [&](TChange c, const TCall& call) {
    c.call = call.line;
    if (c.kind == TChange::Name) ApplyName(names, c);
    if (c.kind == TChange::Content) ApplyContent(nodes[c.node], c);
    rec.changes.push_back(std::move(c));
  };
  const auto newNode = [&](bool folder, unsigned mode) {
    TNode n;
    n.folder = folder;
    n.mode = mode & ~umaskBits;
    n.uid = runUid;
    n.gid = runGid;
    nodes.push_back(n);
    rec.nodes.push_back(n);
    return static_cast<int>(nodes.size()) - 1;
  };
  const auto write = [&](int node, long long at, const std::string& bytes, const TCall& call) {
    // In two halves: a write may be cut in the middle.
    const std::size_t half = bytes.size() / 2;
    for (const auto& [from, length] : {std::pair{std::size_t{0}, half}, std::pair{half, bytes.size() - half}}) {
      if (length == 0) continue;
      TChange c;
      c.kind = TChange::Content;
      c.node = node;
      c.contentOp = TChange::Write;
      c.at = at + static_cast<long long>(from);
      c.bytes = bytes.substr(from, length);
      add(c, call);
    }
  };
  const auto nameChange = [&](TChange::TNameOp op, const std::string& a, const std::string& b, int node,
                              const TCall& call) {
    if (!inside(a) && !inside(b)) return;
    TChange c;
      c.kind = TChange::Name;
    c.op = op;
    c.a = a;
    c.b = b;
    c.node = node;
    c.folder = FolderOf(a);
    if (!b.empty() && FolderOf(b) != c.folder) rec.unknown += "a change of two folders at once: " + call.line + "\n";
    add(c, call);
  };
  for (const TCall& call : calls) {
    if (call.result < 0) continue;  // a call that failed changed nothing
    const auto& a = call.args;
    const auto fdOf = [&](std::size_t i) -> TOpen* {
      const long long fd = Number(a.at(i));
      return fds.count(fd) ? &fds[fd] : nullptr;
    };
    if (call.name == "openat" || call.name == "open") {
      const bool at = call.name == "openat";
      const std::string path = resolve(at ? a[0] : "AT_FDCWD", Bytes(a[at ? 1 : 0]));
      const std::string& flags = a[at ? 2 : 1];
      TOpen open;
      open.path = path;
      open.append = flags.find("O_APPEND") != std::string::npos;
      if (flags.find("O_TMPFILE") != std::string::npos) {
        if (inside(path)) open.node = newNode(false, Mode(a[at ? 3 : 2]));
      } else {
        open.node = nodeAt(path);
        if (open.node < 0 && inside(path) && flags.find("O_CREAT") != std::string::npos) {
          const int node = newNode(false, Mode(a[at ? 3 : 2]));
          nameChange(TChange::Link, path, "", node, call);
          open.node = node;
        }
        if (open.node >= 0 && flags.find("O_TRUNC") != std::string::npos) {
          TChange c;
      c.kind = TChange::Content;
          c.node = open.node;
          c.contentOp = TChange::Truncate;
          add(c, call);
        }
      }
      fds[call.result] = open;
    } else if (call.name == "close") {
      fds.erase(Number(a[0]));
    } else if (call.name == "dup" || call.name == "dup2" || call.name == "dup3" ||
               (call.name == "fcntl" && a[1].rfind("F_DUPFD", 0) == 0)) {
      if (TOpen* open = fdOf(0)) fds[call.result] = *open;
    } else if (call.name == "write" || call.name == "pwrite64") {
      TOpen* open = fdOf(0);
      if (!open || open->node < 0) continue;
      const std::string bytes = Bytes(a[1]).substr(0, static_cast<std::size_t>(call.result));
      long long at = call.name == "pwrite64" ? Number(a[3]) : *open->offset;
      if (call.name == "write" && open->append) at = static_cast<long long>(nodes[open->node].data.size());
      write(open->node, at, bytes, call);
      if (call.name == "write") *open->offset = at + call.result;
    } else if (call.name == "copy_file_range") {
      TOpen* from = fdOf(0);
      TOpen* to = fdOf(2);
      if (!to || to->node < 0) continue;
      if (!from || from->node < 0) {
        rec.unknown += "a copy from a file the model does not know: " + call.line + "\n";
        continue;
      }
      const long long inAt = a[1] == "NULL" ? *from->offset : Number(a[1]);
      const long long outAt = a[3] == "NULL" ? *to->offset : Number(a[3]);
      if (a[1] == "NULL") *from->offset += call.result;
      if (a[3] == "NULL") *to->offset += call.result;
      write(to->node, outAt, nodes[from->node].data.substr(inAt, call.result), call);
    } else if (call.name == "ftruncate" || call.name == "fchmod" || call.name == "fchown" ||
               call.name == "fsetxattr" || call.name == "fremovexattr") {
      TOpen* open = fdOf(0);
      if (!open || open->node < 0) continue;
      TChange c;
      c.kind = TChange::Content;
      c.node = open->node;
      if (call.name == "ftruncate") {
        c.contentOp = TChange::Truncate;
        c.at = Number(a[1]);
      } else if (call.name == "fchmod") {
        c.contentOp = TChange::SetMode;
        c.at = Mode(a[1]);
      } else if (call.name == "fchown") {
        c.contentOp = TChange::SetOwner;
        c.uid = Number(a[1]);
        c.gid = Number(a[2]);
      } else {
        c.contentOp = call.name == "fsetxattr" ? TChange::SetXattr : TChange::RemoveXattr;
        c.a = Bytes(a[1]);
        if (call.name == "fsetxattr") c.bytes = Bytes(a[2]).substr(0, Number(a[3]));
      }
      add(c, call);
    } else if (call.name == "fallocate") {
      TOpen* open = fdOf(0);
      if (open && open->node >= 0 && a[1].find("KEEP_SIZE") == std::string::npos) {
        rec.unknown += "an fallocate that changes the size: " + call.line + "\n";
      }
    } else if (call.name == "fsync" || call.name == "fdatasync") {
      TOpen* open = fdOf(0);
      if (!open || open->node < 0) continue;
      TChange c;
      c.kind = nodes[open->node].folder ? TChange::SyncFolder : TChange::SyncFile;
      c.node = open->node;
      c.folder = open->path;
      add(c, call);
    } else if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2") {
      const bool at = call.name != "rename";
      const std::string from = resolve(at ? a[0] : "AT_FDCWD", Bytes(a[at ? 1 : 0]));
      const std::string to = resolve(at ? a[2] : "AT_FDCWD", Bytes(a[at ? 3 : 1]));
      const bool exchange = call.name == "renameat2" && a[4].find("RENAME_EXCHANGE") != std::string::npos;
      nameChange(exchange ? TChange::Exchange : TChange::Rename, from, to, -1, call);
    } else if (call.name == "link" || call.name == "linkat") {
      const bool at = call.name == "linkat";
      const std::string from = resolve(at ? a[0] : "AT_FDCWD", Bytes(a[at ? 1 : 0]));
      const std::string to = resolve(at ? a[2] : "AT_FDCWD", Bytes(a[at ? 3 : 1]));
      const int node = nodeAt(from);
      if (inside(to) && node < 0) rec.unknown += "a link to a file the model does not know: " + call.line + "\n";
      if (node >= 0) nameChange(TChange::Link, to, "", node, call);
    } else if (call.name == "unlink" || call.name == "unlinkat" || call.name == "rmdir") {
      const bool at = call.name == "unlinkat";
      nameChange(TChange::Unlink, resolve(at ? a[0] : "AT_FDCWD", Bytes(a[at ? 1 : 0])), "", -1, call);
    } else if (call.name == "mkdir" || call.name == "mkdirat") {
      const bool at = call.name == "mkdirat";
      const std::string path = resolve(at ? a[0] : "AT_FDCWD", Bytes(a[at ? 1 : 0]));
      if (inside(path)) nameChange(TChange::Link, path, "", newNode(true, Mode(a[at ? 2 : 1])), call);
    } else {
      // Anything else that would change a file under the case's folder.
      for (const auto& arg : a) {
        if (!arg.empty() && arg.front() == '"' && inside(resolve("AT_FDCWD", Bytes(arg)))) {
          rec.unknown += "a call the model does not know: " + call.line + "\n";
        }
      }
    }
  }
  return rec;
}

// How the folders' changes are kept in order (see the opening comment).
enum class TOrder { OneJournal, EachFolderApart };

// One state the disk may hold after a cut.
struct TDiskState {
  std::map<std::string, int> names;
  std::map<int, TNode> nodes;  // those with a name
  std::string how;             // the cut, for the report
};

// Every state the disk may hold after a cut after the first `cut` changes.
// Returns false when there are too many to try.
bool StatesAfter(const TRecording& rec, std::size_t cut, TOrder order, std::vector<TDiskState>& states) {
  // The groups whose changes are kept as a first part: the folders (or
  // all folders as one), and each file's content.
  struct TGroup {
    std::vector<std::size_t> changes;
    std::size_t least = 0;  // those that must be there
  };
  std::map<std::string, TGroup> groups;
  for (std::size_t i = 0; i < cut; ++i) {
    const TChange& c = rec.changes[i];
    const std::string folderGroup = order == TOrder::OneJournal ? std::string("names") : "names " + c.folder;
    if (c.kind == TChange::Name) groups[folderGroup].changes.push_back(i);
    if (c.kind == TChange::Content) groups["file " + std::to_string(c.node)].changes.push_back(i);
    if (c.kind == TChange::SyncFile) {
      TGroup& g = groups["file " + std::to_string(c.node)];
      g.least = g.changes.size();
    }
    if (c.kind == TChange::SyncFolder) {
      TGroup& g = groups[folderGroup];
      // Everything of this folder made before the sync, and in one journal
      // everything before that.
      for (std::size_t k = g.changes.size(); k-- > g.least;) {
        if (rec.changes[g.changes[k]].folder == c.folder) {
          g.least = k + 1;
          break;
        }
      }
    }
  }
  std::vector<TGroup*> open;
  std::size_t count = 1;
  for (auto& [key, g] : groups) {
    if (g.changes.size() == g.least) continue;
    open.push_back(&g);
    count *= g.changes.size() - g.least + 1;
    if (count > 20000) return false;
  }
  std::vector<std::size_t> kept(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) kept[i] = open[i]->least;
  for (std::size_t n = 0; n < count; ++n) {
    std::set<std::size_t> lost;
    for (std::size_t i = 0; i < open.size(); ++i) {
      for (std::size_t k = kept[i]; k < open[i]->changes.size(); ++k) lost.insert(open[i]->changes[k]);
    }
    TDiskState s;
    s.names = rec.names;
    std::map<int, TNode> all;
    for (std::size_t i = 0; i < rec.nodes.size(); ++i) all[static_cast<int>(i)] = rec.nodes[i];
    std::ostringstream how;
    how << "cut after " << rec.changes[cut - 1].call;
    for (std::size_t i = 0; i < cut; ++i) {
      const TChange& c = rec.changes[i];
      if (lost.count(i)) {
        how << "\n  lost: " << (c.kind == TChange::Name ? "name " + c.a + (c.b.empty() ? "" : " -> " + c.b)
                                                         : "content of file " + std::to_string(c.node))
            << " (" << c.call << ")";
        continue;
      }
      if (c.kind == TChange::Name) ApplyName(s.names, c);
      if (c.kind == TChange::Content) ApplyContent(all[c.node], c);
    }
    // A name in a folder that is not on disk is not either.
    for (auto it = s.names.begin(); it != s.names.end();) {
      const bool reached = it->first == rec.root || s.names.count(FolderOf(it->first));
      it = reached ? std::next(it) : s.names.erase(it);
    }
    for (const auto& [name, node] : s.names) s.nodes[node] = all[node];
    s.how = how.str();
    states.push_back(std::move(s));
    // The next combination.
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (++kept[i] <= open[i]->changes.size()) break;
      kept[i] = open[i]->least;
    }
  }
  return true;
}

// A state's names and what each holds, the same for the same state.
std::string Key(const TDiskState& s) {
  std::ostringstream key;
  std::map<int, int> order;
  for (const auto& [name, node] : s.names) {
    const auto [it, added] = order.emplace(node, static_cast<int>(order.size()));
    const TNode& n = s.nodes.at(node);
    key << name << '=' << it->second << (n.folder ? "/" : "") << ':' << std::oct << n.mode << std::dec << ':'
        << n.uid << ':' << n.gid << ':' << n.identity << ':' << n.data.size() << ':' << n.data;
    for (const auto& [x, v] : n.xattrs) key << ':' << x << '=' << v;
    key << '\n';
  }
  return key.str();
}

// --- a state checked, built and run on ---

std::string What(const std::string& data, const std::string& newLog) {
  if (data == kLog) return "the old log";
  if (data == newLog) return "the new log";
  if (data == kEarlier) return "the earlier backup";
  if (data.empty()) return "nothing";
  return std::to_string(data.size()) + " bytes of something else";
}

std::string Describe(const TDiskState& s, const std::string& root, const std::string& newLog) {
  std::ostringstream out;
  for (const auto& [name, node] : s.names) {
    if (name == root || s.nodes.at(node).folder) continue;
    out << "  " << name.substr(root.size() + 1) << " (file " << node << "): " << What(s.nodes.at(node).data, newLog)
        << "\n";
  }
  return out.str();
}

// The inode of a file's identity ("DEV-INO").
std::string InodeOf(const std::string& identity) { return identity.substr(identity.find('-') + 1); }

// A name in the private folder made of the file's inode and a hash of its
// path (PREFIX-INO-HASH), the way a run names a copy it writes over that
// file.
const std::regex kNamedByInode(R"(^(\.norvane-(complete|backup)-)(\d+)(-[0-9a-f]{16})$)");

// Whether the private folder's name `base` says `prefix` and the file of
// `node`: by its inode and a hash of its path, or the earlier way, by its
// device and inode.
bool NamedAfter(const std::string& base, const std::string& prefix, const TNode* node) {
  if (!node || node->identity.empty()) return false;
  if (base == prefix + node->identity) return true;
  std::smatch m;
  return std::regex_match(base, m, kNamedByInode) && m[1] == prefix && m[3] == InodeOf(node->identity);
}

// The promises, on the state the disk holds after the cut, before any run.
std::string Broken(const TDiskState& s, const TFixture& f, const std::string& newLog, const TNode& logBefore) {
  std::ostringstream out;
  const std::string root = f.dir.Path();
  const auto at = [&](const std::string& path) -> const TNode* {
    const auto it = s.names.find(path);
    return it == s.names.end() ? nullptr : &s.nodes.at(it->second);
  };
  // The private folder's names that say `prefix` and the file of `node`
  // and hold `data`.
  const auto copyIn = [&](const std::string& prefix, const TNode* node, const std::string& data) {
    for (const auto& [name, n] : s.names) {
      const std::string in = name.substr(0, name.rfind('/'));
      if (FolderOf(in) == f.cache && NamedAfter(name.substr(name.rfind('/') + 1), prefix, node) &&
          s.nodes.at(n).data == data) {
        return true;
      }
    }
    return false;
  };
  const TNode* log = at(f.log);
  if (!log || log->folder) return "the log's name holds nothing";
  const bool whole = log->data == kLog || log->data == newLog;
  if (!whole && !copyIn(".norvane-complete-", log, newLog)) {
    out << "the log holds " << What(log->data, newLog) << ", and no complete copy names it; ";
  }
  if (whole) {
    if ((log->mode & 07777) != (logBefore.mode & 07777)) out << "the log's mode is " << std::oct << log->mode << "; ";
    if (logBefore.xattrs != log->xattrs) out << "the log's extended attributes changed; ";
    if (log->uid != logBefore.uid || log->gid != logBefore.gid) out << "the log's owner changed; ";
  }
  if (f.c.path == TPath::InPlace && (!s.names.count(f.other) || s.names.at(f.other) != s.names.at(f.log))) {
    out << "the log's other name lost; ";
  }
  const TNode* bak = at(f.bak);
  if (bak) {
    if (bak->folder || s.names.at(f.bak) == s.names.at(f.log)) out << "the backup is not a file of its own; ";
    const bool fine = bak->data == kLog || (f.c.earlierBackup && bak->data == kEarlier);
    if (bak->data == kLog && (bak->mode & 0777 & ~logBefore.mode) != 0) {
      out << "the backup is open to more than the log was (" << std::oct << bak->mode << std::dec << "); ";
    }
    // A backup written over in place (its folder takes no new file) is
    // finished by the next run from its copy in the private folder.
    if (!fine && !copyIn(".norvane-backup-", bak, kLog) && !copyIn(".norvane-complete-", bak, kLog)) {
      out << "the backup holds " << What(bak->data, newLog) << "; ";
    }
  } else if (f.c.earlierBackup) {
    out << "the earlier backup is gone; ";
  }
  // The old log stands where the next run makes it the backup, if not at
  // the log's or the backup's name.
  bool oldLogKept = false;
  static const std::regex staged(R"((^|/)(log\.bak)?\.norvane-backup-[^/]*$)");
  static const std::regex known(R"(^(log\.adi|other\.adi|log\.bak|log\.bak\.undo|\.norvane-new-[^/]+|)"
                                R"(log\.bak\.norvane-backup-[^/]+|cache|cache/norvane(-\d+)?|)"
                                R"(cache/norvane(-\d+)?/\.norvane-(new|complete|backup)-[^/]+)$)");
  for (const auto& [name, node] : s.names) {
    if (name == root) continue;
    const std::string relative = name.substr(root.size() + 1);
    if (!std::regex_match(relative, known)) out << "a name no run knows: " << relative << "; ";
    // A copy named after a file says which path it is for, whenever it is
    // there (where the file system keeps attributes).
    if (f.attributed && std::regex_match(relative.substr(relative.rfind('/') + 1), kNamedByInode) &&
        !s.nodes.at(node).xattrs.count("user.norvane.log")) {
      out << "the copy " << relative << " without its record; ";
    }
    // (In the private folder, the backup's copy is named after the
    // backup's file while it is written over it.)
    if (s.nodes.at(node).data == kLog && (name == f.log || name == f.bak || std::regex_search(relative, staged) ||
                                          NamedAfter(name.substr(name.rfind('/') + 1), ".norvane-complete-", bak))) {
      oldLogKept = true;
    }
  }
  if (!oldLogKept) out << "the old log is nowhere a run finds it; ";
  return out.str();
}

// Builds the state in the case's folder: every file with its names, data,
// mode, owner and attributes. A name made of a file's identity (the complete
// copy's, the staged backup's: its inode and a hash of its path, or the
// earlier way its device and inode) is given the identity of the file built
// for it; `renumbered`, with another device number, as after a restart that
// numbered the disks anew.
void Build(const TDiskState& s, TFixture& f, bool renumbered) {
  const std::string root = f.dir.Path();
  chmod(root.c_str(), 0755);
  for (const auto& entry : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(entry);
  const bool root_ = testutil::RunningAsRoot();
  std::map<std::string, std::string> identities;  // as recorded -> as built
  std::map<int, std::string> scratch;
  for (const auto& [name, node] : s.names) {
    const TNode& n = s.nodes.at(node);
    if (name == root || n.folder || scratch.count(node)) continue;
    const std::string path = root + "/.crashmodel-" + std::to_string(node);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, n.data.data(), n.data.size()), static_cast<ssize_t>(n.data.size()));
    for (const auto& [x, v] : n.xattrs) (void)fsetxattr(fd, x.c_str(), v.data(), v.size(), 0);
    if (root_) {
      ASSERT_EQ(fchown(fd, static_cast<uid_t>(n.uid), static_cast<gid_t>(n.gid)), 0);
    }
    ASSERT_EQ(fchmod(fd, n.mode & 07777), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    if (!n.identity.empty()) {
      identities[n.identity] = std::to_string(st.st_dev + (renumbered ? 1 : 0)) + "-" + std::to_string(st.st_ino);
    }
    scratch[node] = path;
  }
  for (const auto& [name, node] : s.names) {  // in order: a folder before what is in it
    const TNode& n = s.nodes.at(node);
    if (name == root) continue;
    if (n.folder) {
      ASSERT_EQ(mkdir(name.c_str(), n.mode & 07777), 0) << name;
      if (root_) {
        ASSERT_EQ(chown(name.c_str(), static_cast<uid_t>(n.uid), static_cast<gid_t>(n.gid)), 0);
      }
      chmod(name.c_str(), n.mode & 07777);
      continue;
    }
    std::string built = name;
    const std::string base = name.substr(name.rfind('/') + 1);
    if (std::smatch m; std::regex_match(base, m, kNamedByInode)) {
      // The inode the file has now (the hash of its path stays).
      for (const auto& [was, now] : identities) {
        if (InodeOf(was) == m[3]) {
          built = FolderOf(name) + "/" + m[1].str() + InodeOf(now) + m[4].str();
          break;
        }
      }
      ASSERT_EQ(link(scratch[node].c_str(), built.c_str()), 0) << built;
      continue;
    }
    for (const auto& [was, now] : identities) {
      // (Once: the number a file had may be another's now.)
      if (built.ends_with("-" + was)) {
        built.replace(built.size() - was.size(), was.size(), now);
        break;
      }
    }
    ASSERT_EQ(link(scratch[node].c_str(), built.c_str()), 0) << built;
  }
  for (const auto& [node, path] : scratch) unlink(path.c_str());
  if (f.c.path == TPath::ClosedFolder && !root_) chmod(root.c_str(), 0555);
}

// The files under `root` as they stand: the model's first state.
void ReadFiles(const std::string& root, std::vector<TNode>& nodes, std::map<std::string, int>& names) {
  std::map<ino_t, int> byInode;
  std::vector<std::string> paths = {root};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) paths.push_back(entry.path());
  for (const auto& path : paths) {
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    if (!byInode.count(st.st_ino)) {
      TNode n;
      n.folder = S_ISDIR(st.st_mode);
      n.mode = st.st_mode & 07777;
      n.uid = st.st_uid;
      n.gid = st.st_gid;
      if (!n.folder) {
        n.data = ReadFile(path);
        n.identity = std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
        char list[1024];
        const ssize_t size = llistxattr(path.c_str(), list, sizeof list);
        for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(std::strlen(list + i)) + 1) {
          char value[256];
          const ssize_t got = lgetxattr(path.c_str(), list + i, value, sizeof value);
          if (got >= 0) n.xattrs[list + i] = std::string(value, static_cast<std::size_t>(got));
        }
      }
      byInode[st.st_ino] = static_cast<int>(nodes.size());
      nodes.push_back(n);
    }
    names[path] = byInode[st.st_ino];
  }
}

struct TCrashCase {
  TWalkCase walk;
  TOrder order;
  bool renumbered = false;  // the disks numbered anew by the restart
  bool noCacheFolder = false;  // the run makes the private folder's parent too
};

void PrintTo(const TCrashCase& c, std::ostream* os) {
  *os << c.walk.name << (c.order == TOrder::OneJournal ? ", one journal" : ", each folder apart")
      << (c.renumbered ? ", the disks numbered anew" : "") << (c.noCacheFolder ? ", no cache folder yet" : "");
}

class CrashModel : public testing::TestWithParam<TCrashCase> {};

TEST_P(CrashModel, EveryStateAfterAPowerCut) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to record the run with";
  const TCrashCase& c = GetParam();
  TFixture f(c.walk);
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  ASSERT_NE(newLog, kLog);

  // The run recorded, on the files as they stand before it.
  f.Reset();
  if (c.noCacheFolder) std::filesystem::remove_all(f.cache);
  std::vector<TNode> nodes;
  std::map<std::string, int> names;
  ReadFiles(f.dir.Path(), nodes, names);
  const TNode logBefore = nodes[names.at(f.log)];
  const std::string trace = f.dir.Path() + ".trace";
  std::vector<std::string> recorder = {"/usr/bin/strace", "-f", "-qq", "-xx", "-s", "1000000", "-o", trace, "-e",
                          "trace=openat,open,creat,close,dup,dup2,dup3,fcntl,write,pwrite64,writev,pwritev,pwritev2,"
                          "copy_file_range,sendfile,splice,ftruncate,truncate,fallocate,fchmod,fchmodat,chmod,fchown,"
                          "fchownat,chown,lchown,fsetxattr,setxattr,lsetxattr,fremovexattr,removexattr,fsync,fdatasync,"
                          "sync,syncfs,sync_file_range,rename,renameat,renameat2,link,linkat,symlink,symlinkat,"
                          "unlink,unlinkat,rmdir,mkdir,mkdirat,mknod,mknodat"};
  // The leak checker cannot work under strace.
  if (testutil::kSanitized) recorder.insert(recorder.end(), {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"});
  const auto run = f.Run(recorder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(ReadFile(f.log), newLog);
  const auto calls = ReadTrace(trace);
  std::filesystem::remove(trace);
  const bool asRoot = testutil::RunningAsRoot() && c.walk.path == TPath::ClosedFolder;
  const mode_t mask = umask(0);
  umask(mask);
  const TRecording rec = Replay(f.dir.Path(), calls, nodes, names, asRoot ? testutil::kUnprivilegedId : getuid(),
                                asRoot ? testutil::kUnprivilegedId : getgid(), mask);
  ASSERT_EQ(rec.unknown, "");
  ASSERT_GT(rec.changes.size(), 5u) << "the run's changes were not recorded";

  // Every state of every cut, each distinct one once.
  std::vector<TDiskState> states;
  std::set<std::string> seen;
  for (std::size_t cut = 1; cut <= rec.changes.size(); ++cut) {
    std::vector<TDiskState> after;
    ASSERT_TRUE(StatesAfter(rec, cut, c.order, after)) << "too many states after " << rec.changes[cut - 1].call;
    for (auto& s : after) {
      if (seen.insert(Key(s)).second) states.push_back(std::move(s));
    }
  }
  ASSERT_GT(states.size(), 3u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int violations = 0;
  for (const TDiskState& s : states) {
    std::string broken = Broken(s, f, newLog, logBefore);
    if (std::getenv("CRASHMODEL_SHOW")) std::cout << s.how << "\n" << Describe(s, f.dir.Path(), newLog) << "----\n";
    Build(s, f, c.renumbered);
    if (HasFatalFailure()) return;
    broken += AfterACleanRun(f, newLog);
    if (!broken.empty() && ++violations <= (std::getenv("CRASHMODEL_SHOW") ? 1000 : 3)) {
      ADD_FAILURE() << broken << "\n" << s.how << "\nthe disk held:\n" << Describe(s, f.dir.Path(), newLog);
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the model is too slow";
  }
  EXPECT_EQ(violations, 0) << "of " << states.size() << " states";
  std::cout << "[ states   ] " << states.size() << " states after " << rec.changes.size() << " changes\n";
  RecordProperty("states", static_cast<int>(states.size()));
}

std::string CaseName(const testing::TestParamInfo<TCrashCase>& info) {
  return std::string(info.param.walk.name) + (info.param.order == TOrder::OneJournal ? "_OneJournal" : "_EachFolderApart") +
         (info.param.noCacheFolder ? "_NoCacheFolderYet" : "");
}

std::vector<TCrashCase> CrashCases() {
  std::vector<TCrashCase> cases;
  for (const TWalkCase& walk : kCases) {
    for (const TOrder order : {TOrder::OneJournal, TOrder::EachFolderApart}) {
      cases.push_back({walk, order});
      // Two folders made, each synced into its parent, before the copy in
      // them is relied on.
      if (walk.path == TPath::InPlace && walk.earlierBackup && !walk.adifRecords) {
        cases.push_back({walk, order, false, true});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, CrashModel, testing::ValuesIn(CrashCases()), CaseName);

// The ways that name a file in the private folder after the log's or the
// backup's file (the complete copy, the backup's copy waiting to be written
// over it in place), with the device numbered anew by the restart: the
// names are made of the inode and a hash of the path, which stay, and the
// next run finds each as before.
std::vector<TCrashCase> RenumberedCases() {
  std::vector<TCrashCase> cases;
  for (const TWalkCase& walk : kCases) {
    if (walk.path == TPath::InPlace || walk.path == TPath::ClosedFolder) cases.push_back({walk, TOrder::OneJournal, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DisksRenumbered, CrashModel, testing::ValuesIn(RenumberedCases()), CaseName);

}  // namespace
