#include "swaylet_core/crypto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace crypto = swaylet_core::crypto;

TEST(Crypto, Base64DecodingIsStrict) {
  struct Case {
    const char* text;
    const char* decoded;  // nullptr: refused
  };
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QQ", nullptr},      // padding required
      {"QQ=", nullptr},     // padding incomplete
      {"QQ===", nullptr},   // padding too long
      {"QR==", nullptr},    // unused bits not zero
      {"QUJ=", nullptr},    // unused bits not zero
      {"QQ==\n", nullptr},  // nothing is trimmed here
      {"Q Q==", nullptr},   // no inner white space
      {"QUJD\nQUJD", nullptr},
      {"QUJD=", nullptr},     // padding after a full group
      {"QQ==QQ==", nullptr},  // text after padding
      {"QU-D", nullptr},      // URL-safe alphabet is not base64 here
      {"QU_D", nullptr},
  };
  for (const Case& c : cases) {
    const auto r = crypto::base64_decode(c.text);
    if (c.decoded == nullptr) {
      EXPECT_FALSE(r) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(std::string(r->begin(), r->end()), c.decoded) << c.text;
    }
  }
}

TEST(Crypto, Base64RoundTripsEveryByte) {
  crypto::Bytes all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<std::uint8_t>(b));
  for (std::size_t n = 0; n <= 4; ++n) {
    const crypto::Bytes part(all.begin(), all.end() - static_cast<long>(n));
    EXPECT_EQ(crypto::base64_decode(crypto::base64_encode(part)), part) << n;
  }
}

TEST(Crypto, Sha256HexMatchesKnownDigests) {
  EXPECT_EQ(crypto::sha256_hex(crypto::as_bytes("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(crypto::sha256_hex(crypto::as_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
