/*
 * Turns drawing requests and their answers into lists of text fields and back. One side builds a
 * request and later decodes the answer; the other reads the request and replies with pixels or an
 * error text. Both readers check the field count, the leading word and the numbers before using
 * anything, and the decoder must be given the same longest side as the request.
 */
#include "swaylet_platform/svg_wire.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace swaylet_platform::svg_wire {

namespace {

constexpr std::string_view kNotAPicture = "the helper's answer is not a picture";
// Room for an error text beside the pixels.
constexpr std::size_t kTextBytes = 64 * 1024;
constexpr std::chrono::milliseconds kLongestLimit{600'000};

// Accepts plain decimal digits only: a sign, a space, trailing text as in "12x", or a value past
// 32 bits gives none.
std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

}  // namespace

worker_frame::Message request(std::string_view svg, std::uint32_t longest_side,
                              std::chrono::milliseconds time_limit) {
  // Keeps the limit within what read_request accepts, so a limit of -5 ms is sent as "1".
  const auto limit = std::clamp(time_limit, std::chrono::milliseconds(1), kLongestLimit);
  return {std::string(kOperation), std::string(svg), std::to_string(longest_side),
          std::to_string(limit.count())};
}

std::expected<DrawRequest, std::string> read_request(const worker_frame::Message& message) {
  if (message.size() != 4 || message[0] != kOperation)
    return std::unexpected("not a drawing request");
  const auto side = number(message[2]);
  const auto limit = number(message[3]);
  // A side of zero passes here; only the time limit has a range.
  if (!side || !limit || *limit == 0 || *limit > kLongestLimit.count())
    return std::unexpected("not a drawing request");
  return DrawRequest{message[1], *side, std::chrono::milliseconds(*limit)};
}

worker_frame::Message picture_answer(const swaylet_render::svg::Bitmap& picture) {
  // Pixels travel as raw 32-bit words in memory order, so both ends must share a byte order.
  std::string pixels(picture.pixels.size() * sizeof(std::uint32_t), '\0');
  std::memcpy(pixels.data(), picture.pixels.data(), pixels.size());
  return {"ok", std::to_string(picture.width), std::to_string(picture.height), std::move(pixels)};
}

worker_frame::Message error_answer(std::string_view text) {
  return {"error", std::string(text.substr(0, kTextBytes))};
}

// The text allowance also covers the "ok" and size fields: a side of 256 gives 262144 + 65536 =
// 327680 bytes.
worker_frame::Limits answer_limits(std::uint32_t longest_side) {
  // Widened first, since 65536 * 65536 would wrap to 0 in 32 bits.
  const std::size_t side = longest_side;
  return {.max_fields = 4, .max_bytes = side * side * sizeof(std::uint32_t) + kTextBytes};
}

std::expected<swaylet_render::svg::Bitmap, DrawError> read_answer(
    const worker_frame::Message& answer, std::uint32_t longest_side) {
  const auto not_a_picture = [] {
    return std::unexpected(DrawError{std::string(kNotAPicture), false});
  };
  // The flag is true when the text came from the helper and false for the fixed text above; an
  // empty error text counts as no picture.
  if (answer.size() == 2 && answer[0] == "error" && !answer[1].empty())
    return std::unexpected(DrawError{answer[1], true});
  if (answer.size() != 4 || answer[0] != "ok")
    return not_a_picture();
  const auto width = number(answer[1]);
  const auto height = number(answer[2]);
  if (!width || !height || *width == 0 || *height == 0 || *width > longest_side ||
      *height > longest_side)
    return not_a_picture();
  const std::size_t count = std::size_t{*width} * *height;
  // The copy below relies on this exact match, as it takes its length from the field and its room
  // from the sizes.
  if (answer[3].size() != count * sizeof(std::uint32_t))
    return not_a_picture();
  swaylet_render::svg::Bitmap picture;
  picture.width = *width;
  picture.height = *height;
  picture.pixels.resize(count);
  std::memcpy(picture.pixels.data(), answer[3].data(), answer[3].size());
  return picture;
}

}  // namespace swaylet_platform::svg_wire
