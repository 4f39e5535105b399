// The program's texts in the user's language (see texts.h).
#include "texts.h"

#include <atomic>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace norvane {

// The English catalog's text, as the build put it into the program.
extern const std::string_view kEnglishCatalogText;

namespace {

std::atomic<TLanguage> current{TLanguage::Russian};

const TCatalog& EnglishCatalog() {
  static const TCatalog catalog(kEnglishCatalogText);
  return catalog;
}

// The text of a quoted .po string ("..." with C escapes), appended to `out`;
// `line` starts at the opening quote.
void AppendQuoted(std::string_view line, std::string& out) {
  for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      out += line[i];
      continue;
    }
    switch (const char c = line[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c; break;  // \" \\ and anything else as itself
    }
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

std::string Env(const char* name) {
#ifdef _WIN32
  // Windows' own copy of the environment, which getenv may not see change.
  char value[256];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? value : "";
#endif
}

bool PlainLocale(std::string_view name) {
  const std::string_view base = name.substr(0, name.find_first_of(".@"));
  return base.empty() || base == "C" || base == "POSIX";
}

// The locale name the POSIX variables give; empty when none is set.
std::string EnvironmentLocaleName() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env(name);
    if (!locale.empty()) break;
  }
  if (PlainLocale(locale)) return locale;
  const std::string languages = Env("LANGUAGE");
  const std::string first = languages.substr(0, languages.find(':'));
  return first.empty() ? locale : first;
}

}  // namespace

TCatalog::TCatalog(std::string_view poText) {
  enum class TPart { None, Id, Str, Other } part = TPart::None;
  bool fuzzy = false;
  std::string id, str;
  bool have = false;
  const auto finish = [&] {
    if (have && !id.empty()) {
      sources_.push_back(id);
      translations_.push_back(fuzzy ? std::string() : str);
    }
    id.clear();
    str.clear();
    have = fuzzy = false;
    part = TPart::None;
  };
  while (!poText.empty()) {
    const std::size_t end = poText.find('\n');
    const std::string_view line = Trimmed(poText.substr(0, end));
    poText.remove_prefix(end == std::string_view::npos ? poText.size() : end + 1);
    if (line.empty()) {
      finish();
    } else if (line.starts_with("#")) {
      if (part == TPart::Str) finish();
      if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos) fuzzy = true;
    } else if (line.starts_with("msgid ")) {
      if (part == TPart::Str) finish();  // an entry right after the last, with no line between
      have = true;
      part = TPart::Id;
      AppendQuoted(Trimmed(line.substr(6)), id);
    } else if (line.starts_with("msgstr ")) {
      part = TPart::Str;
      AppendQuoted(Trimmed(line.substr(7)), str);
    } else if (line.starts_with("\"")) {
      if (part == TPart::Id) AppendQuoted(line, id);
      if (part == TPart::Str) AppendQuoted(line, str);
    } else {
      part = TPart::Other;  // msgctxt, msgid_plural and the like: not used here
    }
  }
  finish();
}

std::optional<std::string_view> TCatalog::Find(std::string_view source) const {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i] == source) {
      if (translations_[i].empty()) return std::nullopt;
      return std::string_view(translations_[i]);
    }
  }
  return std::nullopt;
}

TLanguage LanguageOfLocale(std::string_view name) {
  const std::string base = Lower(name.substr(0, name.find_first_of("_.@-")));
  if (base.empty() || base == "c" || base == "posix" || base == "ru") return TLanguage::Russian;
  return TLanguage::English;
}

std::string SystemLocaleName() {
#ifdef _WIN32
  // The POSIX variables, where a user (or a POSIX shell) set them, as the
  // GNU programs read them on Windows; the user's UI language otherwise.
  if (Env("LC_ALL").empty() && Env("LC_MESSAGES").empty() && Env("LANG").empty())
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? "ru" : "en";
#endif
  return EnvironmentLocaleName();
}

TLanguage SystemLanguage() { return LanguageOfLocale(SystemLocaleName()); }

std::string_view LanguageKey(TLanguage language) {
  return language == TLanguage::English ? "en" : "ru";
}

std::optional<TLanguage> LanguageFromKey(std::string_view key) {
  if (key == "ru") return TLanguage::Russian;
  if (key == "en") return TLanguage::English;
  return std::nullopt;
}

void SetLanguage(TLanguage language) { current = language; }

TLanguage CurrentLanguage() { return current; }

std::string_view Tr(std::string_view source) {
  if (current == TLanguage::Russian) return source;
  return EnglishCatalog().Find(source).value_or(source);
}

std::string TrFormat(std::string_view source, std::initializer_list<std::string_view> args) {
  const std::string_view text = Tr(source);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const std::size_t n = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
      out += *(args.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace norvane
