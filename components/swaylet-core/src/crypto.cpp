/*
 * Wraps libsodium for standard base64, SHA-256 and Ed25519 signature checks, taking spans and
 * returning plain values. Each public function makes sure the library is initialised before using
 * it, so callers need no set-up call. Malformed input gives an empty optional or false, while a
 * library that cannot start ends the process.
 */
#include "swaylet_core/crypto.hpp"

#include <sodium.h>

#include <cstdlib>

namespace swaylet_core::crypto {

namespace {

// libsodium must be initialised once before use; sodium_init is safe to call
// from several threads, and a failure means the library cannot work at all.
void ensure_initialised() {
  // The static initialiser runs once even when threads race here. sodium_init returns 0 the first
  // time and 1 if it was already done, so just a negative result is a failure.
  static const bool ready = [] { return sodium_init() >= 0; }();
  if (!ready) {
    std::abort();
  }
}

}  // namespace

std::optional<Bytes> base64_decode(std::string_view text) {
  ensure_initialised();
  // Four characters carry three bytes; the extra 3 covers an incomplete last group and keeps the
  // buffer non-empty for empty text.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // The decoder stops quietly at the first character it cannot use.
  if (end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  ensure_initialised();
  // The length macro counts the terminating NUL: 3 bytes need 4 characters plus 1.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  static_assert(crypto_hash_sha256_BYTES == 32);
  ensure_initialised();
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  const std::array<std::uint8_t, 32> digest = sha256(bytes);
  // 32 bytes give 64 hex digits, plus one place for the NUL that sodium_bin2hex writes and
  // pop_back removes.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();
  return hex;
}

bool is_valid_ed25519_public_key(std::span<const std::uint8_t> key) {
  ensure_initialised();
  // The size test must come first, because the point check takes a bare pointer and reads a full
  // key from it.
  return key.size() == crypto_sign_PUBLICKEYBYTES && crypto_core_ed25519_is_valid_point(key.data());
}

bool ed25519_verify(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> public_key) {
  ensure_initialised();
  // libsodium receives no lengths for the signature and key, so wrong sizes must stop here or it
  // would read past the spans.
  if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES) {
    return false;
  }
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     public_key.data()) == 0;
}

}  // namespace swaylet_core::crypto
