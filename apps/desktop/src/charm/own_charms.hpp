#pragma once

// The user's own charms: one folder per charm inside the own-charms folder,
// named after its "own-" id. Reading one such folder, registering them all at
// start, and deleting one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "swaylet_core/builtin.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::own_charms {

// An own charm is a manifest and a picture of at most 3 MiB; anything much
// larger in its folder is not one of ours and is never read into memory.
inline constexpr std::uintmax_t kMaxFileBytes = 4'194'304;
inline constexpr std::uintmax_t kMaxFolderBytes = 8'388'608;

inline constexpr std::string_view kDeleteRefused = "Only your own charms can be deleted.";

// An own charm's id, which names a folder inside the own-charms folder and
// nothing else: "own-" and the rest of a valid charm id (so no '/', '\\',
// '.', NUL, control character or capital).
bool is_own_id(std::string_view id);

// The own-charms folder (not created here), or why there is none.
std::expected<std::filesystem::path, std::string> own_charms_dir(const controller::App& app);

// The regular files directly inside `folder` (links followed, sub-folders not
// entered), in listing order; none when the folder cannot be listed, a file
// cannot be read, has a name that is not UTF-8 or is over the limits, or
// there is no "manifest.json".
std::optional<std::vector<swaylet_core::builtin::CharmFile>> read_charm_folder(
    const std::filesystem::path& folder);

// Registers every folder of `own_charms` that holds an own photo charm
// (manifest category "photo", id beginning "own-"); a folder whose charm
// does not register is reported on stderr and skipped. First it clears what
// an interrupted creation or change left in an own charm's folder (named as
// an own id, not a link): ".download" siblings, and the whole folder when it
// holds no "manifest.json" or one that is not JSON at all.
void register_all(const std::filesystem::path& own_charms);

// Removes an own charm's folder and registration, forgets it as a favourite
// and hangs the built-in charm when it was hanging.
std::expected<swaylet_core::json::Value, std::string> delete_own_charm(controller::App& app,
                                                                       const std::string& id);

}  // namespace swaylet_desktop::own_charms
