#pragma once

// The charm catalogue inside the running application: the core library's
// charm registry as the sync's registry, the cached catalogue installed at
// start, the launch thread's syncs, the work that follows a changed sync on
// the main thread, the gallery's opening and the check for new charms.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalog_sync.hpp"
#include "catalogue/catalog_triggers.hpp"
#include "commands.hpp"
#include "server/server.hpp"

namespace swaylet_desktop::controller {
class App;
}

namespace swaylet_desktop::charm_catalog {

// The charm registry of the core library (swaylet_core::builtin): the charms
// it registers are the ones the application can hang and list.
server::CharmRegistry core_registry();

// The key catalogues are verified with, at start and by the sync: the build's
// setting. Only while the servers are a test server on this machine (the one
// case that allows plain http) may `test_override` replace it, so a test can
// sign with a key of its own and an installation cannot be made to trust
// another signer.
std::string catalog_public_key(const server::Endpoints& endpoints,
                               std::optional<std::string_view> test_override);

struct LoopTiming {
  std::chrono::milliseconds first = catalog_triggers::kFirstSyncDelay;
  std::chrono::milliseconds period = catalog_triggers::kSyncPeriod;
};
// The launch thread's timing; a test server on this machine may shorten the
// period (whole seconds, at least 1) so a test sees a second sync soon.
LoopTiming loop_timing(const server::Endpoints& endpoints,
                       std::optional<std::string_view> test_period_seconds);

enum class CachedCatalogue { none, rejected, installed };

// Start-up: verifies "catalog.json" of the cache folder, installs it into the
// registries and registers the cached charms whose files are intact. A
// missing or malformed file is skipped quietly; one that fails verification
// is reported on stderr and ignored.
CachedCatalogue install_cached_catalogue(const std::filesystem::path& cache,
                                         std::string_view public_key,
                                         std::string_view running_version,
                                         const server::CharmRegistry& registry);

// ---- the application's side ----------------------------------------------

// The sync's settings from the application's options and environment.
server::SyncSettings sync_settings(controller::App& app);
catalog_triggers::RunnerHooks runner_hooks(controller::App& app);

// Setup's cached-catalogue step for this application.
void install_cached_catalogue(controller::App& app);
// Setup's "start the catalogue sync": the launch thread on the app's threads.
void start_catalog_sync(controller::App& app);

// Main thread, after a changed sync: the hanging charm reloaded or replaced,
// the menu rebuilt and "charms-changed" sent to every view.
void after_catalog_sync(controller::App& app, const std::vector<std::string>& updated);

// Opens the main window on the gallery, starting a sync first when none has
// finished within 600 s. Any thread.
void show_gallery(controller::App& app);

// "check_for_new_charms": a fresh sync, then {"newCharms": [names]} or the
// error text. Blocks: the command runs as a task.
commands::Reply check_for_new_charms(controller::App& app);

}  // namespace swaylet_desktop::charm_catalog
