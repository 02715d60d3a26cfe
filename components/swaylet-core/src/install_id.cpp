/*
 * Derives a stable identifier in UUID form from a device's own id, and checks the form of such
 * identifiers. for_device hashes a label, the platform and the trimmed, lower-cased id, and
 * from_device_value formats the first half of the digest. The same input gives the same
 * identifier, so nothing about the hashed bytes may change.
 */
#include "swaylet_core/install_id.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "swaylet_core/crypto.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::install_id {

namespace {

// Names the derivation and its version. Every installation's identifier
// depends on it: never change it.
constexpr std::string_view kDerivationLabel = "swaylet-install-v1";
static_assert(kDerivationLabel.size() == 18);

// Shared by a whole class of devices, so it identifies none of them.
constexpr std::string_view kSharedPlaceholder = "9774d56d682e549c";

constexpr bool is_hyphen_position(std::size_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

std::string from_device_value(std::span<const std::uint8_t, 16> bytes) {
  std::array<std::uint8_t, 16> b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  // Sets the version 4 and variant bits of a UUID: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
  // becomes 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(kLength);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out += '-';
    }
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

std::optional<std::string> for_device(std::string_view platform, std::string_view device_id) {
  // Ids that are too short, shared, or made only of zeros and hyphens give nothing, as different
  // devices could end up with one identifier.
  const std::string_view trimmed = text::trim(device_id);
  if (trimmed.size() < 8 || trimmed == kSharedPlaceholder ||
      trimmed.find_first_not_of("0-") == std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> input;
  const auto append = [&input](std::string_view part) {
    input.insert(input.end(), part.begin(), part.end());
  };
  append(kDerivationLabel);
  // The zero byte marks where a part ends, so "ab" then "c" hashes differently from "a" then "bc".
  input.push_back(0);
  append(platform);
  input.push_back(0);
  for (const char c : trimmed) {
    input.push_back(static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  const std::array<std::uint8_t, 32> digest = crypto::sha256(input);
  return from_device_value(std::span<const std::uint8_t, 16>(digest.data(), 16));
}

// Checks the form only: upper-case hex is refused, but the version and variant digits are not
// examined.
bool is_valid(std::string_view id) {
  if (id.size() != kLength) {
    return false;
  }
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool ok =
        is_hyphen_position(i) ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace swaylet_core::install_id
