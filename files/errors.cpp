// File errors and their texts (see errors.h).
#include "errors.h"

namespace norvane {

namespace {

// Only the first "%s" gives way to the path, and an empty detail or reason adds no ": ". So
// "Cannot open file %s" with path x, detail d and reason r gives "Cannot open file x: d: r".
std::string Compose(const std::string& format, const std::string& path, const std::string& detail,
                    const std::string& reason) {
  std::string text = format;
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  if (!detail.empty()) text += ": " + detail;
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace

// The base is built before the members, so Compose reads the strings before they are moved from.
// The system's reason is left out of what().
TFileError::TFileError(TFileErrorKind kind, std::string format, std::string path, int systemError,
                       std::string detail)
    : std::runtime_error(Compose(format, path, detail, {})),
      kind_(kind),
      format_(std::move(format)),
      path_(std::move(path)),
      systemError_(systemError),
      detail_(std::move(detail)) {}

std::string TFileError::Reason() const {
  // A nonzero system error wins over words given to Because.
  return systemError_ != 0 ? SystemReason(systemError_) : reason_;
}

std::string TFileError::Text(const std::function<std::string(const std::string&)>& showPath,
                             bool withReason) const {
  // Neither showPath nor withReason has an effect here.
  if (format_.empty()) return what();  // a failure about no particular file
  std::string reason;
  if (withReason) reason = Reason();
  return Compose(format_, showPath(path_), detail_, reason);
}

}  // namespace norvane
