#include "swaylet_platform/x11/svg_drawing.hpp"

#include "swaylet_platform/x11/worker_process.hpp"

namespace swaylet_platform::x11::svg_drawing {

namespace {

// Beyond the drawing's own limit: a helper to start on a busy machine. A
// helper silent past both is ended.
constexpr std::chrono::seconds kHelperGrace{10};
// Drawings wait only behind other drawings.
constexpr std::chrono::seconds kWaitLimit{30};

}  // namespace

std::expected<swaylet_render::svg::Bitmap, svg_wire::DrawError> draw(
    std::string_view svg, std::uint32_t longest_side, std::stop_token stop,
    std::chrono::milliseconds time_limit) {
  auto answer =
      worker_process::exchange_drawing(svg_wire::request(svg, longest_side, time_limit),
                                       {.answer_limits = svg_wire::answer_limits(longest_side),
                                        .time_limit = time_limit + kHelperGrace,
                                        .wait_limit = kWaitLimit,
                                        .stop = std::move(stop)});
  if (!answer)
    return std::unexpected(svg_wire::DrawError{answer.error().text(), false});
  return svg_wire::read_answer(*answer, longest_side);
}

}  // namespace swaylet_platform::x11::svg_drawing
