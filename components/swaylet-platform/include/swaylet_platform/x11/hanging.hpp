#pragma once

// Hanging a charm by id: the registry's charm turned into what the overlay
// draws and moves, with its pictures, ritual and sounds. Main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "swaylet_core/builtin.hpp"
#include "swaylet_platform/x11/overlay.hpp"

namespace swaylet_platform::x11::hanging {

using Look = overlay::Look;

// How charm pictures in SVG are drawn: by the helper process
// (svg_drawing::draw) unless the application sets a way that keeps what was
// drawn. Set it before the first charm is made; an empty one restores the
// helper's. Main thread.
using SvgDrawer = std::function<std::expected<swaylet_render::svg::Bitmap, std::string>(
    std::string_view svg, std::uint32_t longest_side)>;
void set_svg_drawer(SvgDrawer drawer);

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
