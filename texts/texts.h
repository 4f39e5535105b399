// The program's texts in the user's language: which language that is, and
// the one lookup every front end shows its texts through. The texts in the
// code are the source (Russian, and English where they were written in
// English); a catalog per language (po/*.po, built into the program) gives
// their translations. Standard C++ only; no locale is set or read here
// beyond the environment's names (or, on Windows, the user's UI language).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The languages the program speaks. Russian is the texts as written.
enum class TLanguage { Russian, English };

// The language of a locale name as POSIX writes it ("ru_RU.UTF-8",
// "en_US", "de"): Russian for Russian, and for the C and POSIX locales
// (and no name at all), where the program reads as written; English for
// every other language.
TLanguage LanguageOfLocale(std::string_view name);

// The name the system gives the user's language for messages. POSIX: the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; unless
// that is the C or POSIX locale (or there is none), the first entry of
// LANGUAGE comes before it, as gettext reads them. Windows: the same where
// one of LC_ALL, LC_MESSAGES and LANG is set (as GNU programs read them
// there, and as Wine hands them on); otherwise "ru" when the user's UI
// language is Russian, "en" when it is any other.
std::string SystemLocaleName();

// LanguageOfLocale(SystemLocaleName()).
TLanguage SystemLanguage();

// The language a user's choice is kept as in a settings file ("ru", "en"),
// and back; nothing for any other text (an empty one: the system's).
std::string_view LanguageKey(TLanguage language);
std::optional<TLanguage> LanguageFromKey(std::string_view key);

// The language the lookup gives; Russian until one is set. Each program
// sets it once at its start (the window again when the user chooses).
void SetLanguage(TLanguage language);
TLanguage CurrentLanguage();

// Marks a text for the catalogs where it is written, and leaves it as it
// is: a table's text, looked up (Tr) where it is shown.
constexpr std::string_view TrMark(std::string_view source) { return source; }

// The text in the current language: the catalog's translation of `source`,
// or `source` itself where the catalog has none (or the language is the
// source's own).
std::string_view Tr(std::string_view source);

// Tr(source) with "%1".."%9" replaced by the arguments in order, so that
// a translation may put them where its language wants them.
std::string TrFormat(std::string_view source, std::initializer_list<std::string_view> args);

// One entry of a catalog, as built into the program.
struct TCatalogEntry {
  std::string_view source;       // msgid
  std::string_view translation;  // msgstr; empty: not translated
};

// The catalog's entries parsed from the text of a .po file: every entry with
// a msgid, in the file's order, fuzzy ones with an empty translation. Its
// texts are copies owned by the returned object.
class TCatalog {
 public:
  explicit TCatalog(std::string_view poText);
  std::size_t Size() const { return sources_.size(); }
  TCatalogEntry Entry(std::size_t i) const { return {sources_[i], translations_[i]}; }
  // The translation of `source`; nothing when the catalog has none.
  std::optional<std::string_view> Find(std::string_view source) const;

 private:
  std::vector<std::string> sources_;
  std::vector<std::string> translations_;
};

}  // namespace norvane
