#pragma once

// Signs test catalogues with a key made from a fixed seed. The key belongs to
// the tests alone; the program verifies with whatever key it is given.

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "swaylet_core/catalog.hpp"
#include "swaylet_core/crypto.hpp"

namespace catalog_signing {

struct TestKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  std::string public_base64() const { return swaylet_core::crypto::base64_encode(public_key); }
};

inline TestKey key_from_seed(unsigned char fill) {
  TestKey k;
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  seed.fill(fill);
  if (sodium_init() < 0)
    std::abort();
  crypto_sign_seed_keypair(k.public_key.data(), k.secret_key.data(), seed.data());
  return k;
}

inline const TestKey& test_key() {
  static const TestKey key = key_from_seed(7);
  return key;
}

// A second signer, for catalogues signed with a key the program does not hold.
inline const TestKey& stranger_key() {
  static const TestKey key = key_from_seed(42);
  return key;
}

inline std::string sign_bytes(std::string_view message, const TestKey& key = test_key()) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.secret_key.data());
  return swaylet_core::crypto::base64_encode(signature);
}

// An envelope whose signature covers exactly `payload`.
inline swaylet_core::catalog::SignedCatalog signed_envelope(std::string_view payload,
                                                            const TestKey& key = test_key()) {
  return {swaylet_core::crypto::base64_encode(swaylet_core::crypto::as_bytes(payload)),
          sign_bytes(payload, key)};
}

}  // namespace catalog_signing
