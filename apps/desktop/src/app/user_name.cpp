#include "app/user_name.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "swaylet_core/text.hpp"

namespace swaylet_desktop::user_name {

std::string from_gecos(std::string_view gecos) {
  std::string_view name = gecos.substr(0, gecos.find(','));
  if (!swaylet_core::text::is_valid_utf8(name))
    return "";
  return std::string(swaylet_core::text::trim(name));
}

std::string account_full_name() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    int failed = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (failed == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed != 0 || found == nullptr || entry.pw_gecos == nullptr)
      return "";
    return from_gecos(entry.pw_gecos);
  }
}

}  // namespace swaylet_desktop::user_name
