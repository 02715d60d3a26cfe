/*
 * Settles the installation identifier by trying sources in turn, each used only when the one
 * before gave nothing. Nothing is stored here, so the caller must keep the result for a random
 * identifier to last.
 */
#include "install_identity.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <fstream>

#include "swaylet_core/install_id.hpp"

namespace swaylet_desktop {

namespace {

std::optional<std::string> read_machine_id(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // A missing, unreadable or empty file ends here as none; otherwise the first line alone is used.
  if (!in || !std::getline(in, line)) {
    return std::nullopt;
  }
  return line;
}

std::optional<std::array<std::uint8_t, 16>> random_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from `filled` until all 16 are there.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> ensure_install_id(const std::optional<std::string>& stored,
                                             const std::filesystem::path& machine_id_file) {
  namespace install_id = swaylet_core::install_id;
  if (stored && install_id::is_valid(*stored)) {
    return stored;
  }
  if (const auto machine_id = read_machine_id(machine_id_file)) {
    if (auto derived = install_id::for_device(kPlatformWord, *machine_id)) {
      return derived;
    }
  }
  if (const auto bytes = random_bytes()) {
    return install_id::from_device_value(*bytes);
  }
  return std::nullopt;
}

}  // namespace swaylet_desktop
