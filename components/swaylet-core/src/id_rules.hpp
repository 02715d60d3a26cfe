#pragma once

// Interim copies of the charm-definition rules on ids and file paths, used
// until the manifest module provides them.

#include <string_view>

namespace swaylet_core::detail {

// 1 to 48 characters of a-z, 0-9 and '-', not beginning or ending with '-'.
inline bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > 48 || id.front() == '-' || id.back() == '-') {
    return false;
  }
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
      return false;
    }
  }
  return true;
}

// A relative path without '\\', ':', control characters, a leading '/', or an
// empty, "." or ".." segment.
inline bool is_safe_asset_path(std::string_view path) {
  if (path.empty() || path.front() == '/') {
    return false;
  }
  for (const char c : path) {
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return false;
    }
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

}  // namespace swaylet_core::detail
