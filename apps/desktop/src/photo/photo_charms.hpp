#pragma once

// The user's photo charms. The create page sends a PNG picture and the
// options it chose; the picture becomes an own charm on disk (a folder named
// after its "own-" id, holding "artwork.png" and "manifest.json"), is
// registered and hung, and its options can be read back and changed. The
// picture and the ids that name folders are outside input. The shared tap
// sounds are handed to the page for a preview at the user's loudness.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "swaylet_core/json.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/photo.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::photo_charms {

// The largest picture the create page may send, after decoding.
inline constexpr std::size_t kMaxPictureBytes = 3'145'728;
inline constexpr std::size_t kMaxOwnCharms = 60;

inline constexpr std::string_view kCreateSwitchedOff = "Create with AI is switched off for now.";
inline constexpr std::string_view kNotDecoded = "The picture couldn't be used.";
inline constexpr std::string_view kNotUsable = "The picture couldn't be used. Try another one.";
inline constexpr std::string_view kNoFolderForIt = "No folder to keep it in.";
inline constexpr std::string_view kNotHung = "The new charm couldn't be hung.";
inline constexpr std::string_view kNotOwnPhoto = "Only your own photo charms can be changed.";
inline constexpr std::string_view kNoFolder = "No folder.";
inline constexpr std::string_view kGone = "This charm isn't on this computer any more.";
inline constexpr std::string_view kNotPhoto = "Only photo charms can be changed here.";
inline constexpr std::string_view kUnknownSound = "Unknown sound.";

// A photo charm as it lies on disk: its manifest and its folder.
struct StoredPhotoCharm {
  swaylet_core::manifest::CharmManifest manifest;
  std::filesystem::path folder;
};

// make_photo_charm: the picture text (a PNG as Base64, behind any number of
// "data:image/png;base64," prefixes) and the options in; the new charm's id
// out. The charm is written, registered, made the current charm, and hung
// on the main thread after the reply. Nothing is left on disk unless the
// charm was registered. Any thread: the command runs as a task, as the
// picture is decoded whole to be sure the overlay can draw it.
std::expected<std::string, std::string> make_photo_charm(
    controller::App& app, std::string_view picture,
    const swaylet_core::photo::PhotoOptions& options);

// update_photo_charm: a new manifest from the options (the stored cord point
// stays when they carry none), registered and then written in place of the
// old one; the app and the disk never disagree after a failure.
std::expected<void, std::string> update_photo_charm(controller::App& app, const std::string& id,
                                                    swaylet_core::photo::PhotoOptions options);

// photo_charm_options: the options that describe the stored charm, as the
// reply object {"name", "effect", "sound", "size", "color", "attach"}.
std::expected<swaylet_core::json::Value, std::string> photo_charm_options(
    const controller::App& app, std::string_view id);

// The stored photo charm `id`: an own charm id (one that can name a folder
// inside the own-charms folder and nothing else), whose manifest reads and
// says "photo".
std::expected<StoredPhotoCharm, std::string> load_photo_charm(const controller::App& app,
                                                              std::string_view id);

// sound_preview: {"url": the shared sound as a "data:audio/wav" URL,
// "volume": 0 when muted, else half the user's volume within 0..1}.
std::expected<swaylet_core::json::Value, std::string> sound_preview(controller::App& app,
                                                                    std::string_view file);

}  // namespace swaylet_desktop::photo_charms
