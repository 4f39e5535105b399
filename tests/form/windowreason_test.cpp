// The reason of a failed file step as the window gives it
// (form/windowreason.h): the system's common reasons and the program's own
// in the window's language, any other in the system's words.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "errors.h"
#include "texts.h"
#include "windowreason.h"

using norvane::TFileError;
using norvane::TLanguage;

TEST(WindowReason, CommonReasonsInTheWindowsLanguage) {
#ifdef _WIN32
  const int full = 112, denied = 5;  // ERROR_DISK_FULL, ERROR_ACCESS_DENIED
#else
  const int full = ENOSPC, denied = EACCES;
#endif
  // The errors are built here, before the loop sets a language, so the wording has to be chosen
  // when WindowReason runs and not when an error is made.
  const struct {
    const char* name;
    TFileError error;
    std::string russian;
    // Not simply the Because text: in the private folder row "cannot wait in" becomes "has no
    // place to wait in", while the path and the bracketed system words carry over unchanged. An
    // error without a code or a Because text gives an empty string.
    std::string english;
  } cases[] = {
      {"a full disk", norvane::StreamWriteError("/logs/log.adi", full), "на диске нет места", "no space left on the disk"},
      {"no permission", norvane::CannotCreate("/logs/log.adi", denied), "нет доступа", "permission denied"},
      {"the program's own", norvane::CannotOpen("/logs").Because("it is a folder"), "это папка", "it is a folder"},
      {"the program's own, with a name",
       norvane::FileChanged("/logs/log.adi").Because("the file that stood at its name is kept as /logs/x"),
       "файл, стоявший под этим именем, сохранён как /logs/x", "the file that stood at its name is kept as /logs/x"},
      {"a special file", norvane::CannotOpen("/logs/log.adi").Because("it is a named pipe (FIFO)"),
       "это именованный канал (FIFO)", "it is a named pipe (FIFO)"},
      {"no private folder",
       norvane::CannotCreate("/logs/log.adi")
           .Because("its new content cannot wait in the private folder /home/op/.cache/norvane (Not a directory)"),
       "его новому содержимому негде ждать в личной папке /home/op/.cache/norvane (Not a directory)",
       "its new content has no place to wait in the private folder /home/op/.cache/norvane (Not a directory)"},
      {"none", norvane::FileChanged("/logs/log.adi"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    norvane::SetLanguage(TLanguage::Russian);
    EXPECT_EQ(norvane::WindowReason(c.error), c.russian);
    norvane::SetLanguage(TLanguage::English);
    EXPECT_EQ(norvane::WindowReason(c.error), c.english);
  }
  // SetLanguage belongs to no object, so the choice outlives the loop, which ends in English;
  // tests that run later in this process start from Russian.
  norvane::SetLanguage(TLanguage::Russian);
}

TEST(WindowReason, AnyOtherInTheSystemsWords) {
#ifdef _WIN32
  const int rare = 50;  // ERROR_NOT_SUPPORTED
#else
  const int rare = ELOOP;
#endif
  // The expected text comes from SystemReason because the system's wording for a code differs
  // between platforms.
  EXPECT_EQ(norvane::WindowReason(norvane::CannotOpen("/logs/log.adi", rare)), norvane::SystemReason(rare));
  // A Because text without a known translation comes back word for word.
  EXPECT_EQ(norvane::WindowReason(norvane::CannotOpen("/logs/log.adi").Because("some new reason")), "some new reason");
}
