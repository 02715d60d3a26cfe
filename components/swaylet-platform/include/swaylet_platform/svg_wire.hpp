#pragma once

// SVG drawing requests to the helper process and its answers, as messages
// of worker_frame.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "swaylet_platform/worker_frame.hpp"
#include "swaylet_render/bitmap.hpp"

namespace swaylet_platform::svg_wire {

inline constexpr std::string_view kOperation = "svg";

// What the helper answers for a drawing it stopped at its time limit.
inline constexpr std::string_view kTooLongText = "drawing it took too long";

// A drawing is stopped when it takes longer than `time_limit` (1 ms to 10 min).
worker_frame::Message request(std::string_view svg, std::uint32_t longest_side,
                              std::chrono::milliseconds time_limit);

struct DrawRequest {
  std::string_view svg;
  std::uint32_t longest_side = 0;
  std::chrono::milliseconds time_limit{0};
};
// The request's parts (views into the message), or why it is not one.
std::expected<DrawRequest, std::string> read_request(const worker_frame::Message& message);

worker_frame::Message picture_answer(const swaylet_render::svg::Bitmap& picture);
worker_frame::Message error_answer(std::string_view text);

// The limits of an answer to a drawing of this size.
worker_frame::Limits answer_limits(std::uint32_t longest_side);

// Why a picture was not drawn.
struct DrawError {
  std::string text;
  // The drawing's own answer (refused, not a picture, too long to draw):
  // the same document at the same size is never drawn. Otherwise the helper
  // or its answer failed, and another try may draw it.
  bool lasting = false;

  friend bool operator==(const DrawError&, const DrawError&) = default;
};

// The picture, or the drawing's error text, or a text saying the answer does
// not fit the request (a picture larger than asked, pixels that don't match
// the size).
std::expected<swaylet_render::svg::Bitmap, DrawError> read_answer(
    const worker_frame::Message& answer, std::uint32_t longest_side);

}  // namespace swaylet_platform::svg_wire
