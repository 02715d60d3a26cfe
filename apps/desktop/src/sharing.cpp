/*
 * Saves a share card, sent as PNG data text, as a new file and then asks the desktop to reveal it.
 * The text is checked for its prefix and length, decoded, and written to a hidden temporary file
 * in the chosen folder, which is then moved to its final name without replacing anything. A taken
 * name leads to the next numbered one. Errors come back as text, and the temporary file is removed
 * on each failure after it was created.
 */
#include "sharing.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "controller.hpp"

namespace swaylet_desktop::sharing {

namespace {

std::string system_error_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

// GLib can return null for a special folder that isn't set up, so null and empty text both become
// "no folder" here. The path is copied, so nothing is kept of GLib's own string.
std::optional<std::filesystem::path> folder_from(const char* path) {
  if (path == nullptr || *path == '\0')
    return std::nullopt;
  return std::filesystem::path(path);
}

// Moves `from` to `to` unless something is there already: EEXIST then.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // A file system without the flag: a hard link is refused just the same
  // when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno;
  ::unlink(from.c_str());
  return 0;
}

// A write may take fewer bytes than asked, so the span shrinks by what was written until it is
// empty. An interrupted call is tried again; after any other failure errno still holds the reason
// for the caller.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

// Removes the data prefix as often as it is repeated, then decodes the rest; text without a prefix
// is decoded as it stands.
std::optional<swaylet_core::crypto::Bytes> decode_picture(std::string_view text) {
  while (text.starts_with(kPngDataPrefix))
    text.remove_prefix(kPngDataPrefix.size());
  return swaylet_core::crypto::base64_decode(text);
}

UserFolders user_folders() {
  UserFolders folders;
  folders.downloads = folder_from(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  folders.home = folder_from(g_get_home_dir());
  folders.pictures = folder_from(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
  return folders;
}

// The first folder that is known wins: downloads, then "Downloads" under the home folder, then
// pictures. The result is empty when none of the three is known.
std::optional<std::filesystem::path> share_card_folder(const UserFolders& folders) {
  if (folders.downloads)
    return folders.downloads;
  if (folders.home)
    return *folders.home / "Downloads";
  return folders.pictures;
}

std::expected<std::filesystem::path, std::string> write_new_file(
    const std::filesystem::path& folder, const std::function<std::string(int attempt)>& name_for,
    std::span<const std::uint8_t> bytes, int attempts) {
  // The temporary file lies in the target folder itself because neither a rename nor a hard link
  // can cross file systems.
  std::string temporary = (folder / ".swaylet-save-XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return std::unexpected(system_error_text(errno));
  const bool written = write_all(fd, bytes);
  // Kept before close, which may overwrite errno. A failing close counts as a failed save too,
  // since it can be the first to report that data did not reach the disk.
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return std::unexpected(system_error_text(error));
  }
  // Only EEXIST leads to another name; any other error would meet the next name as well and ends
  // the save. With no attempts left, EEXIST itself is reported.
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::filesystem::path target = folder / name_for(attempt);
    const int error = move_without_replacing(temporary, target);
    if (error == 0)
      return target;
    if (error != EEXIST) {
      ::unlink(temporary.c_str());
      return std::unexpected(system_error_text(error));
    }
  }
  ::unlink(temporary.c_str());
  return std::unexpected(system_error_text(EEXIST));
}

// At 1700000000 the first attempt gives "Swaylet-1700000000.png" and the second
// "Swaylet-1700000000-2.png". A clock before 1970 counts as 0.
std::string share_card_name(std::int64_t unix_seconds, int attempt) {
  std::string name = "Swaylet-" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
  if (attempt > 1)
    name += "-" + std::to_string(attempt);
  return name + ".png";
}

std::expected<std::filesystem::path, std::string> save_share_card(std::string_view png,
                                                                  const UserFolders& folders,
                                                                  std::int64_t unix_seconds) {
  if (!png.starts_with(kPngDataPrefix))
    return std::unexpected(std::string("not a picture"));
  // The limit applies to the encoded characters, before decoding spends memory on them. The
  // subtraction cannot wrap, as the prefix was found just above.
  if (png.size() - kPngDataPrefix.size() > kShareCardMaxChars)
    return std::unexpected(std::string("too big"));
  auto bytes = decode_picture(png);
  // An empty text is no picture: saving it would report a card that was
  // never drawn as saved.
  if (!bytes || bytes->empty())
    return std::unexpected(std::string("not a picture"));
  auto folder = share_card_folder(folders);
  if (!folder)
    return std::unexpected(std::string("no folder for pictures"));
  return write_new_file(
      *folder, [unix_seconds](int attempt) { return share_card_name(unix_seconds, attempt); },
      *bytes);
}

// The posted task holds its own copy of the path, because it may run after this function has
// returned. Its outcome is ignored: the card is saved whether or not the folder can be shown. The
// caller gets the file name without its folder.
std::expected<std::string, std::string> save_share_card(controller::App& app,
                                                        std::string_view png) {
  auto saved = save_share_card(png, user_folders(), app.options.unix_time());
  if (!saved)
    return std::unexpected(saved.error());
  // The file manager is asked on the main thread, like every desktop call.
  (void)app.desktop.post([&app, path = *saved] { (void)app.desktop.reveal_file(path); });
  return saved->filename().string();
}

}  // namespace swaylet_desktop::sharing
