#include "swaylet_platform/edid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using swaylet_platform::edid::EdidError;
using swaylet_platform::edid::parse;

using Block = std::array<std::uint8_t, 128>;

void fix_checksum(Block& b) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 127; ++i)
    sum = static_cast<std::uint8_t>(sum + b[i]);
  b[127] = static_cast<std::uint8_t>(0x100 - sum);
}

// A base block as a monitor sends it: "DEL" 0xa0c1, serial 0x12345678, a
// detailed timing first and the name in the second descriptor.
Block monitor_block() {
  Block b{};
  const std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::memcpy(b.data(), header, sizeof header);
  b[8] = 0x10;  // "DEL" packed into five-bit letters, big-endian
  b[9] = 0xac;
  b[10] = 0xc1;  // product code, little-endian
  b[11] = 0xa0;
  b[12] = 0x78;
  b[13] = 0x56;
  b[14] = 0x34;
  b[15] = 0x12;
  b[54] = 0x4d;  // pixel clock of a detailed timing: not a descriptor
  b[55] = 0xd0;
  b[72 + 3] = 0xfc;
  std::memcpy(b.data() + 72 + 5, "DELL U2720Q\n ", 13);
  fix_checksum(b);
  return b;
}

TEST(Edid, ReadsNumbersAndName) {
  const Block b = monitor_block();
  const auto id = parse(b);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->vendor, 0x10acu);
  EXPECT_EQ(id->model, 0xa0c1u);
  EXPECT_EQ(id->serial, 0x12345678u);
  EXPECT_EQ(id->name, "DELL U2720Q");
}

TEST(Edid, NameWithoutLineFeedAndUnprintableBytes) {
  Block b = monitor_block();
  std::memcpy(b.data() + 72 + 5,
              "AB\x01\x80"
              "CDEFGHIJKL",
              13);
  fix_checksum(b);
  const auto id = parse(b);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->name, "ABCDEFGHIJK");
}

TEST(Edid, NoNameDescriptorGivesEmptyName) {
  Block b = monitor_block();
  b[72 + 3] = 0xff;  // serial-text descriptor instead
  fix_checksum(b);
  EXPECT_EQ(parse(b)->name, "");
}

TEST(Edid, ExtensionBlocksAreIgnored) {
  const Block b = monitor_block();
  std::vector<std::uint8_t> with_extension(b.begin(), b.end());
  with_extension.resize(256, 0x42);
  EXPECT_EQ(parse(with_extension)->serial, 0x12345678u);
}

TEST(Edid, RefusesDamagedBlocks) {
  Block bad_header = monitor_block();
  bad_header[1] = 0;
  fix_checksum(bad_header);
  Block bad_sum = monitor_block();
  bad_sum[12] ^= 1;
  const Block good = monitor_block();
  EXPECT_EQ(parse(bad_header).error(), EdidError::BadHeader);
  EXPECT_EQ(parse(bad_sum).error(), EdidError::BadChecksum);
  EXPECT_EQ(parse(std::span(good).first(127)).error(), EdidError::TooShort);
}

}  // namespace
