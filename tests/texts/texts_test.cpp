// The texts in the user's language: which language the environment asks
// for, the lookup with its fall-back, and the catalog against the code (a
// text marked for translation and missing from po/en.po, or an entry there
// that no code marks any more, fails).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "applyrun.h"
#include "testutil.h"
#include "texts.h"

using norvane::TLanguage;

namespace {

namespace fs = std::filesystem;

// The tests compare three things: the texts found by scanning the sources, the entries of
// po/en.po, and what the lookup in the built program returns. Small hand-written catalogs and
// environments then pin down the parser and the choice of language. The language is state shared
// by all lookups, so a test switches it through TLanguageScope, which leaves Russian behind. Read
// gives an empty string for a file it cannot open, so a missing file shows up only in the checks
// that follow.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The texts the code marks: the string literals (adjacent ones joined, C
// escapes read) right after "Tr(", "TrFormat(" or "TrMark(".
std::map<std::string, std::string> MarkedTexts(const fs::path& root) {
  std::map<std::string, std::string> marked;  // text -> the first file that marks it
  // Only files directly in these folders are scanned. A new source folder with marked texts must
  // be added here, or its catalog entries count as stale; a folder that is gone makes
  // directory_iterator throw.
  for (const char* folder : {"form", "run", "qt", "win32", "cli", "app", "version", "texts"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
      const std::string code = Read(entry.path());
      for (std::size_t at = 0; (at = code.find("Tr", at)) != std::string::npos; at += 2) {
        // A letter, digit or underscore before "Tr" means the match lies inside a longer name, as
        // in "GetTr(".
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
        std::size_t i = at + 2;
        if (code.compare(i, 6, "Format") == 0) i += 6;
        else if (code.compare(i, 4, "Mark") == 0) i += 4;
        // Other names that begin with Tr end here: in "Trim(" the character after "Tr" is "i", not
        // a bracket.
        if (i >= code.size() || code[i] != '(') continue;
        ++i;
        std::string text;
        bool literal = false;
        // Each round reads one literal, so "ab" followed by "cd" on the next line gives abcd. The
        // first character that is neither space nor a quote ends the text.
        for (;;) {
          while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
          if (i >= code.size() || code[i] != '"') break;
          literal = true;
          for (++i; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] != '\\') {
              text += code[i];
              continue;
            }
            const char c = code[++i];
            // \n and \t become control characters; after any other backslash the next character
            // stands for itself, as for a quote or a second backslash.
            text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
          }
          ++i;  // the closing quote
        }
        // The flag, not the text, decides: a call with a variable is passed over, while an empty
        // literal would be recorded. emplace keeps the file that was found first.
        if (literal) marked.emplace(text, std::string(folder) + "/" + name);
      }
    }
  }
  return marked;
}

// The "%1".."%9" a text holds, in order of their numbers.
std::multiset<std::string> Placeholders(const std::string& text) {
  // A multiset ignores the order but counts repeats: "%2 и %1" agrees with "%1, %2", while a text
  // with "%1" twice does not agree with one that has it once.
  std::multiset<std::string> found;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text.substr(i, 2));
  }
  return found;
}

// The language the lookup gives for as long as it lives; then Russian, the
// language every other test reads.
class TLanguageScope {
 public:
  explicit TLanguageScope(TLanguage language) { norvane::SetLanguage(language); }
  // Russian is set outright, not the language from before, so an inner scope would also end an
  // outer one.
  ~TLanguageScope() { norvane::SetLanguage(TLanguage::Russian); }
};

}  // namespace

TEST(Catalog, EnglishHoldsEveryMarkedTextTranslatedAndNoOther) {
  const fs::path root = NORVANE_SOURCE_DIR;
  const norvane::TCatalog catalog(Read(root / "po" / "en.po"));
  const auto marked = MarkedTexts(root);
  // A scan that found nothing would leave the last loop below with nothing to check, so a minimum
  // number of texts is required first.
  ASSERT_GT(marked.size(), 40u) << "the scan found the code's texts";

  std::set<std::string> inCatalog;
  for (std::size_t i = 0; i < catalog.Size(); ++i) {
    const auto entry = catalog.Entry(i);
    const std::string source(entry.source), translation(entry.translation);
    EXPECT_TRUE(inCatalog.insert(source).second) << "twice in po/en.po: " << source;
    EXPECT_TRUE(marked.contains(source)) << "stale entry in po/en.po, no code marks it: " << source;
    EXPECT_FALSE(translation.empty()) << "not translated in po/en.po: " << source;
    EXPECT_EQ(Placeholders(translation), Placeholders(source)) << "placeholders differ: " << source;
  }
  // The loop above goes from catalog to code; this one goes from code to catalog, so a text
  // missing on either side is reported.
  for (const auto& [text, file] : marked) {
    EXPECT_TRUE(inCatalog.contains(text)) << "missing from po/en.po (marked in " << file << "): " << text;
  }
}

TEST(Catalog, TheProgramsCarryTheCatalogAsItStands) {
  // The file is read afresh from the source tree and compared with what Tr returns, so a program
  // built with an older catalog fails here.
  const norvane::TCatalog catalog(Read(fs::path(NORVANE_SOURCE_DIR) / "po" / "en.po"));
  const TLanguageScope english(TLanguage::English);
  for (std::size_t i = 0; i < catalog.Size(); ++i) {
    const auto entry = catalog.Entry(i);
    EXPECT_EQ(norvane::Tr(entry.source), entry.translation);
  }
}

TEST(Catalog, ReadsTheTranslatorsFormat) {
  const norvane::TCatalog catalog(
      "# a comment\n"
      "msgid \"\"\nmsgstr \"Language: en\\n\"\n\n"
      "msgid \"один\"\nmsgstr \"one\"\n\n"
      "#, fuzzy\nmsgid \"два\"\nmsgstr \"two?\"\n\n"
      "msgid \"\"\n\"три \\\"3\\\"\\n\"\n\"строки\"\nmsgstr \"\"\n\"three \\\"3\\\"\\n\"\n\"lines\"\n"
      "msgid \"четыре\"\nmsgstr \"\"\n");
  // The four are один, два, три and четыре: the fuzzy and the untranslated entry count towards the
  // size, though Find gives nothing for them below.
  ASSERT_EQ(catalog.Size(), 4u);  // the header entry is none
  EXPECT_EQ(catalog.Find("один"), "one");
  EXPECT_EQ(catalog.Find("два"), std::nullopt) << "a fuzzy entry is not taken";
  // The key is the joined form: the empty first string and its continuation lines run together,
  // with the escapes already read.
  EXPECT_EQ(catalog.Find("три \"3\"\nстроки"), "three \"3\"\nlines");
  EXPECT_EQ(catalog.Find("четыре"), std::nullopt) << "an empty one is no translation";
  EXPECT_EQ(catalog.Find("пять"), std::nullopt);
}

TEST(Texts, ALookupFallsBackToTheSourceAndPlacesTheArguments) {
  // No scope is set here, so this also expects Russian to be the language in force when the test
  // begins.
  EXPECT_EQ(norvane::CountMessage(3), "Всего обработано 3 записей.");
  {
    const TLanguageScope english(TLanguage::English);
    EXPECT_EQ(norvane::CountMessage(3), "Records processed in total: 3.");
    // A text without an entry comes back unchanged, even with English set.
    EXPECT_EQ(norvane::Tr("Нет такого текста"), "Нет такого текста");
    EXPECT_EQ(norvane::Tr("1W all modes"), "1W all modes");
    // With two arguments, %1 is "a" and %2 is "b", wherever they stand in the text. %3 has no
    // argument and stays as written, as does the single percent sign.
    EXPECT_EQ(norvane::TrFormat("%2 и %1, %3%", {"a", "b"}), "b и a, %3%");
  }
  EXPECT_EQ(norvane::Tr("Журнал не изменён."), "Журнал не изменён.");
}

TEST(Texts, TheEnvironmentNamesTheLanguage) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    TLanguage language;
  };
  // The rows fix these rules: C, POSIX or nothing set gives Russian, and a language other than
  // Russian, such as German, gives English. LC_ALL and LC_MESSAGES each win over LANG. LANGUAGE
  // comes before LANG and its first name counts, so "en:ru" gives English, but it is ignored when
  // LC_ALL is C.
  const TCase cases[] = {
      {"Russian", {{"LANG", "ru_RU.UTF-8"}}, TLanguage::Russian},
      {"English", {{"LANG", "en_US.UTF-8"}}, TLanguage::English},
      {"German", {{"LANG", "de_DE"}}, TLanguage::English},
      {"C", {{"LANG", "C"}}, TLanguage::Russian},
      {"C.UTF-8", {{"LANG", "C.UTF-8"}}, TLanguage::Russian},
      {"POSIX", {{"LC_ALL", "POSIX"}}, TLanguage::Russian},
      {"nothing set", {}, TLanguage::Russian},
      {"LC_ALL before LANG", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, TLanguage::English},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ru_UA.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, TLanguage::Russian},
      {"LANGUAGE first", {{"LANGUAGE", "en:ru"}, {"LANG", "ru_RU.UTF-8"}}, TLanguage::English},
      {"LANGUAGE to Russian", {{"LANGUAGE", "ru"}, {"LANG", "de_DE.UTF-8"}}, TLanguage::Russian},
      {"LANGUAGE not in the C locale", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, TLanguage::Russian},
  };
  for (const TCase& c : cases) {
    // Made anew for each row: it also unsets the variables a row does not name, so "nothing set"
    // holds whatever environment the tests were started in.
    const testutil::TMessagesLocale locale(c.env);
    EXPECT_EQ(norvane::SystemLanguage(), c.language) << c.name;
  }
}
