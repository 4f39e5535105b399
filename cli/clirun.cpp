// norvane-cli's run (see clirun.h): its options, the run over each log
// given, and what it says. It speaks English; its count line is the
// window's, in the system's language.
#include "clirun.h"

#include <CLI/CLI.hpp>

#include <algorithm>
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

// Standard output and error; a failure of standard output (a closed pipe,
// a full disk) is said once, at the end.
struct TStreams {
  std::ostream& out;
  std::ostream& err;
  bool outputFailed = false;
  int outputError = 0;

  void CheckOutput() {
    if (!outputFailed && !out) {
      outputFailed = true;
      outputError = errno;
    }
  }
};

// The count of a file, on standard output, after its path when several
// files are given; `mark`, when not empty, after it in brackets.
void PrintCount(TStreams& io, const std::string& prefix, std::int64_t count, const std::string& mark) {
  io.out << prefix << norvane::CountMessage(count);
  if (!mark.empty()) io.out << " (" << mark << ")";
  io.out << std::endl;
  io.CheckOutput();
}

void OpenAfter(TStreams& io, const std::string& path) {
  if (!norvane::OpenWithDesktop(path)) {
    io.err << kProgram << ": " << Shown(path) << ": could not hand the file to the desktop to open" << std::endl;
  }
}

// A failed file step: the file it is about always named, the system's
// reason after the text.
void ReportError(TStreams& io, const norvane::TFileError& e, const std::string& path) {
  const std::string text = e.Text(Shown, true);
  if (e.NamesPath()) {
    io.err << kProgram << ": " << text << std::endl;
  } else {
    io.err << kProgram << ": " << Shown(e.Path().empty() ? path : e.Path()) << ": " << text << std::endl;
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

// The options that take a value: each may be given once.
constexpr const char* kValueOptions[] = {"--cw", "--ssb", "--digi", "--from", "--to", "--band", "--station"};
constexpr std::size_t kPowerOptions = 3;  // the first ones: powers

// Why the options before "--" cannot be read, in a line of our own, or
// empty: an option written in other letters than its own ("--CW=5"), or one
// that takes a value given twice. The parser's own words for these say
// less ("At Most 1 required", a hint at "--" for a file named so).
std::string RepeatedOrMisspelled(const CLI::App& app, int argc, char** argv) {
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 3 || !arg.starts_with("--")) continue;
    const std::string name = arg.substr(0, arg.find('='));
    bool known = false;
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::string own;
    for (const CLI::Option* option : app.get_options()) {
      known = known || option->check_name(name);
      for (const std::string& long_name : option->get_lnames()) {
        if ("--" + long_name == folded) own = "--" + long_name;
      }
    }
    if (!known && !own.empty()) {
      return Shown(arg) + ": options are written in small letters: " + own;
    }
    for (std::size_t k = 0; k < std::size(kValueOptions); ++k) {
      if (name != kValueOptions[k]) continue;
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        return name + " is given more than once: " + (k < kPowerOptions ? "give each power once" : "give it once");
      }
      seen.push_back(name);
    }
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
int UndoRuns(TStreams& io, const std::vector<std::string>& files) {
  int status = 0;
  for (const auto& path : files) {
    try {
      const norvane::TUndone undone = norvane::UndoLastRun(path);
      for (const auto& step : undone.cutShort) {
        io.err << kProgram << ": " << Shown(path) << ": " << norvane::ConsoleCutShortStep(step) << std::endl;
      }
      if (undone.earlierExchange) {
        io.err << kProgram << ": " << Shown(path)
               << ": an earlier undo was cut short after its exchange, before its note: the exchange is noted now"
               << std::endl;
      }
      io.out << Shown(path) << ": the last run taken back: " << Shown(path) << " and "
             << Shown(undone.backupPath) << " exchanged (--undo again brings it back)" << std::endl;
      io.CheckOutput();
      if (!undone.noted) {
        io.err << kProgram << ": " << Shown(path)
               << ": the note of the exchange could not be written: --undo again only writes it, once more brings"
                  " the run back"
               << std::endl;
      }
    } catch (const norvane::TUndoRefused& e) {
      io.err << kProgram << ": " << Shown(path) << ": cannot undo: " << norvane::cli::UndoRefusalText(e) << std::endl;
      status = 1;
    } catch (const norvane::TFileError& e) {
      ReportError(io, e, path);
      status = 1;
    } catch (const std::exception& e) {
      io.err << kProgram << ": " << Shown(path) << ": " << e.what() << std::endl;
      status = 1;
    }
  }
  return status;
}

int Run(int argc, char** argv, TStreams& io) {
  norvane::SetLanguage(norvane::SystemLanguage());
  CLI::App app{
      "Adds the transmitter power (the ADIF field TX_PWR, in watts) to every QSO record of\n"
      "ADIF log files (.adi) and rewrites each file in place: one value for CW records,\n"
      "one for SSB records, one for every other mode. A record is a line after the\n"
      "header end (<EOH> alone on its line) that ends with <EOR>; an existing TX_PWR\n"
      "field is replaced, or with --only-new the record is left alone. A log that\n"
      "this line rule misreads (records over several lines, several records on a\n"
      "line, a header end sharing its line, no header end where ADIF's tags show\n"
      "one) is refused, nothing written, unless --by-lines is given.\n"
      "With --adif-records the file is read by ADIF's tags instead: the header ends\n"
      "at <EOH> and each record at <EOR>, wherever the line breaks fall, and no byte\n"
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
  bool byLines = false;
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
  app.add_flag("--only-new", values.OnlyNew,
               "Keep existing values: leave records that already carry TX_PWR alone (with\n"
               "--adif-records, an empty TX_PWR field counts as none and is filled)");
  app.add_flag("--adif-records", values.AdifRecords,
               "Read the file by ADIF's tags: <EOH> and <EOR> wherever the line breaks fall");
  app.add_flag("--by-lines", byLines,
               "Write a log the line rule misreads as the line rule reads it, instead of\n"
               "refusing it");
  app.add_flag("--no-backup", noBackup, "Do not write the .bak copy");
  app.add_flag("--open", openAfter, "Open each file with the desktop after it is rewritten");
  app.add_flag("--dry-run", dryRun,
               "Read and stamp, print the count marked \"dry run\" (with a rule below, the preview\n"
               "too), write nothing (no backup either)");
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
               "Print one JSON object per file on standard output (file, written, cw, phone, other, kept,\n"
               "outside, repaired, unreadable, error) and nothing else; a byte of a name that is not\n"
               "UTF-8 is given as U+FFFD");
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
      "--repair-only read the file by ADIF's tags, as --adif-records; --by-lines with\n"
      "one of them is refused with exit status 2.\n"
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
      "Exit status: 0 every file stamped, or left as it was with nothing to change;\n"
      "1 a file failed or had no header end by either rule (with --adif-records:\n"
      "neither <EOH> nor <EOR>), so nothing was stamped in it; 2 bad usage;\n"
      "3 a log the line rule misreads was refused, nothing written in it (and no\n"
      "file failed): run again with --adif-records, or with --by-lines.");

  const auto usage = [&](const std::string& text) {
    io.err << kProgram << ": " << text << "\n"
           << "Run '" << kProgram << " --help' for more." << std::endl;
    return 2;
  };
  try {
    auto args = SplitEmptyValues(argc, argv);
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    io.out << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    try {
      io.out << norvane::OwnVersionLineText() << std::endl;
      return 0;
    } catch (const norvane::TVersionReadError& e) {
      io.err << kProgram << ": " << norvane::Tr(e.what()) << std::endl;
      return 1;
    }
  } catch (const CLI::ParseError& e) {
    const std::string ours = RepeatedOrMisspelled(app, argc, argv);
    if (!ours.empty()) return usage(ours);
    io.err << kProgram << ": " << e.what() << "\n";
    const std::string dashName = UnknownDashName(app, argc, argv);
    if (!dashName.empty()) {
      io.err << "To stamp a file whose name starts with '-', put '--' before it: " << kProgram << " -- "
             << Shown(dashName) << "\n";
    }
    io.err << "Run '" << kProgram << " --help' for more." << std::endl;
    return 2;
  }
  if (byLines && values.AdifRecords) {
    return usage("--by-lines and --adif-records are two ways to read a log: give one of them");
  }
  // A power is written as the ADIF number it is, or the call is refused
  // before any file is touched.
  for (auto [option, value] : {std::pair{"--cw", &values.CW}, std::pair{"--ssb", &values.SSB},
                               std::pair{"--digi", &values.DIGI}}) {
    const norvane::TPowerReading reading = norvane::ReadPower(*value);
    if (!reading.Ok()) return usage(std::string(option) + "=" + Shown(*value) + ": " + PowerProblem(reading));
    *value = reading.text;
  }
  if (undo) {
    // An undo writes nothing new: an option for a run is a mistake, not to
    // be passed over (--dry-run would otherwise undo for real).
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0 && option->get_name() != "--undo" && option->get_name() != "FILE") {
        return usage("--undo takes only the files, not " + option->get_name());
      }
    }
    return UndoRuns(io, files);
  }
  // The conditions are read as the powers are: a refused one touches no file.
  for (auto [option, text, date] : {std::tuple{"--from", &fromText, &values.Rules.From},
                                    std::tuple{"--to", &toText, &values.Rules.To}}) {
    if (!*text) continue;
    const norvane::TConditionReading reading = norvane::ReadDateText(**text, *date);
    if (!reading.Ok()) return usage(norvane::cli::ConditionProblem(option, **text, reading));
  }
  if (const auto range = norvane::CheckDateRange(values.Rules.From, values.Rules.To); !range.Ok()) {
    return usage(norvane::cli::ConditionProblem("--from", *fromText + " --to=" + *toText, range));
  }
  if (bandText) {
    const auto reading = norvane::ReadBandList(*bandText, values.Rules.Bands);
    if (!reading.Ok()) return usage(norvane::cli::ConditionProblem("--band", *bandText, reading));
  }
  if (stationText) {
    const auto reading = norvane::ReadStationList(*stationText, values.Rules.Stations);
    if (!reading.Ok()) return usage(norvane::cli::ConditionProblem("--station", *stationText, reading));
  }
  if (repairOnly) {
    values.Rules.Repair = true;
    values.Rules.Stamp = false;
  }
  // Every rule reads the file by ADIF's tags; so do the counts by group.
  const bool rules = values.Rules.Any();
  if (byLines && rules) {
    return usage("--by-lines reads a log by its lines, the rules by ADIF's tags: give one of them");
  }
  if (rules) values.AdifRecords = true;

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
  bool refused = false;  // a log the line rule misreads, not written
  const std::string dryRunMark = dryRun ? "dry run: nothing written" : "";
  for (const auto& path : files) {
    // A line on standard error about this file.
    const auto say = [&](const std::string& text) {
      io.err << kProgram << ": " << Shown(path) << ": " << text << std::endl;
    };
    // With --json, standard output holds the JSON lines only.
    const norvane::TApplyOutcome* seen = nullptr;  // the file's outcome, once stamped
    bool written = false;
    const auto printJson = [&](const std::string& error) {
      if (!json) return;
      io.out << norvane::cli::JsonLine(path, written, seen ? seen->Groups : norvane::TRuleCounts{}, error)
             << std::endl;
      io.CheckOutput();
    };
    try {
#ifdef _WIN32
      if (norvane::IsUnmatchedPattern(path)) {
        say("no file matches");
        printJson("no file matches");
        status = 1;
        continue;
      }
#endif
      const std::string backupPath =
          options.write && options.backup ? norvane::ReplaceExtension(path, ".bak") : std::string();
      switch (claims.Claim(path, backupPath)) {
        case norvane::TFileClaims::TVerdict::Go:
          break;
        case norvane::TFileClaims::TVerdict::AlreadyDone:
          say("named more than once: stamped once");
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
      for (const auto& step : run.CutShortSteps()) say(norvane::ConsoleCutShortStep(step));
      for (const auto& copy : run.SuspiciousCopies()) {
        say("ignored " + Shown(copy) + ": suspicious, not a complete copy this user left");
      }
      const norvane::TApplyOutcome& outcome = run.Stamp();
      seen = &outcome;
      // What the line rule misreads is written only when asked for.
      const norvane::TLineMisread misread = norvane::FindLineMisread(path, values, outcome);
      if (misread.misread && !byLines) {
        const bool byLinesWrites = outcome.HeaderSeen && outcome.Changed;
        std::string why;
        for (const auto& line : norvane::ConsoleMisread(outcome, misread.noHeaderButTags, byLinesWrites)) {
          say(line);
          why += (why.empty() ? "" : " ") + line;
        }
        printJson(why);
        refused = true;
        continue;
      }
      if (run.WillWrite()) {
        run.CommitBackup();
        run.CommitLog();
        written = true;
      }
      if (outcome.HeaderSeen) {
        const bool unchanged = options.write && !run.WillWrite();
        const std::string prefix = files.size() > 1 ? Shown(path) + ": " : std::string();
        if (!json) {
          PrintCount(io, prefix, outcome.RecordsSet, unchanged ? "nothing to change" : dryRunMark);
          if (rules) {
            for (const auto& line : norvane::cli::PreviewLines(outcome, values)) io.out << prefix << line << "\n";
            io.out.flush();
            io.CheckOutput();
          }
        }
        if (unchanged) say(norvane::ConsoleUnchanged());
        if (options.write && openAfter) OpenAfter(io, path);
      }
      if (!outcome.HeaderSeen) {
        // Without a header end by either rule, no hint at ADIF's rules.
        const std::string why = norvane::ConsoleNoHeader(outcome, values.AdifRecords || !misread.noHeaderButTags);
        say(why);
        printJson(why);
        status = 1;
      } else {
        printJson({});
        for (const auto& note : norvane::ConsoleNotes(outcome, values.AdifRecords)) say(note);
      }
    } catch (const norvane::TFileError& e) {
      ReportError(io, e, path);
      printJson(e.Text([](const std::string& p) { return p; }, true));
      status = 1;
    } catch (const std::bad_alloc&) {
      say("out of memory");
      printJson("out of memory");
      status = 1;
    } catch (const std::exception& e) {
      say(e.what());
      printJson(e.what());
      status = 1;
    }
  }
  io.out.flush();
  io.CheckOutput();
  if (io.outputFailed) {
    io.err << kProgram << ": cannot write to standard output";
    if (io.outputError != 0) io.err << ": " << std::strerror(io.outputError);
    io.err << std::endl;
    status = 1;
  }
  if (status == 0 && refused) status = 3;
  return status;
}

}  // namespace


int norvane::RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
  TStreams io{out, err};
  try {
    return Run(argc, argv, io);
  } catch (const std::bad_alloc&) {
    // Wherever it happens, the options being read included.
    err << kProgram << ": out of memory" << std::endl;
    return 1;
  }
}
