#pragma once

// Pictures the web views draw for sharing, saved for the user: share
// pictures of photo charms into the pictures folder, the share card of a
// saying into the download folder, and the reading of a picture sent as a
// data URL that the picture-taking commands share.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "swaylet_core/crypto.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::sharing {

inline constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";
// The most base64 characters a share card may have after its prefix (about
// 9 MB of picture).
inline constexpr std::size_t kShareCardMaxChars = 12'000'000;

// A picture as the pages send it: every leading "data:image/png;base64,"
// removed (bare base64 is fine too), the rest decoded as standard base64,
// strictly. None when the rest is not base64. The bytes are not looked at.
std::optional<swaylet_core::crypto::Bytes> decode_picture(std::string_view text);

// The user's folders as the desktop names them; each absent when unknown.
// The application asks for them through AppOptions::user_folders.
struct UserFolders {
  std::optional<std::filesystem::path> downloads;  // the XDG download folder
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> pictures;  // the XDG pictures folder
};
// The running user's, from GLib (which reads "user-dirs.dirs" once).
UserFolders user_folders();

// Where share cards go: the download folder, else "Downloads" in the home
// folder, else the pictures folder; none without any. Nothing is created.
std::optional<std::filesystem::path> share_card_folder(const UserFolders& folders);

// How a written temporary takes its name without replacing what is there;
// each answers 0 or the errno (EEXIST for a taken name). The system's are a
// rename with RENAME_NOREPLACE and a hard link; tests stand in for a file
// system that refuses them.
struct NoReplaceMoves {
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename_no_replace;
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> hard_link;
};
NoReplaceMoves system_moves();

// Writes `bytes` into `folder` under the first free name of name_for(1),
// name_for(2), … name_for(attempts): through a temporary sibling and a
// rename that never replaces an existing file (nor writes through a link),
// so two saves never overwrite each other and a failed save leaves nothing
// behind. Where the file system has neither a no-replace rename nor hard
// links (CIFS, some FUSE file systems) the name is created afresh, which is
// refused just the same when it is taken. The file's permissions follow the
// user's file-creation mask, as any saved picture's. Answers the path
// written, or the system's error (EEXIST when every name is taken).
std::expected<std::filesystem::path, std::error_code> write_new_file(
    const std::filesystem::path& folder, const std::function<std::string(int attempt)>& name_for,
    std::span<const std::uint8_t> bytes, int attempts = 999,
    const NoReplaceMoves& moves = system_moves());

// "Swaylet-" + seconds + ".png", then "Swaylet-" + seconds + "-2.png", …
std::string share_card_name(std::int64_t unix_seconds, int attempt);

// The share card command without its reveal: `png` must begin with the
// prefix ("not a picture"), hold at most kShareCardMaxChars after it ("too
// big"), decode, and begin with the PNG signature ("not a picture"); it is
// written into the share card folder ("no folder for pictures" without one).
// Answers the path.
std::expected<std::filesystem::path, std::string> save_share_card(std::string_view png,
                                                                  const UserFolders& folders,
                                                                  std::int64_t unix_seconds);

// The command "save_share_card": the above with the user's folders and the
// application's clock, then the file shown in the file manager (a failure to
// show it is ignored). Answers the file's name. Any thread.
std::expected<std::string, std::string> save_share_card(controller::App& app, std::string_view png);

// The kinds of share picture, as the share maker names them.
bool is_share_kind(std::string_view kind);

// The PNG bytes of a share picture: at least the signature, at most 25 MiB.
inline constexpr std::size_t kShareImageMaxBytes = 26'214'400;

// "Swaylet - <name> - <kind>" (no ".png"): control characters, the
// bidirectional embedding, override and isolate controls (U+202A to U+202E,
// U+2066 to U+2069), < > : " / \ | ? * and full stops become spaces, white
// space runs become one space, and the name keeps at most 40 characters;
// "Swaylet - <kind>" when nothing is left of the name.
std::string share_image_file_name(std::string_view name, std::string_view kind);

// "<base>.png" for the first try, then "<base> (<n>).png" for n = 2 … 999.
std::string numbered_share_name(std::string_view base, int attempt);

// The first of the numbered names in `folder` that nothing (not even a
// dangling link) is at; none when all 999 are taken. Only a first guess: the
// write itself never replaces a file that appears meanwhile.
std::optional<std::filesystem::path> unique_share_path(const std::filesystem::path& folder,
                                                       std::string_view base);

// "Couldn't save the picture: " and the system's text.
std::string share_image_error_text(const std::error_code& error);

// Where share pictures go: "Swaylet" in the pictures folder, else in the
// download folder, else in the home folder; none without any.
std::optional<std::filesystem::path> share_image_folder(const UserFolders& folders);

// The share picture command without its reveal, its checks in this order
// (a failed one writes nothing): the kind, the base64, the PNG signature and
// size, the folder (made with its parents), the file. Answers the file's path.
std::expected<std::filesystem::path, std::string> save_share_image(std::string_view name,
                                                                   std::string_view kind,
                                                                   std::string_view png,
                                                                   const UserFolders& folders);

// The command "save_share_image": the above with the user's folders, then
// the file shown in the file manager. Answers the folder holding the file.
// Any thread.
std::expected<std::string, std::string> save_share_image(controller::App& app,
                                                         std::string_view name,
                                                         std::string_view kind,
                                                         std::string_view png);

// Shows a saved file, its links resolved, in the file manager (asked on the
// main thread); a failure is ignored: the file is saved either way.
void reveal_saved_file(controller::App& app, const std::filesystem::path& file);

}  // namespace swaylet_desktop::sharing
