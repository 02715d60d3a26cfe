/*
 * Settles how this computer appears in the install report: an identifier and a readable name.
 * ensure_install_id goes through its sources from the most lasting to a random one, and setup puts
 * the result into the state it then saves. computer_name picks a raw name and hands it to
 * clean_device_name, which walks the text one UTF-8 sequence at a time through decode.
 */
#include "server/install_identity.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "swaylet_core/install_id.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop {

namespace {

std::optional<std::string> read_machine_id(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return std::nullopt;
  }
  return line;
}

std::optional<std::array<std::uint8_t, 16>> random_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked for, so each call continues behind those already
  // filled. A call interrupted by a signal is made again.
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

constexpr char32_t kReplacement = 0xFFFD;

// One UTF-8 sequence at `i`: its length and code point; a byte that starts no
// valid sequence reads as the replacement character.
std::pair<std::size_t, char32_t> decode(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte alone suggests the length. A continuation byte (0x80 to 0xBF) gets length 1 and
  // then fails the validity test, as does a sequence cut off by the end of the text.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i + length > text.size() || !swaylet_core::text::is_valid_utf8(text.substr(i, length))) {
    return {1, kReplacement};
  }
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return {length, point};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) {
  return c <= 31 || (c >= 127 && c <= 159);
}

}  // namespace

std::string clean_device_name(std::string_view name) {
  std::string kept;
  std::size_t characters = 0;
  bool gap = false;
  for (std::size_t i = 0; i < name.size() && characters < 60;) {
    const auto [length, point] = decode(name, i);
    // A bad byte is replaced by an encoded U+FFFD, which keeps the result valid UTF-8. A U+FFFD
    // already in the name has length 3 and is copied as it is.
    const std::string_view unit =
        length == 1 && point == kReplacement ? "\xEF\xBF\xBD" : name.substr(i, length);
    i += length;
    // Tested before the control characters because tab, line feed and 0x85 are both: they must
    // separate words, not vanish. The gap is written only when another character follows, so a run
    // becomes one space.
    if (is_white_space(point)) {
      gap = !kept.empty();
      continue;
    }
    if (is_control(point)) {
      continue;
    }
    if (gap) {
      kept += ' ';
      ++characters;
      gap = false;
      // The space itself can be the 60th character; the loop stops before adding a 61st, and the
      // trim below removes the space.
      if (characters == 60) {
        break;
      }
    }
    kept += unit;
    ++characters;
  }
  return std::string(swaylet_core::text::trim(kept));
}

std::string computer_name(std::optional<std::string_view> computername_variable,
                          std::optional<std::string_view> hostname_variable,
                          std::string_view host_name) {
  // A variable that isn't valid UTF-8 counts as unset, so a broken COMPUTERNAME still lets
  // HOSTNAME have its turn.
  auto usable = [](std::optional<std::string_view> value) {
    return value && swaylet_core::text::is_valid_utf8(*value) ? value : std::nullopt;
  };
  computername_variable = usable(computername_variable);
  const auto variable = computername_variable ? computername_variable : usable(hostname_variable);
  if (variable && !swaylet_core::text::is_blank(*variable)) {
    return clean_device_name(*variable);
  }
  // Only the part before a first zero byte counts. "my-pc.local" then becomes "my pc"; names from
  // the variables keep their hyphens.
  std::string host(host_name.substr(0, host_name.find('\0')));
  while (host.ends_with(".local")) {
    host.resize(host.size() - 6);
  }
  std::replace(host.begin(), host.end(), '-', ' ');
  return clean_device_name(host);
}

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
  // Reached when the machine id can't be read or yields no identifier. These bytes differ at each
  // call, so the identifier lasts only if the caller stores it.
  if (const auto bytes = random_bytes()) {
    return install_id::from_device_value(*bytes);
  }
  return std::nullopt;
}

}  // namespace swaylet_desktop
