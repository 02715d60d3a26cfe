#pragma once

// The few cryptographic primitives the core library needs, each a thin
// wrapper over libsodium so that nothing above it handles raw library calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_core::crypto {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// Standard base64 (RFC 4648 section 4), strictly: canonical padding is
// required, no character outside the alphabet may appear (white space
// included), and the unused low bits of the last character must be zero.
// Nothing is trimmed here.
std::optional<Bytes> base64_decode(std::string_view text);
std::string base64_encode(std::span<const std::uint8_t> bytes);

// SHA-256 as its 32 bytes.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// True when the 32 bytes decompress to a point of the Ed25519 curve that can
// serve as a public key.
bool is_valid_ed25519_public_key(std::span<const std::uint8_t> key);

// Ed25519 (RFC 8032) over the message itself. False for a key or signature of
// the wrong length.
bool ed25519_verify(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> public_key);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace swaylet_core::crypto
