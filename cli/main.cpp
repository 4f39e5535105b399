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
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "applyrun.h"
#include "conditions.h"
#include "desktop_open.h"
#include "errors.h"
#include "fileclaims.h"
#include "formtable.h"
#include "powernumber.h"
#include "report.h"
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
    if (arg == "--cw=" || arg == "--ssb=" || arg == "--digi=" || arg == "--from=" || arg == "--to=" ||
        arg == "--band=" || arg == "--station=") {
      args.push_back(arg.substr(0, arg.size() - 1));
      args.emplace_back();
    } else {
      args.push_back(arg);
    }
  }
  // The parser takes its arguments last first.
  return {args.rbegin(), args.rend()};
}

// --undo: each log and its backup exchange names, when the note of the
// last run says they are the files it left.
int UndoRuns(const std::vector<std::string>& files) {
  int status = 0;
  for (const auto& path : files) {
    try {
      const norvane::TUndone undone = norvane::UndoLastRun(path);
      std::cout << Shown(path) << ": the last run taken back: " << Shown(path) << " and "
                << Shown(undone.backupPath) << " exchanged (--undo again brings it back)" << std::endl;
      CheckOutput();
      if (!undone.noted) {
        std::cerr << kProgram << ": " << Shown(path)
                  << ": the note of the exchange could not be written: a second --undo will be refused"
                  << std::endl;
      }
    } catch (const norvane::TUndoRefused& e) {
      std::cerr << kProgram << ": " << Shown(path) << ": cannot undo: " << norvane::cli::UndoRefusalText(e)
                << std::endl;
      status = 1;
    } catch (const norvane::TFileError& e) {
      ReportError(e, path);
      status = 1;
    } catch (const std::exception& e) {
      std::cerr << kProgram << ": " << Shown(path) << ": " << e.what() << std::endl;
      status = 1;
    }
  }
  return status;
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
  bool json = false;
  bool repairOnly = false;
  bool undo = false;
  // The conditions as typed, read once parsed.
  std::optional<std::string> fromText, toText, bandText, stationText;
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
  app.add_flag("--dry-run", dryRun,
               "Read and stamp, print the count (with a rule below, the preview), write nothing (no backup "
               "either)");
  // The rules: each one reads the file by ADIF's tags (--adif-records).
  app.add_flag("--phone-modes", values.Rules.PhoneModes,
               "The --ssb value for every phone mode: SSB, USB, LSB, AM, FM, DIGITALVOICE (C4FM, DMR, DSTAR, "
               "FREEDV, M17)");
  app.add_option("--from", fromText, "Only QSOs on this QSO_DATE or later (2026-06-20 or 20260620)")
      ->type_name("DATE");
  app.add_option("--to", toText, "Only QSOs on this QSO_DATE or earlier")->type_name("DATE");
  app.add_option("--band", bandText,
                 "Only QSOs on these ADIF bands (20m,6m,70cm; by FREQ where BAND is missing)")
      ->type_name("LIST");
  app.add_option("--station", stationText,
                 "Only QSOs whose STATION_CALLSIGN or OPERATOR is one of these calls")
      ->type_name("LIST");
  app.add_flag("--repair", values.Rules.Repair,
               "Rewrite a TX_PWR written with a unit or a comma (100W, 1.5kW, 500mW, 0,5) as the ADIF number");
  app.add_flag("--repair-only", repairOnly, "Repair written TX_PWR values (as --repair) and stamp nothing");
  app.add_flag("--json", json,
               "Print one JSON object per file on standard output (file, written, cw, phone, other, kept, "
               "outside, repaired, unreadable, error) and nothing else");
  app.add_flag("--undo", undo,
               "Take the last run over each FILE back: the log and its .bak exchange names (again: redo); "
               "refused when either changed since");
  app.add_option("FILE", files, "ADIF log files to stamp")->required();
  app.footer(
      "A power is an ADIF number of watts: digits with at most one decimal point\n"
      "and at most 3 decimals, no sign and no unit (5, 100, 0.5, 0.005). Anything\n"
      "else (10W, -1, 0,5, an empty value) is refused with exit status 2 and no file\n"
      "is touched.\n"
      "\n"
      "The rules --phone-modes, --from, --to, --band, --station, --repair and\n"
      "--repair-only (and --json) read the file by ADIF's tags, as --adif-records.\n"
      "A QSO outside --from/--to/--band/--station (a field they read missing or\n"
      "malformed included) is left byte for byte as it is, and counted. With a rule,\n"
      "the counts by group are printed (CW, phone, other, kept, outside, repaired,\n"
      "unreadable), the first few QSOs of each named by number, CALL and QSO_DATE;\n"
      "with --dry-run before anything is written. An impossible date, --from after\n"
      "--to, an unknown band or an empty list is refused with exit status 2.\n"
      "\n"
      "After a run with the backup, --undo FILE exchanges the log and its .bak (a\n"
      "second --undo brings the run back), as noted beside the backup (log.bak.undo\n"
      "for log.adi).\n"
      "It is refused with exit status 1, nothing changed, when there is no backup,\n"
      "the backup is not a log, or either file changed since that run.\n"
      "\n"
      "Examples:\n"
      "  norvane-cli --cw=5 --ssb=10 --digi=5 mylog.adi\n"
      "      puts <TX_PWR:1>5 into the CW records, <TX_PWR:2>10 into the SSB records\n"
      "      and <TX_PWR:1>5 into all others, after saving mylog.bak.\n"
      "  norvane-cli --cw=0.5 --ssb=0.5 --digi=0.5 qrp.adi\n"
      "      a QRP station at half a watt: <TX_PWR:3>0.5 in every record.\n"
      "  norvane-cli --dry-run --from=2026-06-20 --to=2026-06-21 --cw=5 --ssb=5 log.adi\n"
      "      shows what a QRP weekend inside a year's log would get, writing nothing.\n"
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
  if (undo) {
    // An undo writes nothing new: an option for a run is a mistake, not to
    // be passed over (--dry-run would otherwise undo for real).
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0 && option->get_name() != "--undo" && option->get_name() != "FILE") {
        std::cerr << kProgram << ": --undo takes only the files, not " << option->get_name() << "\n"
                  << "Run '" << kProgram << " --help' for more." << std::endl;
        return 2;
      }
    }
    return UndoRuns(files);
  }
  // The conditions are read as the powers are: a refused one touches no file.
  const auto refuse = [&](const std::string& problem) {
    std::cerr << kProgram << ": " << problem << "\n"
              << "Run '" << kProgram << " --help' for more." << std::endl;
    return 2;
  };
  for (auto [option, text, date] : {std::tuple{"--from", &fromText, &values.Rules.From},
                                    std::tuple{"--to", &toText, &values.Rules.To}}) {
    if (!*text) continue;
    const norvane::TConditionReading reading = norvane::ReadDateText(**text, *date);
    if (!reading.Ok()) return refuse(norvane::cli::ConditionProblem(option, **text, reading));
  }
  if (const auto range = norvane::CheckDateRange(values.Rules.From, values.Rules.To); !range.Ok()) {
    return refuse(norvane::cli::ConditionProblem("--from", *fromText + " --to=" + *toText, range));
  }
  if (bandText) {
    const auto reading = norvane::ReadBandList(*bandText, values.Rules.Bands);
    if (!reading.Ok()) return refuse(norvane::cli::ConditionProblem("--band", *bandText, reading));
  }
  if (stationText) {
    const auto reading = norvane::ReadStationList(*stationText, values.Rules.Stations);
    if (!reading.Ok()) return refuse(norvane::cli::ConditionProblem("--station", *stationText, reading));
  }
  if (repairOnly) {
    values.Rules.Repair = true;
    values.Rules.Stamp = false;
  }
  // Every rule reads the file by ADIF's tags; so do the counts by group.
  const bool rules = values.Rules.Any();
  if (rules || json) values.AdifRecords = true;
  // With --json, standard output holds the JSON lines only.
  const auto printJson = [&](const std::string& path, bool written, const norvane::TApplyOutcome* outcome,
                             const std::string& error) {
    if (!json) return;
    std::cout << norvane::cli::JsonLine(path, written, outcome ? outcome->Groups : norvane::TRuleCounts{}, error)
              << std::endl;
    CheckOutput();
  };

  // Past a file-size limit, a write then fails and is reported instead of
  // ending the program; so does writing to a pipe whose reader has gone.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const norvane::TRunOptions options{.backup = !noBackup, .write = !dryRun, .noteForUndo = true};
  norvane::TFileClaims claims;
  int status = 0;
  for (const auto& path : files) {
    const norvane::TApplyOutcome* seen = nullptr;  // the file's outcome, once stamped
    bool written = false;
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
      for (const auto& copy : run.SuspiciousCopies()) {
        std::cerr << kProgram << ": " << Shown(path) << ": ignored " << Shown(copy)
                  << ": suspicious, not a complete copy this user left" << std::endl;
      }
      const norvane::TApplyOutcome& outcome = run.Stamp();
      seen = &outcome;
      if (run.WillWrite()) {
        run.CommitBackup();
        run.CommitLog();
        written = true;
      }
      if (outcome.HeaderSeen && !json) {
        const std::string prefix = files.size() > 1 ? Shown(path) + ": " : std::string();
        PrintCount(prefix, outcome.RecordsSet);
        if (rules) {
          for (const auto& line : norvane::cli::PreviewLines(outcome, values)) std::cout << prefix << line << "\n";
          std::cout.flush();
          CheckOutput();
        }
      }
      if (outcome.HeaderSeen) {
        if (options.write && !run.WillWrite()) {
          std::cerr << kProgram << ": " << Shown(path) << ": " << norvane::ConsoleUnchanged() << std::endl;
        }
        if (options.write && openAfter) OpenAfter(path);
      }
      if (!outcome.HeaderSeen) {
        const std::string why = norvane::ConsoleNoHeader(outcome, values.AdifRecords);
        std::cerr << kProgram << ": " << Shown(path) << ": " << why << std::endl;
        printJson(path, false, &outcome, why);
        status = 1;
      } else {
        printJson(path, written, &outcome, {});
        for (const auto& note : norvane::ConsoleNotes(outcome, values.AdifRecords)) {
          std::cerr << kProgram << ": " << Shown(path) << ": " << note << std::endl;
        }
      }
    } catch (const norvane::TFileError& e) {
      ReportError(e, path);
      printJson(path, written, seen, e.Text([](const std::string& p) { return p; }, true));
      status = 1;
    } catch (const std::bad_alloc&) {
      std::cerr << kProgram << ": " << Shown(path) << ": out of memory" << std::endl;
      printJson(path, written, seen, "out of memory");
      status = 1;
    } catch (const std::exception& e) {
      std::cerr << kProgram << ": " << Shown(path) << ": " << e.what() << std::endl;
      printJson(path, written, seen, e.what());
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
