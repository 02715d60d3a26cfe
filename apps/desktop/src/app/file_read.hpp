#pragma once

// Reading files whose size is bounded by what they may hold: a file that is
// larger than expected is never read into memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace swaylet_desktop::file_read {

// The file's bytes when it holds at most `limit` of them; none when it is
// larger or cannot be read. The size comes from the file system before
// anything is read; a file that grows while it is read is caught by asking
// for one byte more than that size.
std::optional<std::vector<std::uint8_t>> read_at_most(const std::filesystem::path& file,
                                                      std::uintmax_t limit);

}  // namespace swaylet_desktop::file_read
