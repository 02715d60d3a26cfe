/*
 * Reads a whole file into memory if it fits a limit, checking the size twice: as the file system
 * reports it, then by the bytes that arrived.
 */
#include "app/file_read.hpp"

#include <fstream>
#include <system_error>

namespace swaylet_desktop::file_read {

namespace fs = std::filesystem;

std::optional<std::vector<std::uint8_t>> read_at_most(const fs::path& file, std::uintmax_t limit) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(file, error);
  if (error || size > limit)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  // A size of 100 asks for 101 bytes. Getting just 100 hits the end and sets failbit, which is the
  // normal case, so the check below asks for bad() alone.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad())
    return std::nullopt;
  auto got = static_cast<std::uintmax_t>(in.gcount());
  if (got > size)
    return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace swaylet_desktop::file_read
