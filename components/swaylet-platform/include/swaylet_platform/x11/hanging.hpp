#pragma once

// Hanging a charm by id: the registry's charm turned into what the overlay
// draws and moves, with its pictures, ritual and sounds. Main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "swaylet_core/builtin.hpp"
#include "swaylet_platform/x11/overlay.hpp"

namespace swaylet_platform::x11::hanging {

using Look = overlay::Look;

// How charm pictures in SVG are had: drawn by the helper process
// (svg_drawing::draw) unless the application sets a way that keeps what was
// drawn and what could not be. Set it before the first charm is made; empty
// parts take the helper's (or nothing known). Main thread.
struct SvgPictures {
  // What is known without drawing, quickly, on the main thread (a kept
  // picture, a remembered refusal); none when it must be drawn.
  std::function<std::optional<overlay::PictureResult>(std::string_view svg,
                                                      std::uint32_t longest_side)>
      known;
  // The drawing, off the main thread; ends early once `stop` is requested.
  std::function<overlay::PictureResult(std::string_view svg, std::uint32_t longest_side,
                                       std::stop_token stop)>
      draw;
};
void set_svg_pictures(SvgPictures pictures);

// The overlay's form of a loaded charm. Fails when the charm's physics at
// these scales do not validate.
std::expected<overlay::HangingCharm, std::string> make(
    const swaylet_core::builtin::LoadedCharm& charm, const Look& look, std::uint64_t seed);

// Installs the overlay with the charm `id` hanging at `placement`.
std::expected<void, overlay::OverlayError> install(bool debug_physics, const std::string& id,
                                                   const overlay::Placement& placement,
                                                   const Look& look);
// Replaces the hanging charm, keeping the emoji and scales. Loads from the
// registry; without an installed (or with a busy) overlay it does nothing.
std::expected<void, std::string> set_charm(const std::string& id);
// Shows another emoji; an emoji outside the table is refused. The emoji charm
// is rebuilt from its hanging copy; another charm only remembers the emoji.
std::expected<void, std::string> set_emoji(const std::string& emoji);
// Rebuilds the hanging copy at new scales, which stay stored even when the
// rebuild fails (the old world keeps hanging, and the same scales asked
// again are tried again); the scales it hangs at change nothing.
std::expected<void, std::string> set_scale(float size_scale, float cord_scale);

}  // namespace swaylet_platform::x11::hanging
