// Fuzzes everything a downloaded catalogue passes through: the envelope
// reader and the verification gate, and, behind a valid signature, the
// payload reader, the validation and the application to the registries.
//
// The first byte picks the path: even, the rest is an envelope's JSON text
// checked with the harness's key; odd, the rest is a payload that the harness
// signs first, so the fuzzer reaches the code behind the signature.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "swaylet_core/banners.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"

namespace {

namespace catalog = swaylet_core::catalog;
namespace crypto = swaylet_core::crypto;

struct HarnessKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::string public_base64;

  HarnessKey() {
    if (sodium_init() < 0) {
      std::abort();
    }
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(0x5a);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    public_base64 = crypto::base64_encode(public_key);
  }
};

const HarnessKey& harness_key() {
  static const HarnessKey key;
  return key;
}

void run(const catalog::SignedCatalog& envelope) {
  const auto verified = catalog::verify(envelope, harness_key().public_base64);
  if (!verified) {
    (void)verified.error().to_string();
    return;
  }
  verified->apply();
  (void)swaylet_core::features::all();
  (void)swaylet_core::banners::on_today(swaylet_core::banners::all(), 20000, "IN");
  (void)catalog::new_version_for(catalog::latest_versions(),
                                 &catalog::LatestVersions::linux_version, "0.1.11");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    const auto envelope = catalog::SignedCatalog::from_json_text(rest);
    if (envelope) {
      (void)envelope->to_json_text();
      run(*envelope);
    }
    return 0;
  }
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(rest.data()), rest.size(),
                       harness_key().secret_key.data());
  run({crypto::base64_encode(crypto::as_bytes(rest)), crypto::base64_encode(signature)});
  return 0;
}
