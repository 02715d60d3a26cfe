#include "photo/photo_charms.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "app/data_url.hpp"
#include "app/file_read.hpp"
#include "catalogue/catalog_sync.hpp"
#include "charm/own_charms.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "photo/sharing.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_render/image.hpp"
#include "swaylet_shell/main_loop.hpp"

namespace swaylet_desktop::photo_charms {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;
namespace json = swaylet_core::json;
namespace photo = swaylet_core::photo;
using controller::App;
using swaylet_core::app_state::AppState;

namespace {

constexpr std::string_view kArtwork = "artwork.png";
constexpr std::string_view kManifest = "manifest.json";
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kIdBytes = 5;
// Draws of a new id before giving up; from the fifth on the clock and a
// counter stand in for the random source, so a source that keeps giving the
// same bytes cannot hold the loop.
constexpr int kRandomDraws = 4;
constexpr int kMaxDraws = 64;
constexpr float kPreviewLoudness = 0.5f;

bool create_switched_on() {
  return swaylet_core::features::usable("create");
}

// A picture the overlay can draw: a PNG within the size limits whose whole
// data decodes (a truncated file fails, and so do dimensions beyond the
// decoder's limit, refused before any pixel is decoded).
bool is_usable_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPngSignature.size() || bytes.size() > kMaxPictureBytes)
    return false;
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()))
    return false;
  return swaylet_render::image::decode_png(bytes).has_value();
}

std::size_t own_charm_count(App& app) {
  auto ids = app.charms.listable();
  return static_cast<std::size_t>(std::count_if(ids.begin(), ids.end(), [](const std::string& id) {
    return id.starts_with(builtin::kOwnPrefix);
  }));
}

// "own-" and ten lower-case hexadecimal digits: five bytes of the random
// source, or of the clock and a counter where it fails.
std::string new_id(App& app, int draw) {
  std::array<std::uint8_t, kIdBytes> bytes{};
  const bool random = draw < kRandomDraws && app.options.random_fill(bytes);
  if (!random) {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t value = static_cast<std::uint64_t>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
                          counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < kIdBytes; ++i)
      bytes[i] = static_cast<std::uint8_t>(value >> (8 * (kIdBytes - 1 - i)));
  }
  std::string id(builtin::kOwnPrefix);
  for (std::uint8_t byte : bytes)
    id += fmt::format("{:02x}", byte);
  return id;
}

bool is_listed(App& app, const std::string& id) {
  auto ids = app.charms.listable();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

builtin::Bytes as_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A new charm: its id, the manifest made for that id, and its folder.
struct NewCharm {
  std::string id;
  swaylet_core::manifest::CharmManifest manifest;
  fs::path folder;
};

// Makes the new charm's folder, and only a folder this call creates: mkdir
// fails on any existing name, so an id that names another charm's folder is
// never used (a registered own charm without a folder counts as taken too).
// A taken id draws again, and the manifest follows the id.
std::expected<NewCharm, std::string> claim_folder(App& app, const fs::path& own_charms,
                                                  const photo::PhotoOptions& options,
                                                  NewCharm charm) {
  int error = EEXIST;
  for (int draw = 1; draw <= kMaxDraws; ++draw) {
    if (!is_listed(app, charm.id)) {
      charm.folder = own_charms / charm.id;
      if (::mkdir(charm.folder.c_str(), 0700) == 0)
        return charm;
      error = errno;
      if (error != EEXIST)
        break;
    }
    charm.id = new_id(app, draw);
    auto manifest = photo::manifest(charm.id, options);
    if (!manifest)
      return std::unexpected(manifest.error());
    charm.manifest = std::move(*manifest);
  }
  return std::unexpected(std::error_code(error, std::generic_category()).message());
}

}  // namespace

std::expected<std::string, std::string> make_photo_charm(App& app, std::string_view picture,
                                                         const photo::PhotoOptions& options) {
  auto png = sharing::decode_picture(picture);
  if (!png)
    return std::unexpected(std::string(kNotDecoded));
  if (!create_switched_on())
    return std::unexpected(std::string(kCreateSwitchedOff));
  if (!is_usable_png(*png))
    return std::unexpected(std::string(kNotUsable));
  if (own_charm_count(app) >= kMaxOwnCharms) {
    return std::unexpected(
        fmt::format("You can keep up to {} of your own charms. Delete one first.", kMaxOwnCharms));
  }
  std::string id = new_id(app, 0);
  auto manifest = photo::manifest(id, options);
  if (!manifest)
    return std::unexpected(manifest.error());
  auto own = own_charms::own_charms_dir(app);
  if (!own)
    return std::unexpected(std::string(kNoFolderForIt));
  if (auto made = create_private_folder(*own); !made)
    return std::unexpected(made.error());
  auto charm = claim_folder(app, *own, options, {std::move(id), std::move(*manifest), {}});
  if (!charm)
    return std::unexpected(charm.error());

  // The picture first and the manifest last, each through a sibling flushed
  // to the disk and a rename: a folder holding "manifest.json" is always
  // complete, and one without it is what an interrupted creation leaves
  // (start-up removes those). A charm that is not registered in the end
  // leaves no folder behind.
  const auto give_up = [&](std::string text) -> std::expected<std::string, std::string> {
    std::error_code ignored;
    fs::remove_all(charm->folder, ignored);
    return std::unexpected(std::move(text));
  };
  const std::string manifest_text = charm->manifest.to_json();
  const file_sync::Flush& flush = app.options.flush_to_disk;
  if (auto written =
          server::write_via_temp(charm->folder / kArtwork, as_text(*png), std::nullopt, flush);
      !written)
    return give_up(written.error());
  if (auto written =
          server::write_via_temp(charm->folder / kManifest, manifest_text, std::nullopt, flush);
      !written)
    return give_up(written.error());
  // The charm's own folder in the own-charms folder lasts too.
  file_sync::flush_folder(*own, flush);
  auto registered = builtin::register_own({{std::string(kArtwork), std::move(*png)},
                                           {std::string(kManifest), as_bytes(manifest_text)}});
  if (!registered)
    return give_up("The picture couldn't be used: " + registered.error().message());

  if (!controller::select_charm(app, charm->id))
    return std::unexpected(std::string(kNotHung));
  if (!app.desktop.post([&app] { controller::apply_and_refresh(app); }))
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return charm->id;
}

std::expected<StoredPhotoCharm, std::string> load_photo_charm(const App& app, std::string_view id) {
  if (!own_charms::is_own_id(id))
    return std::unexpected(std::string(kNotOwnPhoto));
  auto own = own_charms::own_charms_dir(app);
  if (!own)
    return std::unexpected(std::string(kNoFolder));
  fs::path folder = *own / id;
  auto text = file_read::read_at_most(folder / kManifest, own_charms::kMaxFileBytes);
  if (!text)
    return std::unexpected(std::string(kGone));
  auto manifest = swaylet_core::manifest::CharmManifest::from_json(as_text(*text));
  if (!manifest)
    return std::unexpected(manifest.error().message());
  if (manifest->category != "photo")
    return std::unexpected(std::string(kNotPhoto));
  return StoredPhotoCharm{std::move(*manifest), std::move(folder)};
}

std::expected<void, std::string> update_photo_charm(App& app, const std::string& id,
                                                    photo::PhotoOptions options) {
  if (!create_switched_on())
    return std::unexpected(std::string(kCreateSwitchedOff));
  auto stored = load_photo_charm(app, id);
  if (!stored)
    return std::unexpected(stored.error());
  if (!options.attach)
    options.attach = stored->manifest.attach;
  auto manifest = photo::manifest(id, options);
  if (!manifest)
    return std::unexpected(manifest.error());
  const std::string text = manifest->to_json();
  auto previous = own_charms::read_charm_folder(stored->folder);
  if (!previous)
    return std::unexpected(std::string(kGone));

  std::vector<builtin::CharmFile> files = *previous;
  std::erase_if(files, [](const builtin::CharmFile& file) { return file.name == kManifest; });
  files.push_back({std::string(kManifest), as_bytes(text)});
  if (auto registered = builtin::register_own(std::move(files)); !registered)
    return std::unexpected("The change couldn't be saved: " + registered.error().message());
  // Replaced through a sibling and a rename, so the old manifest stays whole
  // when the write fails; the app then goes back to the files on disk.
  if (auto written = server::write_via_temp(stored->folder / kManifest, text, std::nullopt,
                                            app.options.flush_to_disk);
      !written) {
    (void)builtin::register_own(std::move(*previous));
    return std::unexpected(written.error());
  }

  const bool hanging = app.shared().with_state([&](AppState& state) { return state.charm == id; });
  bool posted = app.desktop.post([&app, hanging] {
    if (hanging)
      controller::apply_current_charm(app);
    controller::refresh_tray(app);
  });
  if (!posted)
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return {};
}

std::expected<json::Value, std::string> photo_charm_options(const App& app, std::string_view id) {
  auto stored = load_photo_charm(app, id);
  if (!stored)
    return std::unexpected(stored.error());
  return photo::options_of(stored->manifest).to_value();
}

std::expected<json::Value, std::string> sound_preview(App& app, std::string_view file) {
  const auto sounds = builtin::shared_sounds();
  const auto sound = std::find_if(sounds.begin(), sounds.end(),
                                  [&](const builtin::CharmFile& s) { return s.name == file; });
  if (sound == sounds.end())
    return std::unexpected(std::string(kUnknownSound));
  const auto [muted, volume] = app.shared().with_state(
      [](AppState& state) { return std::pair(state.preferences.muted, state.preferences.volume); });
  const float loudness = muted ? 0.0f : std::clamp(volume * kPreviewLoudness, 0.0f, 1.0f);
  return json::Object{{"url", {}, data_url("audio/wav", sound->bytes)}, {"volume", {}, loudness}};
}

}  // namespace swaylet_desktop::photo_charms
