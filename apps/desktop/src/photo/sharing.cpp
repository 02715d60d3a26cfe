#include "photo/sharing.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "controller.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::sharing {

namespace {

std::error_code system_error(int error) {
  return std::error_code(error, std::system_category());
}

constexpr std::string_view kShareKinds[] = {"sticker", "post", "wallpaper"};
constexpr std::uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kShareNameTries = 999;
constexpr std::size_t kShareNameMaxChars = 40;

// Characters that some file system or file manager mistakes for syntax.
bool replaced_in_file_names(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F ||
         std::string_view("<>:\"/\\|?*.").find(static_cast<char>(byte)) != std::string_view::npos;
}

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

std::string numbered_share_name(std::string_view base, int attempt) {
  if (attempt <= 1)
    return std::string(base) + ".png";
  return std::string(base) + " (" + std::to_string(attempt) + ").png";
}

namespace {

// The first try whose name nothing is at (a link counts even when it leads
// nowhere); what can't be looked up counts as free and is left to the write.
std::optional<int> first_free_attempt(const std::filesystem::path& folder, std::string_view base) {
  for (int attempt = 1; attempt <= kShareNameTries; ++attempt) {
    std::error_code error;
    const auto status =
        std::filesystem::symlink_status(folder / numbered_share_name(base, attempt), error);
    if (error || !std::filesystem::exists(status))
      return attempt;
  }
  return std::nullopt;
}

}  // namespace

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

std::optional<std::filesystem::path> share_card_folder(const UserFolders& folders) {
  if (folders.downloads)
    return folders.downloads;
  if (folders.home)
    return *folders.home / "Downloads";
  return folders.pictures;
}

std::expected<std::filesystem::path, std::error_code> write_new_file(
    const std::filesystem::path& folder, const std::function<std::string(int attempt)>& name_for,
    std::span<const std::uint8_t> bytes, int attempts) {
  std::string temporary = (folder / ".swaylet-save-XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return std::unexpected(system_error(errno));
  const bool written = write_all(fd, bytes);
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return std::unexpected(system_error(error));
  }
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::filesystem::path target = folder / name_for(attempt);
    const int error = move_without_replacing(temporary, target);
    if (error == 0)
      return target;
    if (error != EEXIST) {
      ::unlink(temporary.c_str());
      return std::unexpected(system_error(error));
    }
  }
  ::unlink(temporary.c_str());
  return std::unexpected(system_error(EEXIST));
}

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
  auto written = write_new_file(
      *folder, [unix_seconds](int attempt) { return share_card_name(unix_seconds, attempt); },
      *bytes);
  if (!written)
    return std::unexpected(written.error().message());
  return *written;
}

std::expected<std::string, std::string> save_share_card(controller::App& app,
                                                        std::string_view png) {
  auto saved = save_share_card(png, app.options.user_folders(), app.options.unix_time());
  if (!saved)
    return std::unexpected(saved.error());
  reveal_saved_file(app, *saved);
  return saved->filename().string();
}

bool is_share_kind(std::string_view kind) {
  return std::ranges::find(kShareKinds, kind) != std::end(kShareKinds);
}

std::string share_image_file_name(std::string_view name, std::string_view kind) {
  std::string cleaned(name);
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cleaned[i]);
    if (replaced_in_file_names(byte)) {
      cleaned[i] = ' ';
    } else if (byte == 0xC2 && i + 1 < cleaned.size() &&
               static_cast<unsigned char>(cleaned[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(cleaned[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the second set of control characters.
      cleaned.replace(i, 2, " ");
    }
  }
  const std::string words = swaylet_core::text::single_spaced(cleaned);
  const std::string_view kept = swaylet_core::text::first_chars(words, kShareNameMaxChars);
  if (kept.empty())
    return "Swaylet - " + std::string(kind);
  return "Swaylet - " + std::string(kept) + " - " + std::string(kind);
}

std::optional<std::filesystem::path> unique_share_path(const std::filesystem::path& folder,
                                                       std::string_view base) {
  return first_free_attempt(folder, base).transform([&](int attempt) {
    return folder / numbered_share_name(base, attempt);
  });
}

std::string share_image_error_text(const std::error_code& error) {
  return "Couldn't save the picture: " + error.message();
}

std::optional<std::filesystem::path> share_image_folder(const UserFolders& folders) {
  if (folders.pictures)
    return *folders.pictures / "Swaylet";
  if (folders.downloads)
    return *folders.downloads / "Swaylet";
  if (folders.home)
    return *folders.home / "Swaylet";
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> save_share_image(std::string_view name,
                                                                   std::string_view kind,
                                                                   std::string_view png,
                                                                   const UserFolders& folders) {
  if (!is_share_kind(kind))
    return std::unexpected(std::string("Unknown kind of picture."));
  const auto bytes = decode_picture(png);
  if (!bytes || bytes->size() < std::size(kPngSignature) || bytes->size() > kShareImageMaxBytes ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes->begin()))
    return std::unexpected(std::string("The picture couldn't be saved."));
  const auto folder = share_image_folder(folders);
  if (!folder)
    return std::unexpected(std::string("Couldn't find your Pictures folder."));
  std::error_code made;
  std::filesystem::create_directories(*folder, made);
  if (made)
    return std::unexpected("Couldn't make the Swaylet folder: " + made.message());
  const std::string base = share_image_file_name(name, kind);
  // Start at the first name that looks free; the write moves on to the next
  // number when one has appeared since.
  const auto first = first_free_attempt(*folder, base);
  if (!first)
    return std::unexpected(share_image_error_text(system_error(EEXIST)));
  auto written = write_new_file(
      *folder, [&](int attempt) { return numbered_share_name(base, *first + attempt - 1); }, *bytes,
      kShareNameTries - *first + 1);
  if (!written)
    return std::unexpected(share_image_error_text(written.error()));
  return *written;
}

std::expected<std::string, std::string> save_share_image(controller::App& app,
                                                         std::string_view name,
                                                         std::string_view kind,
                                                         std::string_view png) {
  auto saved = save_share_image(name, kind, png, app.options.user_folders());
  if (!saved)
    return std::unexpected(saved.error());
  reveal_saved_file(app, *saved);
  return saved->parent_path().string();
}

void reveal_saved_file(controller::App& app, const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(file, error);
  if (error)
    return;
  // The file manager is asked on the main thread, like every desktop call.
  (void)app.desktop.post([&app, resolved] { (void)app.desktop.reveal_file(resolved); });
}

}  // namespace swaylet_desktop::sharing
