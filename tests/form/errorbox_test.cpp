// Tests of what the error box shows (form/errorbox.h): the full stop rule
// and the message of each kind of failure a handler can raise.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "errorbox.h"

namespace norvane {
namespace {

// Above and below mean the character code: "!", ")", "," and "-" come before ".", while "/" comes
// right after it, so "C:/logs/" gets a stop. The last byte of a Cyrillic letter in UTF-8 is over
// 0x7F; compared as a signed char it would be negative and the stop would be lost.
TEST(ErrorBox, AFullStopFollowsALastCharacterAboveTheFullStop) {
  const struct {
    const char* name;
    const char* message;
    const char* shown;
  } cases[] = {
      {"letter", "Cannot open file log.adi", "Cannot open file log.adi."},
      {"digit", "Error 5", "Error 5."},
      {"Cyrillic letter", "Ошибка чтения файла", "Ошибка чтения файла."},
      {"full stop already", "Stream write error.", "Stream write error."},
      {"exclamation mark, below the full stop", "Stop!", "Stop!"},
      {"closing parenthesis, below the full stop", "Failed (disk)", "Failed (disk)"},
      {"slash, above the full stop", "C:/logs/", "C:/logs/."},
      {"dash, below the full stop", "ends in a dash -", "ends in a dash -"},
      {"comma, below the full stop", "ends in a comma ,", "ends in a comma ,"},
      {"trailing blank", "trailing blank ", "trailing blank "},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.name;
}

// CurrentFailureMessage takes no argument and works from the exception being handled, so it has to
// be called inside the catch block.
std::string MessageOf(void (*raise)()) {
  try {
    raise();
  } catch (...) {
    return CurrentFailureMessage();
  }
  return "nothing thrown";
}

// The thrown 42 is no std::exception and has no text to show, so it gets the general message.
TEST(ErrorBox, EachKindOfFailureHasItsMessage) {
  EXPECT_EQ(MessageOf([] { throw std::runtime_error("Cannot create file x.bak"); }),
            "Cannot create file x.bak");
  EXPECT_EQ(MessageOf([] { throw std::bad_alloc(); }), "Out of memory");
  EXPECT_EQ(MessageOf([] { throw 42; }), "Unknown failure");
}

}  // namespace
}  // namespace norvane
