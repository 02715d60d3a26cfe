/*
 * Joins the pieces in one expression; empty bytes still give a complete URL, such as
 * "data:image/png;base64,".
 */
#include "app/data_url.hpp"

#include "swaylet_core/crypto.hpp"

namespace swaylet_desktop {

std::string data_url(std::string_view media_type, std::span<const std::uint8_t> bytes) {
  return "data:" + std::string(media_type) + ";base64," +
         swaylet_core::crypto::base64_encode(bytes);
}

}  // namespace swaylet_desktop
