/*
 * Finds an embedded file by exact path in a linear scan; the result points into the caller's span,
 * or is nullptr.
 */
#include "swaylet_core/embedded.hpp"

#include <algorithm>

namespace swaylet_core {

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view path) {
  const auto found = std::find_if(files.begin(), files.end(),
                                  [&](const EmbeddedFile& f) { return f.path == path; });
  return found == files.end() ? nullptr : &*found;
}

}  // namespace swaylet_core
