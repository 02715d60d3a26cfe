#include "swaylet_platform/x11/svg_drawing.hpp"

#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_platform/x11/worker_process.hpp"

namespace swaylet_platform::x11::svg_drawing {

namespace {

// Far beyond what the drawing's own budget lets a picture cost, even on a
// busy machine; a helper stuck longer is ended.
constexpr std::chrono::seconds kTimeLimit{30};

}  // namespace

std::expected<swaylet_render::svg::Bitmap, std::string> draw(std::string_view svg,
                                                             std::uint32_t longest_side) {
  auto answer = worker_process::exchange(svg_wire::request(svg, longest_side),
                                         {.answer_limits = svg_wire::answer_limits(longest_side),
                                          .time_limit = kTimeLimit,
                                          .stop = {}});
  if (!answer)
    return std::unexpected(answer.error().text());
  return svg_wire::read_answer(*answer, longest_side);
}

}  // namespace swaylet_platform::x11::svg_drawing
