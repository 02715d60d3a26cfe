#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace swaylet_core {

// One file built into the executable (see cmake/SwayletEmbed.cmake).
struct EmbeddedFile {
  std::string_view path;
  std::string_view media_type;
  std::span<const unsigned char> bytes;

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

// The file with exactly this relative path, or nullptr.
const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view path);

}  // namespace swaylet_core
