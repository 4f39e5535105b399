// norvane-cli: stamps the transmitter power into ADIF logs from the command
// line, through the same run as the window's apply button. It speaks
// English; its count line is the window's, in the system's language.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "applyrun.h"
#include "desktop_open.h"
#include "errors.h"
#include "fileclaims.h"
#include "formtable.h"
#include "powernumber.h"
#include "runnotes.h"
#include "texts.h"
#include "versionrecord.h"
#include "versiontext.h"
#ifdef _WIN32
#include "console_windows.h"
#endif

namespace {

constexpr const char* kProgram = "norvane-cli";

// A file name as the messages show it: as it is, or, when it holds control
// characters (a line break would split the message), in single quotes with
// those characters written as escapes.
std::string Shown(const std::string& path) {
  bool plain = true;
  for (unsigned char c : path) plain = plain && c >= 0x20 && c != 0x7f;
  if (plain) return path;
  std::string out = "'";
  for (unsigned char c : path) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "'";
}

// Standard output failed (a closed pipe, a full disk): said once, at the end.
bool outputFailed = false;
int outputError = 0;

void CheckOutput() {
  if (!outputFailed && !std::cout) {
    outputFailed = true;
    outputError = errno;
  }
}

// The count of a file, on standard output, after its path when several
// files are given.
void PrintCount(const std::string& prefix, std::int64_t count) {
  std::cout << prefix << norvane::CountMessage(count) << std::endl;
  CheckOutput();
}

void OpenAfter(const std::string& path) {
  if (!norvane::OpenWithDesktop(path)) {
    std::cerr << kProgram << ": " << Shown(path) << ": could not hand the file to the desktop to open"
              << std::endl;
  }
}

// A failed file step: the file it is about always named, the system's
// reason after the text.
void ReportError(const norvane::TFileError& e, const std::string& path) {
  const std::string text = e.Text(Shown, true);
  if (e.NamesPath()) {
    std::cerr << kProgram << ": " << text << std::endl;
  } else {
    std::cerr << kProgram << ": " << Shown(e.Path().empty() ? path : e.Path()) << ": " << text << std::endl;
  }
}

// An argument before "--" that starts with "-" and names no option.
std::string UnknownDashName(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::string name = arg.substr(0, arg.find('='));
    bool known = false;
    for (const CLI::Option* option : app.get_options()) known = known || option->check_name(name);
    if (!known) return arg;
  }
  return {};
}

// Why an option's value is no power, or empty when it is one.
std::string PowerProblem(const norvane::TPowerReading& reading) {
  switch (reading.fault) {
    case norvane::TPowerFault::None: return {};
    case norvane::TPowerFault::Empty: return "a power in watts is needed, such as 10 or 0.5";
    case norvane::TPowerFault::DecimalComma: return "write the decimal point as '.', such as 0.5";
    case norvane::TPowerFault::TooManyDecimals: return "at most 3 decimals (0.001 W is 1 mW)";
    case norvane::TPowerFault::TooLarge: return "at most 2147483647 W";
    case norvane::TPowerFault::NotANumber: break;
  }
  return "not a power in watts: digits with at most one decimal point, such as 10 or 0.5 "
         "(no sign, no unit)";
}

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
  norvane::SetLanguage(norvane::SystemLanguage());
  CLI::App app{
      "Adds the transmitter power (the ADIF field TX_PWR, in watts) to every QSO record of\n"
      "ADIF log files (.adi) and rewrites each file in place: one value for CW records,\n"
      "one for SSB records, one for every other mode. A record is a line after the\n"
      "header end (<EOH> alone on its line) that ends with <EOR>; an existing TX_PWR\n"
      "field is replaced, or with --only-new the record is left alone. With\n"
      "--adif-records the file is read by ADIF's tags instead: the header ends at\n"
      "<EOH> and each record at <EOR>, wherever the line breaks fall, and no byte\n"
      "changes but the TX_PWR fields. The file as loaded is saved to the same name\n"
      "with .bak first, unless --no-backup.\n"
      "Prints \"" + norvane::TrFormat(norvane::kCountMessage, {"N"}) + "\" for each file stamped.",
      kProgram};
  app.set_help_flag("-h,--help", "Print this help and exit");
  // Handled before the files are required, like the help.
  app.set_version_flag("--version", std::string(),
                       "Print the version line (version, build and file date) and exit");

  // The window's starting values are the defaults here too.
  norvane::TPowerValues values{.CW = std::to_string(norvane::kClassicQrp.CW),
                               .SSB = std::to_string(norvane::kClassicQrp.SSB),
                               .DIGI = std::to_string(norvane::kClassicQrp.DIGI)};
  bool noBackup = false;
  bool openAfter = false;
  bool dryRun = false;
  std::vector<std::string> files;
  app.add_option("--cw", values.CW, "Power in watts written into CW records (an ADIF number: 10, 0.5)")
      ->capture_default_str()
      ->type_name("WATTS");
  app.add_option("--ssb", values.SSB, "Power in watts written into SSB records")
      ->capture_default_str()
      ->type_name("WATTS");
  app.add_option("--digi", values.DIGI, "Power in watts written into records of every other mode")
      ->capture_default_str()
      ->type_name("WATTS");
  app.add_flag("--only-new", values.OnlyNew, "Leave records that already carry TX_PWR alone");
  app.add_flag("--adif-records", values.AdifRecords,
               "Read the file by ADIF's tags: <EOH> and <EOR> wherever the line breaks fall");
  app.add_flag("--no-backup", noBackup, "Do not write the .bak copy");
  app.add_flag("--open", openAfter, "Open each file with the desktop after it is rewritten");
  app.add_flag("--dry-run", dryRun, "Read and stamp, print the count, write nothing (no backup either)");
  app.add_option("FILE", files, "ADIF log files to stamp")->required();
  app.footer(
      "A power is an ADIF number of watts: digits with at most one decimal point\n"
      "and at most 3 decimals, no sign and no unit (5, 100, 0.5, 0.005). Anything\n"
      "else (10W, -1, 0,5, an empty value) is refused with exit status 2 and no file\n"
      "is touched.\n"
      "\n"
      "Examples:\n"
      "  norvane-cli --cw=5 --ssb=10 --digi=5 mylog.adi\n"
      "      puts <TX_PWR:1>5 into the CW records, <TX_PWR:2>10 into the SSB records\n"
      "      and <TX_PWR:1>5 into all others, after saving mylog.bak.\n"
      "  norvane-cli --cw=0.5 --ssb=0.5 --digi=0.5 qrp.adi\n"
      "      a QRP station at half a watt: <TX_PWR:3>0.5 in every record.\n"
      "\n"
      "Exit status: 0 every file stamped; 1 a file failed or had no header end\n"
      "(with --adif-records: neither <EOH> nor <EOR>), so nothing was stamped in it;\n"
      "2 bad usage.");

  try {
    auto args = SplitEmptyValues(argc, argv);
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    try {
      std::cout << norvane::OwnVersionLineText() << std::endl;
      return 0;
    } catch (const norvane::TVersionReadError& e) {
      std::cerr << kProgram << ": " << norvane::Tr(e.what()) << std::endl;
      return 1;
    }
  } catch (const CLI::ParseError& e) {
    std::cerr << kProgram << ": " << e.what() << "\n";
    const std::string dashName = UnknownDashName(app, argc, argv);
    if (!dashName.empty()) {
      std::cerr << "To stamp a file whose name starts with '-', put '--' before it: " << kProgram << " -- "
                << Shown(dashName) << "\n";
    }
    std::cerr << "Run '" << kProgram << " --help' for more." << std::endl;
    return 2;
  }
  // A power is written as the ADIF number it is, or the call is refused
  // before any file is touched.
  for (auto [option, value] : {std::pair{"--cw", &values.CW}, std::pair{"--ssb", &values.SSB},
                               std::pair{"--digi", &values.DIGI}}) {
    const norvane::TPowerReading reading = norvane::ReadPower(*value);
    if (!reading.Ok()) {
      std::cerr << kProgram << ": " << option << "=" << Shown(*value) << ": " << PowerProblem(reading) << "\n"
                << "Run '" << kProgram << " --help' for more." << std::endl;
      return 2;
    }
    *value = reading.text;
  }

  // Past a file-size limit, a write then fails and is reported instead of
  // ending the program; so does writing to a pipe whose reader has gone.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const norvane::TRunOptions options{.backup = !noBackup, .write = !dryRun};
  norvane::TFileClaims claims;
  int status = 0;
  for (const auto& path : files) {
    try {
      const std::string backupPath =
          options.write && options.backup ? norvane::ReplaceExtension(path, ".bak") : std::string();
      switch (claims.Claim(path, backupPath)) {
        case norvane::TFileClaims::TVerdict::Go:
          break;
        case norvane::TFileClaims::TVerdict::AlreadyDone:
          std::cerr << kProgram << ": " << Shown(path) << ": named more than once: stamped once" << std::endl;
          continue;
        case norvane::TFileClaims::TVerdict::BackupTaken:
          throw norvane::CannotCreate(backupPath, 0, "an earlier file of this call has its backup or log there");
        case norvane::TFileClaims::TVerdict::IsABackup:
          throw norvane::CannotOpen(path, 0, "it is the backup of an earlier file of this call");
      }
      // The count is printed once the new log is in place, so that it is
      // never printed for a log whose rewrite then fails.
      // A log whose new content would be the same bytes is not written, nor
      // is its backup, so that an earlier backup stays.
      norvane::TApplyRun run(path, values, options);
      for (const auto& step : run.CutShortSteps()) {
        std::cerr << kProgram << ": " << Shown(path) << ": " << norvane::ConsoleCutShortStep(step) << std::endl;
      }
      for (const auto& copy : run.SuspiciousCopies()) {
        std::cerr << kProgram << ": " << Shown(path) << ": ignored " << Shown(copy)
                  << ": suspicious, not a complete copy this user left" << std::endl;
      }
      const norvane::TApplyOutcome& outcome = run.Stamp();
      if (run.WillWrite()) {
        run.CommitBackup();
        run.CommitLog();
      }
      if (outcome.HeaderSeen) {
        PrintCount(files.size() > 1 ? Shown(path) + ": " : std::string(), outcome.RecordsSet);
        if (options.write && !run.WillWrite()) {
          std::cerr << kProgram << ": " << Shown(path) << ": " << norvane::ConsoleUnchanged() << std::endl;
        }
        if (options.write && openAfter) OpenAfter(path);
      }
      if (!outcome.HeaderSeen) {
        std::cerr << kProgram << ": " << Shown(path) << ": "
                  << norvane::ConsoleNoHeader(outcome, values.AdifRecords) << std::endl;
        status = 1;
      } else {
        for (const auto& note : norvane::ConsoleNotes(outcome, values.AdifRecords)) {
          std::cerr << kProgram << ": " << Shown(path) << ": " << note << std::endl;
        }
      }
    } catch (const norvane::TFileError& e) {
      ReportError(e, path);
      status = 1;
    } catch (const std::bad_alloc&) {
      std::cerr << kProgram << ": " << Shown(path) << ": out of memory" << std::endl;
      status = 1;
    } catch (const std::exception& e) {
      std::cerr << kProgram << ": " << Shown(path) << ": " << e.what() << std::endl;
      status = 1;
    }
  }
  std::cout.flush();
  CheckOutput();
  if (outputFailed) {
    std::cerr << kProgram << ": cannot write to standard output";
    if (outputError != 0) std::cerr << ": " << std::strerror(outputError);
    std::cerr << std::endl;
    status = 1;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// Arguments come as UTF-16, so that any path reaches the run whole, and
// are taken as Windows programs take them (wildcards, "/?"); a console
// gets its text in UTF-16.
int wmain(int argc, wchar_t** argv) {
  const norvane::TConsoleText console;
  std::vector<std::string> args = norvane::WindowsArguments(norvane::Utf8Arguments(argc, argv));
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return Run(static_cast<int>(args.size()), pointers.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
