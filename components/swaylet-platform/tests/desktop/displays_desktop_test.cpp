/*
 * Checks how displays::enumerate names and identifies the one virtual screen, depending on the
 * EDID set on its output. The tests build a 128-byte EDID block, attach it to the output,
 * enumerate again and compare the id and name. The EDID is state on the X server that outlives a
 * test, so the fixture clears it after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "swaylet_platform/x11/displays.hpp"
#include "virtual_output.hpp"

namespace {

namespace displays = swaylet_platform::x11::displays;
using swaylet_platform_test::has_virtual_output;
using swaylet_platform_test::remove_virtual_edid;
using swaylet_platform_test::set_virtual_edid;

// TearDown also runs when a fatal assertion ends a test early, so no EDID leaks into the next
// test.
class DisplaysEnumerate : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(has_virtual_output()); }
  void TearDown() override { remove_virtual_edid(); }
};

// EDID stores the vendor high byte first, but the model and serial low byte first.
std::array<std::uint8_t, 128> edid_block(std::uint16_t vendor, std::uint16_t model,
                                         std::uint32_t serial, const char* name) {
  std::array<std::uint8_t, 128> b{};
  const std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::memcpy(b.data(), header, sizeof header);
  b[8] = vendor >> 8;
  b[9] = vendor & 0xff;
  b[10] = model & 0xff;
  b[11] = model >> 8;
  for (int i = 0; i < 4; ++i)
    b[12 + i] = (serial >> (8 * i)) & 0xff;
  // The first 18-byte descriptor starts at 54. Tag 0xfc marks it as the monitor name, whose text
  // starts at its byte 5 and holds at most 13 characters.
  b[54 + 3] = 0xfc;
  std::memcpy(b.data() + 54 + 5, name, std::min<std::size_t>(std::strlen(name), 13));
  std::uint8_t sum = 0;
  for (int i = 0; i < 127; ++i)
    sum = static_cast<std::uint8_t>(sum + b[i]);
  // The last byte makes all 128 add up to 0 modulo 256; a sum of 0 wraps to a checksum of 0.
  b[127] = static_cast<std::uint8_t>(0x100 - sum);
  return b;
}

TEST_F(DisplaysEnumerate, VirtualScreenWithoutEdidIsNumbered) {
  remove_virtual_edid();
  const auto list = displays::enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "x11-display-0");
  EXPECT_FALSE(list[0].name.empty());
  EXPECT_EQ(list[0].frame, (swaylet_core::display::DisplayRect{0, 0, 1280, 800}));
  EXPECT_EQ(list[0].scale, 1.0);
  EXPECT_TRUE(list[0].primary);
}

TEST_F(DisplaysEnumerate, EdidGivesTheStableIdAndName) {
  set_virtual_edid(edid_block(0x10ac, 0xa0c1, 0x00c0ffee, "Desk Monitor"));
  const auto list = displays::enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "x11-000010ac-0000a0c1-00c0ffee");
  EXPECT_EQ(list[0].name, "Desk Monitor");

  // A damaged EDID is not trusted for the id.
  auto damaged = edid_block(0x10ac, 0xa0c1, 0x00c0ffee, "Desk Monitor");
  // Turns the low serial byte from 0xee into 0x11 without renewing the checksum, so the block no
  // longer adds up and the numbered id comes back.
  damaged[12] ^= 0xff;
  set_virtual_edid(damaged);
  EXPECT_EQ(displays::enumerate().at(0).id, "x11-display-0");
}

}  // namespace
