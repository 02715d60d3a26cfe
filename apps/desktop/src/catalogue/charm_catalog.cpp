/*
 * Connects the catalogue sync to the running application and the core library. At start the cached
 * catalogue is verified, applied and its charms registered; a background thread then runs the sync
 * loop, and a changed sync posts work back to the main thread. The functions that take an App
 * mostly gather its options and the environment into plain settings or hooks and pass them to
 * functions that know nothing of App. Start-up and the sync take the verification key from the
 * same function, so both accept the same signer.
 */
#include "catalogue/charm_catalog.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/builtin.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/i18n.hpp"

namespace swaylet_desktop::charm_catalog {

namespace builtin = swaylet_core::builtin;
namespace json = swaylet_core::json;
using controller::App;

namespace {

std::optional<std::string_view> environment(const char* name) {
  // A variable that is set but empty comes back as an empty view, not as none, so callers must
  // deal with both. The view points into the environment's own storage and copies nothing.
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

// The charm's name in the interface language (English in this version).
std::optional<std::string> charm_name(const std::string& id) {
  auto charm = builtin::load_charm(id);
  if (!charm)
    return std::nullopt;
  return std::string(charm->manifest.localized(swaylet_core::i18n::Language::en).name);
}

}  // namespace

server::CharmRegistry core_registry() {
  server::CharmRegistry registry;
  registry.register_downloaded =
      [](const server::CharmFiles& files) -> std::expected<std::string, std::string> {
    std::vector<builtin::CharmFile> converted;
    converted.reserve(files.size());
    // The core library has its own file and byte types, so each file is copied across before the
    // whole set is handed over.
    for (const auto& [path, bytes] : files)
      converted.push_back({path, builtin::Bytes(bytes.begin(), bytes.end())});
    auto id = builtin::register_downloaded(std::move(converted));
    if (!id)
      return std::unexpected(id.error().message());
    return std::move(*id);
  };
  registry.retain_downloaded = [](const std::vector<std::string>& ids) {
    builtin::retain_downloaded(ids);
  };
  registry.loads_as_plain_charm = [](const std::string& id) {
    auto charm = builtin::load_charm(id);
    // A charm that fails to load gives false here, just like a saying template or a buddy.
    return charm && !charm->manifest.saying_template && !charm->manifest.buddy;
  };
  return registry;
}

std::string catalog_public_key(const server::Endpoints& endpoints,
                               std::optional<std::string_view> test_override) {
  // The override needs all three: a value, a non-empty one, and endpoints that allow plain http.
  // Otherwise the build's key is used.
  if (test_override && !test_override->empty() && endpoints.allow_plain_http)
    return std::string(*test_override);
  return std::string(swaylet_core::catalog::configured_public_key());
}

LoopTiming loop_timing(const server::Endpoints& endpoints,
                       std::optional<std::string_view> test_period_seconds) {
  LoopTiming timing;
  if (!test_period_seconds || !endpoints.allow_plain_http)
    return timing;
  const std::string_view text = *test_period_seconds;
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be a number. "30" gives a 30 s period; "30s" stops before the end, "0" is
  // below the minimum and an overflowing number sets `error`, so each of these keeps the default.
  // The first delay is not changed in any case.
  if (error == std::errc() && end == text.data() + text.size() && seconds >= 1)
    timing.period = std::chrono::seconds(seconds);
  return timing;
}

CachedCatalogue install_cached_catalogue(const std::filesystem::path& cache,
                                         std::string_view public_key,
                                         std::string_view running_version,
                                         const server::CharmRegistry& registry) {
  std::ifstream file(cache / "catalog.json", std::ios::binary);
  if (!file)
    return CachedCatalogue::none;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    return CachedCatalogue::none;
  auto envelope = swaylet_core::catalog::SignedCatalog::from_json_text(text);
  if (!envelope)
    return CachedCatalogue::none;
  // Parsing proves only the shape of the envelope. Nothing may reach the registries before this
  // check succeeds, because the cache file is ordinary data on disk.
  auto catalog = swaylet_core::catalog::verify(*envelope, public_key);
  if (!catalog) {
    fmt::print(stderr, "[swaylet] cached catalogue rejected: {}\n", catalog.error().to_string());
    return CachedCatalogue::rejected;
  }
  catalog->apply();
  server::register_cached_charms(running_version, cache, catalog->charms, registry);
  return CachedCatalogue::installed;
}

// ---- the application's side ------------------------------------------------

server::SyncSettings sync_settings(App& app) {
  // Built afresh on each call, so every sync and every configured() query reads the options and
  // the environment again.
  server::SyncSettings settings;
  settings.endpoints = app.options.endpoints;
  settings.public_key =
      catalog_public_key(app.options.endpoints, environment("SWAYLET_CATALOG_PUBLIC_KEY"));
  settings.cache_dir = app.options.paths.charms;
  settings.running_version = app.options.version;
  settings.unix_time = app.options.unix_time;
  // A sync watches the abandon token, whereas the loop in start_catalog_sync waits on the ordinary
  // stop token; the two are separate signals.
  settings.stop = app.threads.abandon_token();
  return settings;
}

catalog_triggers::RunnerHooks runner_hooks(App& app) {
  catalog_triggers::RunnerHooks hooks;
  hooks.sync = [&app](bool fresh) {
    return server::sync_catalog(sync_settings(app), core_registry(), fresh);
  };
  hooks.configured = [&app] { return sync_settings(app).configured(); };
  hooks.post_after_sync = [&app](std::vector<std::string> updated) {
    // A loop that has ended takes no more work; nothing is left to refresh.
    (void)app.desktop.post(
        [&app, updated = std::move(updated)] { after_catalog_sync(app, updated); });
  };
  // ready() is tested first so that shared() is not touched before the application is set up;
  // until then alerts count as off.
  hooks.new_charm_alerts = [&app] {
    return app.ready() && app.shared().with_state([](controller::AppState& state) {
      return state.preferences.new_charm_alerts;
    });
  };
  hooks.charm_name = charm_name;
  hooks.notify = [&app](std::string_view title, std::string_view body) {
    return app.desktop.notify(title, body);
  };
  return hooks;
}

void install_cached_catalogue(App& app) {
  (void)install_cached_catalogue(
      app.options.paths.charms,
      catalog_public_key(app.options.endpoints, environment("SWAYLET_CATALOG_PUBLIC_KEY")),
      app.options.version, core_registry());
}

void start_catalog_sync(App& app) {
  const LoopTiming timing =
      loop_timing(app.options.endpoints, environment("SWAYLET_CATALOG_SYNC_PERIOD"));
  // `timing` is a local and is copied into the thread, but `app` is captured by reference and must
  // outlive it.
  app.threads.start([&app, timing] {
    app.catalog_sync.loop(app.threads.stop_token(), timing.first, timing.period);
  });
}

void after_catalog_sync(App& app, const std::vector<std::string>& updated) {
  // A new calendar or feature list may bring the countdown tag.
  app.schedules.countdown.due_now();
  // These hooks are called only during this function, so capturing `app` by reference is enough.
  catalog_triggers::AfterSyncHooks hooks;
  hooks.overlay_charm = [&app]() -> std::optional<std::string> {
    if (!app.overlay.installed())
      return std::nullopt;
    return app.overlay.charm_id();
  };
  hooks.state_charm = [&app]() -> std::optional<std::string> {
    if (!app.ready())
      return std::nullopt;
    return app.shared().with_state([](controller::AppState& state) { return state.charm; });
  };
  hooks.overlay_visible = [&app] { return app.overlay.visible(); };
  hooks.charm_loads = [&app](const std::string& id) { return app.charms.load(id).has_value(); };
  hooks.select_charm = [&app](const std::string& id) { return controller::select_charm(app, id); };
  hooks.apply_current_charm = [&app] { controller::apply_current_charm(app); };
  hooks.hide_overlay = [&app] {
    // Also drops a pending timed re-hide, which would otherwise show it again.
    app.overlay.clear_auto_hide();
    app.overlay.set_visible(false);
  };
  hooks.refresh_tray = [&app] {
    controller::refresh_tray(app);
    fmt::print(stderr, "[swaylet] charms changed; menu and views refreshed\n");
  };
  catalog_triggers::after_catalog_sync(hooks, updated);
}

void show_gallery(App& app) {
  // run() blocks, so it gets its own thread and the window opens without waiting for it. The sync
  // time is stored only when a sync ends, so two quick openings can both start one; the second
  // then waits for the first and syncs again.
  if (app.catalog_sync.gallery_sync_due())
    app.threads.start([&app] { (void)app.catalog_sync.run(false); });
  (void)app.desktop.post([&app] { controller::show_main_window(app, "gallery"); });
}

commands::Reply check_for_new_charms(App& app) {
  // The names are in the order of the sync's new ids, with the id itself standing in where a charm
  // has no loadable name.
  auto names = app.catalog_sync.check_for_new_charms();
  if (!names)
    return std::unexpected(names.error());
  json::Array list;
  for (std::string& name : *names)
    list.emplace_back(std::move(name));
  return json::Object{json::Member{"newCharms", {}, std::move(list)}};
}

}  // namespace swaylet_desktop::charm_catalog
