#include "swaylet_platform/x11/hanging.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "swaylet_core/emoji.hpp"
#include "swaylet_platform/charm_world.hpp"
#include "swaylet_platform/clock.hpp"
#include "swaylet_platform/ritual_activity.hpp"
#include "swaylet_platform/tap_animation.hpp"
#include "swaylet_platform/x11/sound.hpp"
#include "swaylet_platform/x11/svg_drawing.hpp"
#include "swaylet_render/image.hpp"

namespace swaylet_platform::x11::hanging {

namespace {

using swaylet_core::builtin::LoadedCharm;
using swaylet_render::svg::Bitmap;

// The id of the charm that shows the emoji the user chose.
constexpr std::string_view kEmojiCharm = "emoji";

// The player of every charm's sounds: changing the charm lets a playing sound ring out.
sound::SoundPlayer& player() {
  static sound::SoundPlayer sounds;
  return sounds;
}

std::uint64_t seed_now() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                    std::chrono::nanoseconds(1));
}

overlay::PictureResult helper_drawing(std::string_view svg, std::uint32_t size,
                                      std::stop_token stop) {
  auto drawn = svg_drawing::draw(svg, size, std::move(stop));
  if (!drawn) {
    return std::unexpected(std::move(drawn.error().text));
  }
  return std::move(*drawn);
}

SvgPictures& svg_pictures() {
  static SvgPictures pictures{.known = nullptr, .draw = helper_drawing};
  return pictures;
}

overlay::PictureResult draw_raster(std::span<const std::uint8_t> bytes, std::uint32_t size) {
  auto decoded = swaylet_render::image::decode_png(bytes);
  if (!decoded) {
    return std::unexpected(decoded.error().text());
  }
  auto resized = swaylet_render::image::resize_longest(*decoded, size);
  if (!resized) {
    return std::unexpected(resized.error().text());
  }
  return std::move(*resized);
}

// An SVG picture as the application has it, whose text `owner` keeps: each
// charm keeps its own copy of the ways, so a later set_svg_pictures never
// changes one being drawn.
overlay::CharmPicture svg_picture(std::string_view svg, std::shared_ptr<const void> owner) {
  const SvgPictures& ways = svg_pictures();
  overlay::CharmPicture picture;
  if (ways.known) {
    picture.known = [known = ways.known, svg, owner](std::uint32_t size) {
      return known(svg, size);
    };
  }
  picture.draw = [draw = ways.draw, svg, owner](std::uint32_t size, std::stop_token stop) {
    return draw(svg, size, std::move(stop));
  };
  return picture;
}

CharmExtras extras_of(const std::shared_ptr<const LoadedCharm>& charm) {
  CharmExtras extras;
  if (charm->manifest.animation) {
    extras.tap_frames = [charm](const Bitmap* still) {
      return tap_animation::TapFrames::load(*charm, still);
    };
  }
  if (charm->manifest.clock) {
    extras.dial = clock::dial_of(*charm->manifest.clock);
  }
  extras.stop_sound = [] { player().stop_current(); };
  extras.set_sound = [](bool muted, float volume) {
    player().set_muted(muted);
    player().set_volume(volume);
  };
  return extras;
}

}  // namespace

void set_svg_pictures(SvgPictures pictures) {
  if (!pictures.draw) {
    pictures.draw = helper_drawing;
  }
  svg_pictures() = std::move(pictures);
}

std::expected<overlay::HangingCharm, std::string> make(const LoadedCharm& charm, const Look& look,
                                                       std::uint64_t seed) {
  auto built = build_world(charm.manifest, look.size_scale, look.cord_scale, {0.0f, 0.0f}, seed);
  if (!built) {
    return std::unexpected(built.error().message());
  }
  // The picture's ways keep their own copy of the charm, whose row owns the
  // bytes (they run on the drawing thread too).
  auto kept = std::make_shared<const LoadedCharm>(charm);
  overlay::CharmPicture picture;
  if (kept->artwork) {
    if (const auto* svg = std::get_if<swaylet_core::builtin::SvgPicture>(&*kept->artwork)) {
      picture = svg_picture(svg->text, kept);
    } else {
      picture.draw = [kept](std::uint32_t size, std::stop_token) {
        return draw_raster(std::get<swaylet_core::builtin::RasterPicture>(*kept->artwork).bytes,
                           size);
      };
    }
  } else if (charm.manifest.id == kEmojiCharm) {
    // Only the emoji charm shows the chosen emoji; another charm without a
    // picture of its own is drawn as a plain disc.
    const auto row = look.emoji ? swaylet_core::emoji::find(*look.emoji) : std::nullopt;
    // The emoji table lives as long as the program.
    picture = svg_picture((row ? *row : swaylet_core::emoji::default_emoji()).svg, nullptr);
  }
  auto play = [kept](const swaylet_core::ritual::SoundCue& cue) {
    if (const auto bytes = swaylet_core::builtin::charm_file(*kept, cue.file)) {
      player().play(cue.file, *bytes, cue.volume);
    } else {
      fmt::print(stderr, "[swaylet] missing sound {}\n", cue.file);
    }
  };
  overlay::HangingCharm hanging{
      .id = charm.manifest.id,
      .world = std::move(built->world),
      .measures = built->measures,
      .picture = std::move(picture),
      .attach = charm.manifest.attach
                    ? std::optional<std::pair<float, float>>(
                          {(*charm.manifest.attach)[0], (*charm.manifest.attach)[1]})
                    : std::nullopt,
      .activity = std::make_unique<RitualActivity>(charm.manifest.ritual, seed ^ 0x5eed, play,
                                                   extras_of(kept)),
      .source = kept,
      .look = look,
      .built = look,
  };
  return hanging;
}

std::expected<void, overlay::OverlayError> install(bool debug_physics, const std::string& id,
                                                   const overlay::Placement& placement,
                                                   const Look& look) {
  auto charm = swaylet_core::builtin::load_charm(id);
  if (!charm) {
    return std::unexpected(overlay::OverlayError{charm.error().message()});
  }
  auto hanging = make(*charm, look, seed_now());
  if (!hanging) {
    return std::unexpected(overlay::OverlayError{hanging.error()});
  }
  return overlay::install_hanging(debug_physics, std::move(*hanging), placement);
}

namespace {

std::expected<void, std::string> rehang(const LoadedCharm& charm, const Look& look) {
  auto hanging = make(charm, look, seed_now());
  if (!hanging) {
    return std::unexpected(hanging.error());
  }
  overlay::replace_hanging(std::move(*hanging));
  return {};
}

}  // namespace

std::expected<void, std::string> set_charm(const std::string& id) {
  auto charm = swaylet_core::builtin::load_charm(id);
  if (!charm) {
    return std::unexpected(charm.error().message());
  }
  const auto hanging = overlay::hanging_source();
  if (!hanging) {
    return {};
  }
  return rehang(*charm, hanging->look);
}

std::expected<void, std::string> set_emoji(const std::string& emoji) {
  if (!swaylet_core::emoji::find(emoji)) {
    return std::unexpected(fmt::format("unknown emoji {}", emoji));
  }
  const auto hanging = overlay::hanging_source();
  if (!hanging) {
    return {};
  }
  Look look = hanging->look;
  look.emoji = emoji;
  // Another charm only remembers the emoji until the emoji charm is hung.
  if (hanging->charm->manifest.id != kEmojiCharm) {
    overlay::set_look(look);
    return {};
  }
  return rehang(*hanging->charm, look);
}

std::expected<void, std::string> set_scale(float size_scale, float cord_scale) {
  const auto hanging = overlay::hanging_source();
  if (!hanging) {
    return {};
  }
  // The size it hangs at leaves the charm as it is: a rebuild would draw its
  // picture again and start its swing anew. A size a failed rebuild stored
  // is tried again.
  if (hanging->built.size_scale == size_scale && hanging->built.cord_scale == cord_scale) {
    overlay::set_look({hanging->look.emoji, size_scale, cord_scale});
    return {};
  }
  Look look = hanging->look;
  look.size_scale = size_scale;
  look.cord_scale = cord_scale;
  overlay::set_look(look);
  return rehang(*hanging->charm, look);
}

}  // namespace swaylet_platform::x11::hanging
