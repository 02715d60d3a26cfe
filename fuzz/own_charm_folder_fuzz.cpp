// Fuzzes the reading of an own charm's folder as a previous run, the user or
// another program could have left it: the input is a list of files (a name
// of up to 255 bytes and a content of up to 65535, each length first), laid
// out in a folder of its own, which start-up then registers and loads.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "charm/own_charms.hpp"
#include "swaylet_core/builtin.hpp"

namespace {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;

const fs::path& root() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("swaylet-own-fuzz-" + std::to_string(::getpid()));
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code error;
  fs::remove_all(root(), error);
  const fs::path folder = root() / "own-fuzzed";
  fs::create_directories(folder, error);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (rest.size() >= 3) {
    const std::size_t name_length = static_cast<unsigned char>(rest[0]);
    const std::size_t content_length = static_cast<unsigned char>(rest[1]) |
                                       static_cast<std::size_t>(static_cast<unsigned char>(rest[2]))
                                           << 8;
    rest.remove_prefix(3);
    const std::string name(rest.substr(0, name_length));
    rest.remove_prefix(std::min(name_length, rest.size()));
    const std::string content(rest.substr(0, content_length));
    rest.remove_prefix(std::min(content_length, rest.size()));
    // Only names that stay in the folder: the fuzzer must not write elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      continue;
    }
    std::ofstream(folder / name, std::ios::binary) << content;
  }
  (void)swaylet_desktop::own_charms::read_charm_folder(folder);
  swaylet_desktop::own_charms::register_all(root());
  for (const builtin::CharmEntry& entry : builtin::all_charms()) {
    if (!entry.id.starts_with(builtin::kOwnPrefix))
      continue;
    (void)builtin::load_charm(entry.id);
    builtin::forget_own(entry.id);
  }
  return 0;
}
