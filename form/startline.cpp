// The window program's command line (see startline.h).
#include "startline.h"

#include <filesystem>
#include <system_error>

#include "paths.h"
#include "texts.h"
#include "versionrecord.h"
#include "versiontext.h"

namespace norvane {

// Scans the arguments twice for two separate questions: whether to answer with text instead of the
// window, and which names the window must refuse as its log. StartAnswer rests on StartRequest,
// where the first option found wins wherever it stands, so "a.adi --version --help" gives the
// version. StartRefusal knows no options, so an unknown one such as "--foo" is judged as a file
// name. Texts go through Tr or TrFormat, so the language must be set before they are built.
TStartRequest StartRequest(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") return TStartRequest::Help;
#ifdef _WIN32
    if (a == "/?") return TStartRequest::Help;
#endif
    if (a == "--version") return TStartRequest::Version;
  }
  return TStartRequest::Window;
}

std::string WindowHelpText() {
  return std::string(Tr("Использование: norvane [ЖУРНАЛ]\n"
                        "Окно, которое добавляет TX_PWR в записи QSO журнала ADIF.\n"
                        "ЖУРНАЛ, если указан, сразу стоит в поле «Файл ADIF:».\n"
                        "\n"
                        "  --help     эта справка\n"
                        "  --version  версия программы\n"
                        "\n"
                        "Без окна, в командной строке: norvane-cli --help\n"));
}

std::optional<TStartAnswer> StartAnswer(const std::vector<std::string>& arguments) {
  const TStartRequest request = StartRequest(arguments);
  if (request == TStartRequest::Window) return std::nullopt;
  // Set only once the window is ruled out, so a normal start leaves the language as it was.
  SetLanguage(SystemLanguage());
  if (request == TStartRequest::Help) return TStartAnswer{.text = WindowHelpText()};
  try {
    return TStartAnswer{.text = OwnVersionLineText()};
  } catch (const TVersionReadError& e) {
    // The exception's message serves as the key that Tr looks up.
    return TStartAnswer{.text = std::string(Tr(e.what())), .status = 1};
  }
}

std::string StartRefusal(const std::vector<std::string>& arguments) {
  std::string text;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // An empty argument still uses up its place: in "norvane '' a.adi" the log name has i == 2 and
    // is refused as a second one.
    if (name.empty()) continue;  // names nothing
    std::string line;
    if (i > 1) {
      line = TrFormat("Не открыт: %1 (окно открывает один журнал).", {name});
    } else {
      // With an error code, status reports a failed lookup in its result instead of throwing. It
      // follows symbolic links, so a link to a regular file passes.
      std::error_code ec;
      const std::filesystem::file_status status = std::filesystem::status(FileSystemPath(name), ec);
      if (std::filesystem::is_regular_file(status)) continue;
      if (std::filesystem::is_directory(status)) {
        line = TrFormat("Не открыт: %1 — это папка, а не файл журнала.", {name});
      } else if (!std::filesystem::exists(status)) {
        line = TrFormat("Не открыт: файла %1 нет.", {name});
      } else {
        // Reached by what exists but is neither file nor folder, such as a device or a pipe.
        line = TrFormat("Не открыт: %1 — это не файл журнала.", {name});
      }
    }
    if (!text.empty()) text += "\n";
    text += line;
  }
  return text;
}

}  // namespace norvane
