/*
 * Pins down how an install identifier is derived from a device value and which stored identifiers
 * are accepted. Sixteen raw bytes become the text form with the version and variant bits forced, a
 * platform word and device string are first cleaned and hashed into such bytes, and a shape check
 * covers identifiers read back. Fixed expected texts matter here, since a changed derivation would
 * give the same device a new identifier.
 */
#include "swaylet_core/install_id.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

namespace install_id = swaylet_core::install_id;

// Two bytes are partly overwritten. Byte 6 keeps its low four bits under a 4, so 06 becomes 46 and
// ff becomes 4f; byte 8 keeps its low six bits under binary 10, so 08 becomes 88 and ff becomes
// bf.
TEST(InstallId, FromDeviceValueSetsVersionAndVariant) {
  std::array<std::uint8_t, 16> counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) {
    counting[i] = static_cast<std::uint8_t>(i);
  }
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(install_id::from_device_value(counting), "00010203-0405-4607-8809-0a0b0c0d0e0f");
  EXPECT_EQ(install_id::from_device_value(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(install_id::from_device_value(zeros), "00000000-0000-4000-8000-000000000000");
}

TEST(InstallId, ForDeviceVectors) {
  // Expected values computed independently: SHA-256 over the derivation
  // label, NUL, the platform word, NUL and the lower-cased identifier.
  struct Case {
    const char* platform;
    const char* device;
    const char* id;  // nullptr: unusable
  };
  // Surrounding whitespace is removed before the length is judged: eight characters pass, while
  // seven padded with blanks still fail. The sixteen-character row without an id is refused for
  // its value, not its length.
  const Case cases[] = {
      {"linux", "4c4c4544003e5a1080528cc04f4d3532", "a4ceb9d0-8392-481b-b74b-fcbe3dca5d67"},
      {"linux", "  4C4C4544003E5A1080528CC04F4D3532\n", "a4ceb9d0-8392-481b-b74b-fcbe3dca5d67"},
      {"macos", "4C4C4544-003E-5A10-8052-8CC04F4D3532", "8b4ac623-c729-4425-b3e7-97c225a6f18a"},
      {"linux", "12345678", "3d927dfa-3328-4893-9e8e-df93ce9739aa"},
      {"linux", "1234567", nullptr},
      {"linux", " \t1234567 \n", nullptr},
      {"linux", "9774d56d682e549c", nullptr},
      {"linux", "00000000-0000-0000-0000-000000000000", nullptr},
      {"linux", "00000000000000000000000000000000", nullptr},
      {"linux", "", nullptr},
  };
  for (const Case& c : cases) {
    const auto id = install_id::for_device(c.platform, c.device);
    if (c.id == nullptr) {
      EXPECT_EQ(id, std::nullopt) << c.device;
    } else {
      EXPECT_EQ(id, c.id) << c.device;
      EXPECT_TRUE(install_id::is_valid(*id));
    }
  }
  // The platform word takes part in the derivation.
  EXPECT_NE(install_id::for_device("linux", "12345678"),
            install_id::for_device("macos", "12345678"));
}

TEST(InstallId, StoredIdentifierValidation) {
  // Several bad rows keep the right length of 36, with a moved dash, a "g" or a leading space, so
  // a length check alone would let them through.
  const std::pair<const char*, bool> cases[] = {
      {"a4ceb9d0-8392-481b-b74b-fcbe3dca5d67", true},
      // Only the shape is checked, not the version digit.
      {"00000000-0000-0000-0000-000000000000", true},
      {"A4CEB9D0-8392-481B-B74B-FCBE3DCA5D67", false},
      {"a4ceb9d0-8392-481b-b74b-fcbe3dca5d6", false},
      {"a4ceb9d0-8392-481b-b74b-fcbe3dca5d677", false},
      {"a4ceb9d08392-481b-b74b-fcbe3dca5d67-", false},
      {"a4ceb9d0-8392-481b-b74b-fcbe3dca5d6g", false},
      {" a4ceb9d0-8392-481b-b74b-fcbe3dca5d6", false},
      {"", false},
  };
  for (const auto& [id, valid] : cases) {
    EXPECT_EQ(install_id::is_valid(id), valid) << id;
  }
}

}  // namespace
