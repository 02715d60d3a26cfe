/*
 * Loads the application state and saves it by writing a sibling file and renaming it into place. A
 * save takes the save lock first and copies the state second, so one that had to wait writes the
 * state as it is by then and does not put an older copy over a newer one. While saves are held, a
 * request just sets a flag, and the release settles it with one write. The order of a write
 * matters: data, flush, close, rename, then the folder's flush.
 */
#include "app/state_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/app_paths.hpp"
#include "app/file_sync.hpp"

namespace swaylet_desktop::state_file {

namespace {

// Takes the code as an argument so that errno is read at the failure, before the formatting can
// change it.
std::string system_error(std::string_view what, const std::filesystem::path& path, int code) {
  return fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(code));
}

// Closes the descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closing can report a late write error, so it is checked once.
  int release_and_close() {
    const int result = ::close(fd_);
    // Keeps the destructor from closing the same number again, which by then could belong to
    // another open file.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view text,
                                           const std::filesystem::path& path) {
  // write may take less than it was given: if 4,096 of 10,000 bytes go out, the view shrinks to
  // the other 5,904 and the loop goes on.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_error("could not write", path, errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(system_error("could not open", path, errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return std::unexpected(fmt::format("could not read {}", path.string()));
  }
  return text.str();
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& state_path) {
  // The ".json" ending is what gets replaced, so the new extension has to bring it back.
  return std::filesystem::path(state_path).replace_extension("json.tmp");
}

std::filesystem::path kept_path(const std::filesystem::path& state_path) {
  return std::filesystem::path(state_path).replace_extension("json.bad");
}

AppState load(const std::filesystem::path& state_path, std::ostream& diagnostics,
              std::optional<std::int64_t> today) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing: it fails to open
  // and is moved aside like other unusable files.
  if (!std::filesystem::exists(std::filesystem::symlink_status(state_path, error))) {
    return AppState{};
  }
  std::string reason;
  if (auto text = read_file(state_path); !text) {
    reason = text.error();
  } else if (auto state = swaylet_core::app_state::read(*text, today); !state) {
    reason = state.error().to_string();
  } else {
    return *state;
  }

  const std::filesystem::path kept = kept_path(state_path);
  // A file kept under this name earlier is replaced by the new one.
  std::filesystem::rename(state_path, kept, error);
  if (error) {
    diagnostics << fmt::format(
        "[swaylet] state file {} is unreadable ({}) and could not be kept ({}); starting from "
        "the defaults\n",
        state_path.string(), reason, error.message());
  } else {
    diagnostics << fmt::format(
        "[swaylet] state file {} is unreadable ({}); kept it as {} and started from the "
        "defaults\n",
        state_path.string(), reason, kept.string());
  }
  // The defaults are returned whether or not the move worked, so a bad state file does not stop
  // the start.
  return AppState{};
}

std::expected<void, std::string> Saver::save(const std::function<AppState()>& snapshot,
                                             std::ostream& diagnostics) {
  // Held through both the snapshot and the write, so `snapshot` must not call back into this
  // Saver.
  const std::lock_guard lock(save_lock_);
  if (held_) {
    // Success here means noted, not written; the file stays behind until release.
    owed_ = true;
    return {};
  }
  return write_reported(snapshot(), diagnostics);
}

std::expected<void, std::string> Saver::write_reported(const AppState& state,
                                                       std::ostream& diagnostics) const {
  auto written = write(state);
  if (!written) {
    diagnostics << "[swaylet] could not save state: " << written.error() << '\n';
  }
  return written;
}

void Saver::hold() {
  const std::lock_guard lock(save_lock_);
  held_ = true;
}

std::expected<void, std::string> Saver::release(const std::function<AppState()>& snapshot,
                                                std::ostream& diagnostics) {
  const std::lock_guard lock(save_lock_);
  held_ = false;
  // Reads and clears the flag in one step: three saves during the hold lead to one write, and a
  // second release with no save in between writes nothing.
  if (!std::exchange(owed_, false)) {
    return {};
  }
  return write_reported(snapshot(), diagnostics);
}

std::expected<void, std::string> Saver::write(const AppState& state) const {
  const std::filesystem::path folder = path_.parent_path();
  // A bare file name has no parent folder, so there is nothing to create.
  if (!folder.empty()) {
    if (auto created = create_private_folder(folder); !created) {
      return created;
    }
  }
  const std::string text = swaylet_core::app_state::write(state);

  const std::filesystem::path temporary = temporary_path(path_);
  // O_TRUNC clears what an interrupted save may have left. A newly created file gets 0600, so
  // other users cannot read it, and the rename carries that mode over to the state file.
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return std::unexpected(system_error("could not create", temporary, errno));
  }
  if (auto all = write_all(fd.get(), text, temporary); !all) {
    return all;
  }
  // Without this a power cut after the rename can leave an empty state file:
  // the rename may reach the disk before the data does.
  if (::fsync(fd.get()) != 0) {
    return std::unexpected(system_error("could not flush", temporary, errno));
  }
  if (fd.release_and_close() != 0) {
    return std::unexpected(system_error("could not close", temporary, errno));
  }
  if (before_rename_) {
    before_rename_();
  }
  // The swap is a single step because both names are in the same folder; until it happens, readers
  // see the previous file.
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    return std::unexpected(system_error("could not replace", path_, errno));
  }
  // Makes the finished rename survive a power cut too.
  file_sync::flush_folder(folder);
  return {};
}

}  // namespace swaylet_desktop::state_file
