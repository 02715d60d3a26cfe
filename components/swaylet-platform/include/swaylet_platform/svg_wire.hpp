#pragma once

// SVG drawing requests to the helper process and its answers, as messages
// of worker_frame.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "swaylet_platform/worker_frame.hpp"
#include "swaylet_render/bitmap.hpp"

namespace swaylet_platform::svg_wire {

inline constexpr std::string_view kOperation = "svg";

worker_frame::Message request(std::string_view svg, std::uint32_t longest_side);

struct DrawRequest {
  std::string_view svg;
  std::uint32_t longest_side = 0;
};
// The request's parts (views into the message), or why it is not one.
std::expected<DrawRequest, std::string> read_request(const worker_frame::Message& message);

worker_frame::Message picture_answer(const swaylet_render::svg::Bitmap& picture);
worker_frame::Message error_answer(std::string_view text);

// The limits of an answer to a drawing of this size.
worker_frame::Limits answer_limits(std::uint32_t longest_side);

// The picture, or the drawing's error text, or a text saying the answer does
// not fit the request (a picture larger than asked, pixels that don't match
// the size).
std::expected<swaylet_render::svg::Bitmap, std::string> read_answer(
    const worker_frame::Message& answer, std::uint32_t longest_side);

}  // namespace swaylet_platform::svg_wire
