// Whole small text files as line lists (see linefile.h).
#include "linefile.h"

#include <memory>

#include "replacefile.h"

namespace norvane {

TLineList LoadLines(const std::string& path, TLineBreaks* breaks) {
  TInputFile in(path);
  std::string bytes;
  constexpr std::size_t kChunk = 1 << 16;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (const std::size_t got = in.Read(buffer.get(), kChunk)) bytes.append(buffer.get(), got);
  return SplitLines(bytes, breaks);
}

void SaveLines(const std::string& path, const TLineList& lines, const TLineBreaks* breaks) {
  TFileReplacer out(path, TFileReplacer::TMode::NewFileOnly);
  out.CheckWritable();
  out.Write(JoinLines(lines, breaks));
  // A failed Write is reported only here.
  out.Commit();
}

}  // namespace norvane
