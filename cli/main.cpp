// norvane-cli: stamps the transmitter power into ADIF logs from the command
// line, through the same run as the window's apply button.

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "applyrun.h"
#include "desktop_open.h"
#include "errors.h"
#include "versionrecord.h"
#ifdef NORVANE_NO_QT
#include "versiontext.h"
#else
#include "versionline.h"
#endif
#ifdef _WIN32
#include "console_windows.h"
#endif

namespace {

constexpr const char* kProgram = "norvane-cli";

// The window shows the count in a message box; here it goes to standard
// output, prefixed with the file's path when several files are given.
class TConsoleOwner : public norvane::IApplyOwner {
 public:
  explicit TConsoleOwner(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string Caption() const override { return "Norvane"; }
  void ShowMessage(const std::string& text, const std::string&) override {
    std::cout << prefix_ << text << std::endl;
  }
  void OpenDocument(const std::string& path) override {
    if (!norvane::OpenWithDesktop(path)) {
      std::cerr << kProgram << ": " << path << ": could not hand the file to the desktop to open"
                << std::endl;
    }
  }

 private:
  std::string prefix_;
};

void ReportError(const std::string& path, const std::string& text) {
  // The file texts already name their file; the others get it in front.
  if (text.find(path) != std::string::npos && !path.empty()) {
    std::cerr << kProgram << ": " << text << std::endl;
  } else {
    std::cerr << kProgram << ": " << path << ": " << text << std::endl;
  }
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The argument parser reads "--cw=" as "--cw" waiting for its value in the
// next argument. An empty value is allowed, so it is handed over on its own.
std::vector<std::string> SplitEmptyValues(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      args.insert(args.end(), argv + i, argv + argc);
      break;
    }
    if (arg == "--cw=" || arg == "--ssb=" || arg == "--digi=") {
      args.push_back(arg.substr(0, arg.size() - 1));
      args.emplace_back();
    } else {
      args.push_back(arg);
    }
  }
  // The parser takes its arguments last first.
  return {args.rbegin(), args.rend()};
}

int Run(int argc, char** argv) {
  CLI::App app{
      "Adds the transmitter power (the ADIF field TX_PWR, in watts) to every QSO record of\n"
      "ADIF log files (.adi) and rewrites each file in place: one value for CW records,\n"
      "one for SSB records, one for every other mode. A record is a line after the\n"
      "header end (<EOH> alone on its line) that ends with <EOR>; an existing TX_PWR\n"
      "field is replaced, or with --only-new the record is left alone. With\n"
      "--whole-records a record is every line from the previous record's end through\n"
      "its <EOR> line. The file's lines as loaded are saved to the same name with\n"
      ".bak first, unless --no-backup.\n"
      "Prints \"Всего обработано N записей.\" for each file stamped.",
      kProgram};
  app.set_help_flag("-h,--help", "Print this help and exit");
  // Handled before the files are required, like the help.
  app.set_version_flag("--version", std::string(),
                       "Print the version line (version, build and file date) and exit");

  norvane::TPowerValues values{"5", "10", "5", false};
  bool noBackup = false;
  bool openAfter = false;
  bool dryRun = false;
  std::vector<std::string> files;
  app.add_option("--cw", values.CW, "Power written into CW records, as given")
      ->capture_default_str()
      ->type_name("TEXT");
  app.add_option("--ssb", values.SSB, "Power written into SSB records, as given")
      ->capture_default_str()
      ->type_name("TEXT");
  app.add_option("--digi", values.DIGI, "Power written into records of every other mode, as given")
      ->capture_default_str()
      ->type_name("TEXT");
  app.add_flag("--only-new", values.OnlyNew, "Leave records that already carry TX_PWR alone");
  app.add_flag("--whole-records", values.WholeRecords,
               "A record is every line from the previous record's end through its <EOR> line");
  app.add_flag("--no-backup", noBackup, "Do not write the .bak copy");
  app.add_flag("--open", openAfter, "Open each file with the desktop after it is rewritten");
  app.add_flag("--dry-run", dryRun, "Read and stamp, print the count, write nothing (no backup either)");
  app.add_option("FILE", files, "ADIF log files to stamp")->required();
  app.footer(
      "Example:\n"
      "  norvane-cli --cw=5 --ssb=10 --digi=5 mylog.adi\n"
      "      puts <TX_PWR:1>5 into the CW records, <TX_PWR:2>10 into the SSB records\n"
      "      and <TX_PWR:1>5 into all others, after saving mylog.bak.\n"
      "\n"
      "Exit status: 0 every file stamped; 1 a file failed or had no header end\n"
      "(nothing was stamped in it); 2 bad usage.");

  try {
    auto args = SplitEmptyValues(argc, argv);
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    try {
#ifdef NORVANE_NO_QT
      std::cout << norvane::OwnVersionLineText() << std::endl;
#else
      std::cout << norvane::BuildVersionLine().toStdString() << std::endl;
#endif
      return 0;
    } catch (const norvane::TVersionReadError& e) {
      std::cerr << kProgram << ": " << e.what() << std::endl;
      return 1;
    }
  } catch (const CLI::ParseError& e) {
    std::cerr << kProgram << ": " << e.what() << "\nRun '" << kProgram << " --help' for more."
              << std::endl;
    return 2;
  }
  if (HasLineBreak(values.CW) || HasLineBreak(values.SSB) || HasLineBreak(values.DIGI)) {
    std::cerr << kProgram << ": a power value cannot hold a line break" << std::endl;
    return 2;
  }

  // Past a file-size limit, a write then fails and is reported instead of
  // ending the program.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const norvane::TRunOptions options{!noBackup, openAfter, !dryRun};
  int status = 0;
  for (const auto& path : files) {
    TConsoleOwner owner(files.size() > 1 ? path + ": " : std::string());
    try {
      const auto outcome = norvane::RunApply(path, values, options, owner);
      if (!outcome.HeaderSeen) {
        std::cerr << kProgram << ": " << path
                  << ": no header end (<EOH> alone on its line): nothing was stamped" << std::endl;
        status = 1;
      } else {
        if (!values.WholeRecords && outcome.SpreadRecords > 0) {
          std::cerr << kProgram << ": " << path << ": " << outcome.SpreadRecords
                    << " record(s) spread over several lines; only their <EOR> line was read."
                    << " --whole-records treats them as whole records" << std::endl;
        }
        if (outcome.LeftAlone > 0) {
          std::cerr << kProgram << ": " << path << ": " << outcome.LeftAlone
                    << " record(s) left as they were: a new field could have damaged them"
                    << " (a field's length runs past <EOR>"
                    << (values.WholeRecords ? ", an old TX_PWR field cannot be taken out whole,"
                                              " or the record is over 16 MiB)"
                                            : ", or an old TX_PWR field cannot be taken out whole)")
                    << std::endl;
        }
      }
    } catch (const norvane::TFileError& e) {
      ReportError(path, e.what());
      status = 1;
    } catch (const std::bad_alloc&) {
      ReportError(path, "out of memory");
      status = 1;
    }
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// Arguments come as UTF-16, so that any path reaches the run whole.
int wmain(int argc, wchar_t** argv) {
  const norvane::TUtf8Console console;
  std::vector<std::string> args = norvane::Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return Run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
