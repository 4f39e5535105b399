// The reason of a failed file step in the window's language (see
// windowreason.h).
#include "windowreason.h"

#include <cerrno>
#include <string_view>

#include "texts.h"

namespace norvane {

namespace {

// Turns a failed file step into the words the window shows. A nonzero system code is looked up in
// a table chosen at build time for the platform, and a code of zero sends the error's own text
// through a second table instead. The tables hold marked source texts that are translated only
// when a row matches. What neither table knows still comes back, untranslated by them, so a new
// reason needs no row to be shown.
struct TSystemReasonRow {
  // Compared with SystemError() as a bare number, so the two platforms' rows cannot share one
  // table: 5 is access denied on Windows but EIO on Linux.
  int code;
  std::string_view reason;
};

#ifdef _WIN32
// Windows error codes.
constexpr TSystemReasonRow kSystemReasons[] = {
    {112, TrMark("на диске нет места")},                   // ERROR_DISK_FULL
    {39, TrMark("на диске нет места")},                    // ERROR_HANDLE_DISK_FULL
    {5, TrMark("нет доступа")},                            // ERROR_ACCESS_DENIED
    {19, TrMark("диск защищён от записи")},                // ERROR_WRITE_PROTECT
    {32, TrMark("файл занят другой программой")},          // ERROR_SHARING_VIOLATION
    {33, TrMark("файл занят другой программой")},          // ERROR_LOCK_VIOLATION
    {2, TrMark("нет такого файла или папки")},             // ERROR_FILE_NOT_FOUND
    {3, TrMark("нет такого файла или папки")},             // ERROR_PATH_NOT_FOUND
    {223, TrMark("файл слишком велик")},                   // ERROR_FILE_TOO_LARGE
    {1117, TrMark("ошибка ввода-вывода")},                 // ERROR_IO_DEVICE
    {8, TrMark("не хватает памяти")},                      // ERROR_NOT_ENOUGH_MEMORY
};
#else
// errno values.
constexpr TSystemReasonRow kSystemReasons[] = {
    {ENOSPC, TrMark("на диске нет места")},
    {EDQUOT, TrMark("превышена дисковая квота")},
    {EFBIG, TrMark("файл слишком велик")},
    {EIO, TrMark("ошибка ввода-вывода")},
    {EACCES, TrMark("нет доступа")},
    {EPERM, TrMark("операция не разрешена")},
    {EROFS, TrMark("файловая система только для чтения")},
    {ENOENT, TrMark("нет такого файла или папки")},
    {ENOTDIR, TrMark("часть пути — не папка")},
    {EISDIR, TrMark("это папка")},
    {EBUSY, TrMark("устройство или ресурс занят")},
    {EMFILE, TrMark("открыто слишком много файлов")},
    {ENAMETOOLONG, TrMark("слишком длинное имя файла")},
    {ENOMEM, TrMark("не хватает памяти")},
};
#endif

// The program's own reasons (TFileError::Because), as the files layer
// gives them, and the window's words for them.
struct TOwnReasonRow {
  // Matched byte for byte, and a blank at its end makes it a prefix: dropping that blank would
  // leave only whole-text matches.
  std::string_view given;
  std::string_view reason;  // "%1": what follows a given text that ends in a blank
};

// Row order does not matter for the open-file texts: without an ending blank they compare whole,
// so "another program has it open" does not catch the longer "... for writing".
constexpr TOwnReasonRow kOwnReasons[] = {
    {"another run is rewriting this log", TrMark("этот журнал сейчас переписывает другой запуск")},
    {"it is a folder", TrMark("это папка")},
    {"it is a named pipe (FIFO)", TrMark("это именованный канал (FIFO)")},
    {"it is a socket", TrMark("это сокет")},
    {"it is a device", TrMark("это устройство")},
    {"it is a symbolic link", TrMark("это символическая ссылка")},
    {"it is one of the kernel's own files, not a log", TrMark("это файл самого ядра, а не журнал")},
    {"it is not a regular file", TrMark("это не обычный файл")},
    {"its new content cannot wait in the private folder ", TrMark("его новому содержимому негде ждать в личной папке %1")},
    {"another program has it open for writing", TrMark("другая программа открыла его для записи")},
    {"another program has it open", TrMark("его открыла другая программа")},
    {"the file is read-only", TrMark("файл только для чтения")},
    {"the file that stood at its name is kept as ", TrMark("файл, стоявший под этим именем, сохранён как %1")},
};

}  // namespace

std::string WindowReason(const TFileError& error) {
  // A nonzero code decides alone; the own-reason table is not consulted after it.
  if (const int code = error.SystemError(); code != 0) {
    for (const TSystemReasonRow& row : kSystemReasons) {
      if (row.code == code) return std::string(Tr(row.reason));
    }
    return SystemReason(code);
  }
  const std::string given = error.Reason();
  for (const TOwnReasonRow& row : kOwnReasons) {
    if (given == row.given) return std::string(Tr(row.reason));
    // For "the file that stood at its name is kept as a.log" the prefix is cut off and "a.log"
    // fills %1, wherever the translation puts it.
    if (row.given.ends_with(' ') && given.starts_with(row.given))
      return TrFormat(row.reason, {std::string_view(given).substr(row.given.size())});
  }
  // An empty reason matches no row and leaves here still empty, as the header promises.
  return given;
}

}  // namespace norvane
