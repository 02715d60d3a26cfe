#include "charm/own_charms.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <system_error>

#include "app/file_read.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/text.hpp"
#include "swaylet_shell/main_loop.hpp"

namespace swaylet_desktop::own_charms {

namespace fs = std::filesystem;
namespace builtin = swaylet_core::builtin;
namespace json = swaylet_core::json;
using swaylet_core::app_state::AppState;

namespace {

const builtin::CharmFile* find_manifest(const std::vector<builtin::CharmFile>& files) {
  auto found = std::find_if(files.begin(), files.end(),
                            [](const builtin::CharmFile& f) { return f.name == "manifest.json"; });
  return found == files.end() ? nullptr : &*found;
}

bool is_text(const json::Value* value, std::string_view text) {
  return value && value->is_string() && value->as_string() == text;
}

// Whether a folder's manifest claims an own photo charm. The id is checked
// before anything is registered: a folder claiming a catalogue charm's id
// must never replace that charm, not even for a moment.
bool is_own_photo_charm(const builtin::CharmFile& manifest) {
  std::string_view text(reinterpret_cast<const char*>(manifest.bytes.data()),
                        manifest.bytes.size());
  auto document = json::parse(text);
  if (!document || !document->is_object())
    return false;
  if (!is_text(document->find("category"), "photo"))
    return false;
  const json::Value* id = document->find("id");
  return id && id->is_string() && id->as_string().starts_with(builtin::kOwnPrefix);
}

// An own charm's folder is made first and its manifest written last, each
// file through a ".download" sibling: a folder without a manifest, or with
// one that is not even JSON (cut short by a power cut before its data was on
// the disk), is what an interrupted creation leaves. Such a folder goes;
// leftover siblings go from any folder. A manifest that cannot be read, or
// reads as JSON but not as a charm, is not ours to judge and stays.
void tidy_after_interruption(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator file(folder, error); !error && file != fs::directory_iterator();
       file.increment(error)) {
    std::error_code status_error;
    if (file->path().extension() == ".download" && file->is_regular_file(status_error))
      leftovers.push_back(file->path());
  }
  for (const fs::path& leftover : leftovers)
    fs::remove(leftover, error);

  const fs::path manifest = folder / "manifest.json";
  const fs::file_status status = fs::symlink_status(manifest, error);
  bool unfinished = status.type() == fs::file_type::not_found;
  if (fs::is_regular_file(status)) {
    const auto text = file_read::read_at_most(manifest, kMaxFileBytes);
    unfinished = text && !json::parse(std::string_view(reinterpret_cast<const char*>(text->data()),
                                                       text->size()));
  }
  if (unfinished) {
    fs::remove_all(folder, error);
    std::cerr << "[swaylet] removed " << folder.string() << ", left by an interrupted creation\n";
  }
}

}  // namespace

bool is_own_id(std::string_view id) {
  return id.starts_with(builtin::kOwnPrefix) && swaylet_core::manifest::is_valid_id(id);
}

std::expected<fs::path, std::string> own_charms_dir(const controller::App& app) {
  if (app.options.paths.own_charms.empty())
    return std::unexpected(std::string("no home folder"));
  return app.options.paths.own_charms;
}

std::optional<std::vector<builtin::CharmFile>> read_charm_folder(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error)
    return std::nullopt;
  std::vector<builtin::CharmFile> files;
  std::uintmax_t total = 0;
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code status_error;
    fs::file_status status = fs::status(entry->path(), status_error);
    if (status_error || !fs::is_regular_file(status))
      continue;
    std::string name = entry->path().filename().string();
    if (!swaylet_core::text::is_valid_utf8(name))
      return std::nullopt;
    auto bytes =
        file_read::read_at_most(entry->path(), std::min(kMaxFileBytes, kMaxFolderBytes - total));
    if (!bytes)
      return std::nullopt;
    total += bytes->size();
    files.push_back({std::move(name), std::move(*bytes)});
  }
  if (files.empty() || !find_manifest(files))
    return std::nullopt;
  return files;
}

void register_all(const fs::path& own_charms) {
  if (own_charms.empty())
    return;
  std::error_code error;
  for (fs::directory_iterator entry(own_charms, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    // Only the real folders of own charms: a link leads to what is not ours.
    std::error_code status_error;
    if (is_own_id(entry->path().filename().string()) &&
        fs::is_directory(entry->symlink_status(status_error))) {
      tidy_after_interruption(entry->path());
      if (!fs::exists(entry->path(), status_error))
        continue;
    }
    auto files = read_charm_folder(entry->path());
    if (!files || !is_own_photo_charm(*find_manifest(*files)))
      continue;
    if (auto id = builtin::register_own(std::move(*files)); !id) {
      std::cerr << "[swaylet] saying charm in " << entry->path().string()
                << " is invalid: " << id.error().message() << "\n";
    }
  }
}

std::expected<json::Value, std::string> delete_own_charm(controller::App& app,
                                                         const std::string& id) {
  // The id names a folder inside the own-charms folder: nothing in it may
  // lead out of that folder or to a name that is not an own charm's.
  if (!is_own_id(id))
    return std::unexpected(std::string(kDeleteRefused));
  if (auto folder = own_charms_dir(app)) {
    std::error_code ignored;
    fs::remove_all(*folder / id, ignored);
  }
  builtin::forget_own(id);
  bool was_current = app.shared().with_state([&](AppState& state) {
    std::erase(state.favorites, id);
    return state.charm == id;
  });
  controller::save_state(app);
  if (was_current)
    (void)controller::select_charm(app, std::string(builtin::kBuiltinId));
  bool posted = app.desktop.post([&app, was_current] {
    if (was_current)
      controller::apply_current_charm(app);
    controller::refresh_tray(app);
  });
  if (!posted)
    return std::unexpected(std::string(swaylet_shell::kLoopEndedText));
  return json::Value();
}

}  // namespace swaylet_desktop::own_charms
