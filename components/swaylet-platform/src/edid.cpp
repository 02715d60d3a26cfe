#include "swaylet_platform/edid.hpp"

#include <algorithm>
#include <array>

namespace swaylet_platform::edid {

namespace {

constexpr std::size_t kBaseBlockSize = 128;
constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
constexpr std::size_t kDescriptorOffsets[] = {54, 72, 90, 108};
constexpr std::size_t kDescriptorSize = 18;
constexpr std::uint8_t kMonitorNameTag = 0xfc;

// The name is up to 13 bytes of printable ASCII ended by a line feed and padded
// with spaces; anything else is dropped rather than trusted as text.
std::string descriptor_text(std::span<const std::uint8_t> text) {
  std::string out;
  for (std::uint8_t byte : text) {
    if (byte == 0x0a || byte == 0x00)
      break;
    if (byte >= 0x20 && byte < 0x7f)
      out.push_back(static_cast<char>(byte));
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

}  // namespace

std::string_view message(EdidError error) {
  switch (error) {
    case EdidError::TooShort:
      return "EDID block shorter than 128 bytes";
    case EdidError::BadHeader:
      return "EDID block without its fixed header";
    case EdidError::BadChecksum:
      return "EDID block with a wrong checksum";
  }
  return "EDID block unreadable";
}

std::expected<Identity, EdidError> parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBaseBlockSize)
    return std::unexpected(EdidError::TooShort);
  const auto block = bytes.first(kBaseBlockSize);
  if (!std::equal(kHeader.begin(), kHeader.end(), block.begin())) {
    return std::unexpected(EdidError::BadHeader);
  }
  std::uint8_t sum = 0;
  for (std::uint8_t byte : block)
    sum = static_cast<std::uint8_t>(sum + byte);
  if (sum != 0)
    return std::unexpected(EdidError::BadChecksum);

  Identity identity;
  identity.vendor = (std::uint32_t{block[8]} << 8) | block[9];  // big-endian, unlike the rest
  identity.model = std::uint32_t{block[10]} | (std::uint32_t{block[11]} << 8);
  identity.serial = std::uint32_t{block[12]} | (std::uint32_t{block[13]} << 8) |
                    (std::uint32_t{block[14]} << 16) | (std::uint32_t{block[15]} << 24);
  for (std::size_t offset : kDescriptorOffsets) {
    const auto d = block.subspan(offset, kDescriptorSize);
    // Display descriptors start with a zero pixel clock; detailed timings do not.
    if (d[0] == 0 && d[1] == 0 && d[3] == kMonitorNameTag) {
      identity.name = descriptor_text(d.subspan(5));
      break;
    }
  }
  return identity;
}

}  // namespace swaylet_platform::edid
