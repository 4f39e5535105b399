// What the error box shows (see errorbox.h).
#include "errorbox.h"

#include <exception>
#include <new>

#include "texts.h"

namespace norvane {

std::string ErrorBoxText(std::string_view message) {
  std::string text(Tr(message));
  // The cast keeps UTF-8 bytes above 127 from turning negative; "Failed!" gets no stop, as "!" is
  // below ".".
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string CurrentFailureMessage() {
  try {
    // Rethrows the exception in flight to sort it by type.
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

}  // namespace norvane
