#pragma once

// "state.json" on disk: reading it at start and writing it after every change.

#include <expected>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "swaylet_core/app_state.hpp"

namespace swaylet_desktop::state_file {

using swaylet_core::app_state::AppState;

// "state.json" -> "state.json.tmp": the sibling a save writes before the rename.
std::filesystem::path temporary_path(const std::filesystem::path& state_path);
// "state.json" -> "state.json.bad": where an unreadable state file is kept.
std::filesystem::path kept_path(const std::filesystem::path& state_path);

// The state in the file, or the defaults when there is no file. A file that
// exists but cannot be used is moved to kept_path() first, with one
// "[swaylet] " line on `diagnostics`: the save that follows start-up would
// otherwise replace whatever the user had with the defaults. What is read is
// held to the limits of the saves, on `today` (a local day number) if given.
AppState load(const std::filesystem::path& state_path, std::ostream& diagnostics = std::cerr,
              std::optional<std::int64_t> today = std::nullopt);

// Writes the state file, one save at a time.
class Saver {
 public:
  explicit Saver(std::filesystem::path state_path) : path_(std::move(state_path)) {}

  const std::filesystem::path& path() const { return path_; }

  // Under the save lock: `snapshot` copies the state (taking the state's own
  // lock only for that), the copy goes to the temporary sibling, is flushed to
  // disk and moved over the state file, so a reader or a power cut never
  // finds a half-written file. A missing state folder is created (0700).
  // A failure prints "[swaylet] could not save state: " and the reason, and
  // leaves the previous file as it was.
  // While saves are held, only notes that the file is behind.
  std::expected<void, std::string> save(const std::function<AppState()>& snapshot,
                                        std::ostream& diagnostics = std::cerr);

  // Start-up holds the saves until the charm is on the screen: a write and
  // its flush to disk would delay it, and the state it starts from is on
  // disk already or made again alike. Releasing writes once, from a fresh
  // snapshot, when any save came meanwhile; whoever holds must release.
  void hold();
  std::expected<void, std::string> release(const std::function<AppState()>& snapshot,
                                           std::ostream& diagnostics = std::cerr);

  // Runs after the temporary file is on disk and before the rename: tests
  // stop a writer there.
  void set_before_rename(std::function<void()> hook) { before_rename_ = std::move(hook); }

 private:
  std::expected<void, std::string> write(const AppState& state) const;
  std::expected<void, std::string> write_reported(const AppState& state,
                                                  std::ostream& diagnostics) const;

  std::filesystem::path path_;
  std::mutex save_lock_;
  bool held_ = false;  // under save_lock_
  bool owed_ = false;  // a save came while held; under save_lock_
  std::function<void()> before_rename_;
};

}  // namespace swaylet_desktop::state_file
