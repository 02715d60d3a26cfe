#include "photo/sharing.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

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

// Begins with the PNG signature.
bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= std::size(kPngSignature) &&
         std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin());
}

// The length of a bidirectional embedding, override or isolate control at
// `at` (U+202A to U+202E, U+2066 to U+2069): a file manager would show the
// rest of the name in another order. 0 for anything else.
std::size_t bidi_control_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2)
    return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  const bool embedding = second == 0x80 && third >= 0xAA && third <= 0xAE;
  const bool isolate = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  return embedding || isolate ? 3 : 0;
}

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

// Answers of a file system that cannot do what was asked at all.
bool refused_by_file_system(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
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

// Creates `to` afresh, never over anything there (a link included), with
// `bytes`: 0, or the errno (EEXIST when the name is taken). What was begun
// goes again when the write fails.
int create_exclusively(const std::filesystem::path& to, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno;
  const bool written = write_all(fd, bytes);
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : write_error;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

// Moves the finished temporary to `to` unless something is there already:
// 0, or the errno (EEXIST when the name is taken). A file system without a
// no-replace rename is asked for a hard link, which is refused just the same
// when the name is taken; one without either gets the bytes written to the
// name afresh.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::span<const std::uint8_t> bytes, const NoReplaceMoves& moves) {
  int error = moves.rename_no_replace(from, to);
  if (error == 0 || !refused_by_file_system(error))
    return error;
  error = moves.hard_link(from, to);
  if (error == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (!refused_by_file_system(error))
    return error;
  error = create_exclusively(to, bytes);
  if (error == 0)
    ::unlink(from.c_str());
  return error;
}

// A new, empty temporary file in `folder` that no one else has, made with
// the permissions the user's file-creation mask leaves (mkstemp would make
// it private): its descriptor and path, or the errno.
std::expected<std::pair<int, std::filesystem::path>, int> new_temporary(
    const std::filesystem::path& folder) {
  static std::atomic<std::uint64_t> counter{0};
  std::random_device random;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    const std::uint64_t mixed = (std::uint64_t{random()} << 32) ^ random() ^ counter.fetch_add(1);
    std::filesystem::path temporary = folder / fmt::format(".swaylet-save-{:016x}", mixed);
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
      return std::pair(fd, std::move(temporary));
    error = errno;
  }
  return std::unexpected(error);
}

}  // namespace

NoReplaceMoves system_moves() {
  return {
      [](const std::filesystem::path& from, const std::filesystem::path& to) {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
      },
      [](const std::filesystem::path& from, const std::filesystem::path& to) {
        return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
      },
  };
}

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
    std::span<const std::uint8_t> bytes, int attempts, const NoReplaceMoves& moves) {
  auto made = new_temporary(folder);
  if (!made)
    return std::unexpected(system_error(made.error()));
  const auto& [fd, temporary] = *made;
  const bool written = write_all(fd, bytes);
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return std::unexpected(system_error(error));
  }
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::filesystem::path target = folder / name_for(attempt);
    const int error = move_without_replacing(temporary, target, bytes, moves);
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
  // Only a PNG is a card: anything else (an empty text above all) would be
  // reported saved as a picture that no viewer opens.
  if (!bytes || !is_png(*bytes))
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
    } else if (const std::size_t bidi = bidi_control_at(cleaned, i)) {
      cleaned.replace(i, bidi, " ");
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
  if (!bytes || !is_png(*bytes) || bytes->size() > kShareImageMaxBytes)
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
