#include "controller.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "charm_catalog.hpp"
#include "gallery.hpp"
#include "install_identity.hpp"
#include "menu.hpp"
#include "notices.hpp"
#include "own_charms.hpp"
#include "rotation.hpp"
#include "saying.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;
using swaylet_core::display::Placement;

// ---- Shared ----------------------------------------------------------------

Shared::Shared(std::filesystem::path state_path, AppState state)
    : state_(std::move(state)), saver_(std::move(state_path)) {}

AppState Shared::snapshot() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

ShortcutErrors Shared::shortcut_errors() const {
  std::lock_guard lock(errors_mutex_);
  return shortcut_errors_;
}

void Shared::set_shortcut_errors(ShortcutErrors errors) {
  std::lock_guard lock(errors_mutex_);
  shortcut_errors_ = std::move(errors);
}

void save_state(App& app) {
  Shared& shared = app.shared();
  // The saver prints its own failure line; nothing else is to be done.
  (void)shared.saver().save([&shared] { return shared.snapshot(); });
}

// ---- threads -----------------------------------------------------------------

Threads::~Threads() {
  stop();
}

void Threads::stop() {
  stop_source_.request_stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable())
      thread.join();
  }
  threads_.clear();
}

void Threads::start_ticker(std::chrono::milliseconds period, std::function<void()> post_tick) {
  // The schedule starts when the ticker is asked for, not when a busy system
  // first runs its thread.
  auto first = std::chrono::steady_clock::now() + period;
  start([this, period, next = first, post_tick = std::move(post_tick)]() mutable {
    std::unique_lock lock(mutex_);
    while (true) {
      // A spurious wake-up goes back to sleep for what remains of the period.
      if (wake_.wait_until(lock, next, [this] { return stopping_; }))
        return;
      lock.unlock();
      post_tick();
      lock.lock();
      next += period;
    }
  });
}

void Threads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(body));
}

Ticks default_ticks() {
  // Greetings, the countdown tag and the desk buddy bring their own ticks;
  // until then their threads keep time and their ticks find nothing to do.
  Ticks ticks;
  ticks.rotation = [](App& app) { rotation_tick(app); };
  ticks.greetings = [](App&) {};
  ticks.notices = [](App& app) { notices::tick(app); };
  ticks.countdown = [](App&) {};
  ticks.buddy = [](App&) {};
  return ticks;
}

// ---- App -----------------------------------------------------------------

namespace {

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t system_unix_time() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

App::App(OverlayPort& overlay_port, DesktopPort& desktop_port, CharmSource charm_source,
         AppOptions app_options)
    : overlay(overlay_port),
      desktop(desktop_port),
      charms(std::move(charm_source)),
      options(std::move(app_options)),
      link_gate(monotonic_seconds()),
      catalog_sync(charm_catalog::runner_hooks(*this)) {
  if (!options.unix_time)
    options.unix_time = system_unix_time;
  if (!options.utc_offset)
    options.utc_offset = [] { return std::int64_t{0}; };
}

App::~App() {
  threads.stop();
}

void make_shared_state(App& app, AppState state) {
  app.shared_ = std::make_unique<Shared>(app.options.paths.state_file, std::move(state));
}

// ---- scale ---------------------------------------------------------------

namespace {

struct SizeChoiceRow {
  std::string_view key;
  float scale;
};
constexpr SizeChoiceRow kSizeChoices[] = {
    {"small", 1.0f}, {"medium", 1.4f}, {"large", 1.8f}, {"extra-large", 2.3f}};

float clamp_or(float value, float low, float high, float fallback) {
  if (!std::isfinite(value))
    return fallback;
  return std::clamp(value, low, high);
}

}  // namespace

std::optional<float> size_choice_scale(std::string_view key) {
  for (const SizeChoiceRow& row : kSizeChoices) {
    if (row.key == key)
      return row.scale;
  }
  return std::nullopt;
}

float effective_size_scale(const Preferences& preferences, const std::optional<std::string>& size) {
  if (preferences.size_scale == kDefaultSizeScale) {
    if (size) {
      if (auto scale = size_choice_scale(*size))
        return *scale;
    }
    return kDefaultSizeScale;
  }
  return limited_size_scale(preferences.size_scale);
}

float limited_size_scale(float size_scale) {
  return clamp_or(size_scale, 1.0f, 2.6f, kDefaultSizeScale);
}

float effective_cord_scale(float cord_scale) {
  return clamp_or(cord_scale, 0.1f, 2.0f, 0.5f);
}

float limited_opacity(float opacity) {
  return clamp_or(opacity, 0.3f, 1.0f, 1.0f);
}

std::string_view nearest_size_key(float size_scale) {
  const SizeChoiceRow* best = &kSizeChoices[0];
  for (const SizeChoiceRow& row : kSizeChoices) {
    if (std::fabs(row.scale - size_scale) < std::fabs(best->scale - size_scale))
      best = &row;
  }
  return best->key;
}

// ---- the hanging charm ---------------------------------------------------------

std::expected<void, std::string> select_charm(App& app, const std::string& id) {
  auto charm = app.charms.load(id);
  if (!charm || charm->buddy)
    return std::unexpected(std::string("unknown"));
  std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  app.shared().with_state([&](AppState& state) {
    state.charm = id;
    // Choosing one of the timer's charms restarts its interval; choosing any
    // other charm means the user wants that one to stay, so the timer pauses.
    if (auto rotation = rotation_of(state)) {
      auto members = rotation_members(app, state, *rotation);
      if (std::find(members.begin(), members.end(), id) != members.end())
        rotation->last_change = now;
      else
        rotation->paused = true;
      store_rotation_progress(state, *rotation);
    }
  });
  save_state(app);
  return {};
}

void apply_current_charm(App& app) {
  auto charm = app.shared().with_state([](AppState& state) { return state.charm; });
  if (!charm)
    return;
  if (auto set = app.overlay.set_charm(*charm); !set)
    std::cerr << "[swaylet] could not show " << *charm << ": " << set.error() << "\n";
  if (app.overlay.installed() && !app.overlay.visible()) {
    app.overlay.clear_auto_hide();
    app.overlay.set_visible(true);
  }
}

void apply_and_refresh(App& app) {
  apply_current_charm(app);
  refresh_tray(app);
}

void cycle_charm(App& app, int step) {
  AppState state = app.shared().snapshot();
  std::vector<std::string> list;
  if (auto rotation = rotation_of(state); rotation && !rotation->paused)
    list = rotation_members(app, state, *rotation);
  if (list.size() < 2)
    list = gallery::usable_favorites(state.favorites, app.charms);
  if (list.size() < 2) {
    list.clear();
    for (std::string& id : app.charms.listable()) {
      if (app.charms.load(id))
        list.push_back(std::move(id));
    }
  }
  if (list.empty())
    return;
  std::string current = state.charm.value_or(std::string(kBuiltinCharm));
  auto found = std::find(list.begin(), list.end(), current);
  long long position = found == list.end() ? 0 : std::distance(list.begin(), found);
  long long size = static_cast<long long>(list.size());
  long long index = ((position + step) % size + size) % size;
  if (select_charm(app, list[static_cast<std::size_t>(index)]))
    apply_current_charm(app);
}

std::expected<void, std::string> set_emoji(App& app, const std::string& emoji) {
  if (auto set = app.overlay.set_emoji(emoji); !set)
    return std::unexpected(set.error());
  app.shared().with_state([&](AppState& state) { state.emoji = emoji; });
  save_state(app);
  return {};
}

void apply_size_choice(App& app, std::string_view key) {
  auto scale = size_choice_scale(key);
  if (!scale)
    return;
  float cord = app.shared().with_state([&](AppState& state) {
    state.preferences.size_scale = *scale;
    state.size = std::string(nearest_size_key(*scale));
    return effective_cord_scale(state.preferences.cord_scale);
  });
  save_state(app);
  if (auto resized = app.overlay.set_scale(*scale, cord); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
  refresh_tray(app);
}

void show_appearance_preview(App& app, float size_scale, float cord_scale, float opacity) {
  if (auto resized = app.overlay.set_scale(size_scale, cord_scale); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
  if (app.overlay.installed()) {
    app.overlay.set_opacity(opacity);
    if (app.overlay.visible())
      app.overlay.render_frame();
  }
}

std::optional<ScreenPoint> charm_screen_point(App& app) {
  if (!app.desktop.on_main_thread())
    return std::nullopt;
  AppState state = app.shared().snapshot();
  auto shown = app.overlay.charm_id();
  if (!app.overlay.installed() || !shown)
    return std::nullopt;
  auto charm = app.charms.load(*shown);
  if (!charm)
    return std::nullopt;
  double h = effective_size_scale(state.preferences, state.size);
  double c = effective_cord_scale(state.preferences.cord_scale);
  double r = charm->rope_length.value_or(120.0f);
  double s = charm->size;
  Placement placement = state.placement;
  placement.display = app.overlay.current_display();
  auto displays = app.desktop.displays();
  const auto* display = swaylet_core::display::resolve(displays, placement);
  if (!display)
    return std::nullopt;
  double k = std::max(1.0, display->scale);
  double fraction = std::clamp(static_cast<double>(state.placement.x_fraction), 0.0, 1.0);
  if (!std::isfinite(fraction))
    fraction = 0.0;
  return ScreenPoint{display->visible_frame.x + fraction * display->visible_frame.width,
                     display->visible_frame.y + k * (s * h + std::sqrt(h) * c * r), k};
}

// ---- preferences and settings ------------------------------------------------------

namespace {

constexpr std::string_view kProtectedWindows[] = {"saying",    "clock-card", "buddy",
                                                  "countdown", "scoreboard", "quick-add"};

void apply_effects(App& app, const Preferences& record, float size_scale, float cord_scale) {
  for (std::string_view label : kProtectedWindows) {
    if (app.desktop.has_window(label))
      app.desktop.set_content_protection(label, record.hide_from_capture);
  }
  app.overlay.set_preferences(record);
  if (auto resized = app.overlay.set_scale(size_scale, cord_scale); !resized)
    std::cerr << "[swaylet] could not resize: " << resized.error() << "\n";
}

}  // namespace

ShortcutErrors apply_preferences(App& app, const Preferences& preferences) {
  Preferences sanitized = preferences.sanitized();
  auto [language_changed, legacy_size] = app.shared().with_state([&](AppState& state) {
    return std::pair(sanitized.language != state.preferences.language, state.size);
  });
  float size_scale = effective_size_scale(sanitized, legacy_size);
  float cord_scale = effective_cord_scale(sanitized.cord_scale);
  (void)app.desktop.post([&app, sanitized, size_scale, cord_scale] {
    apply_effects(app, sanitized, size_scale, cord_scale);
  });

  app.desktop.unregister_all_hot_keys();
  auto duplicates = sanitized.shortcuts.duplicates();
  ShortcutErrors errors;
  std::vector<std::pair<std::string, shortcuts::ShortcutAction>> registered;
  for (std::size_t action = 0; action < swaylet_core::settings::Shortcuts::count; ++action) {
    std::string accelerator(swaylet_core::text::trim(sanitized.shortcuts[action]));
    std::string key(swaylet_core::settings::Shortcuts::keys[action]);
    if (accelerator.empty())
      continue;
    if (std::find(duplicates.begin(), duplicates.end(), action) != duplicates.end()) {
      errors[key] = "duplicate";
      continue;
    }
    auto outcome = app.desktop.register_hot_key(accelerator);
    if (outcome) {
      registered.emplace_back(accelerator, static_cast<shortcuts::ShortcutAction>(action));
    } else {
      errors[key] = outcome.error() == HotKeyError::invalid ? "invalid" : "taken";
    }
  }
  {
    std::lock_guard lock(app.shortcut_map.mutex);
    app.shortcut_map.entries = std::move(registered);
  }

  bool wanted = sanitized.launch_at_login;
  auto enabled = app.desktop.launch_at_login_enabled();
  std::expected<void, std::string> changed;
  if (enabled) {
    if (wanted != *enabled)
      changed = app.desktop.set_launch_at_login(wanted);
  } else if (wanted) {
    changed = app.desktop.set_launch_at_login(true);
  }
  if (!changed)
    std::cerr << "[swaylet] could not change launch at login: " << changed.error() << "\n";

  app.shared().with_state([&](AppState& state) { state.preferences = sanitized; });
  app.shared().set_shortcut_errors(errors);
  save_state(app);
  if (language_changed) {
    (void)app.desktop.post([&app] {
      refresh_tray(app);
      app.desktop.emit("language-changed", "en");
    });
  }
  return errors;
}

Preferences with_current_bookkeeping(Preferences incoming, const Preferences& current) {
  incoming.step_aside_tip_shown = current.step_aside_tip_shown;
  incoming.clock_tip_shown = current.clock_tip_shown;
  incoming.banner_closes = current.banner_closes;
  incoming.news_read = current.news_read;
  incoming.news_notified = current.news_notified;
  incoming.news_notified_day = current.news_notified_day;
  incoming.lucky_day = current.lucky_day;
  return incoming;
}

std::string_view language_from_locale(std::string_view locale) {
  std::string_view language = locale.substr(0, locale.find_first_of("-_.@"));
  for (std::string_view known : {"en", "ta", "hi", "ms"}) {
    if (language.size() == 2 && (language[0] | 0x20) == known[0] &&
        (language[1] | 0x20) == known[1])
      return known;
  }
  return "en";
}

std::string country_from_locale(std::string_view locale) {
  std::string_view rest = locale.substr(0, locale.find_first_of(".@"));
  auto separator = rest.find_first_of("-_");
  if (separator == std::string_view::npos)
    return "";
  rest.remove_prefix(separator + 1);
  rest = rest.substr(0, rest.find_first_of("-_"));
  if (rest.size() != 2 || !std::isalpha(static_cast<unsigned char>(rest[0])) ||
      !std::isalpha(static_cast<unsigned char>(rest[1])))
    return "";
  std::string country(rest);
  for (char& c : country)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return country;
}

// This version shows every text in English, whatever the preference says.
std::string current_language(App&) {
  return "en";
}

std::string current_country(App& app) {
  return country_from_locale(app.desktop.system_locale());
}

json::Value settings_snapshot(App& app) {
  using json::Member;
  AppState state = app.shared().snapshot();
  float scale = effective_size_scale(state.preferences, state.size);
  json::Array sizes;
  for (const auto& [key, label] : {std::pair<std::string_view, std::string_view>{"small", "Small"},
                                   {"medium", "Medium"},
                                   {"large", "Large"},
                                   {"extra-large", "Extra large"}}) {
    sizes.push_back(json::Object{Member{"key", {}, key}, Member{"label", {}, label}});
  }
  json::Object errors;
  for (const auto& [key, code] : app.shared().shortcut_errors())
    errors.push_back(Member{key, {}, code});
  std::string locale = app.desktop.system_locale();
  return json::Object{
      Member{"preferences", {}, swaylet_core::settings::to_json(state.preferences)},
      Member{"size", {}, nearest_size_key(scale)},
      Member{"sizes", {}, std::move(sizes)},
      Member{"systemReducedMotion", {}, app.desktop.system_reduces_motion()},
      Member{"shortcutErrors", {}, std::move(errors)},
      Member{"version", {}, app.options.version},
      Member{"updateStatus", {}, updates::to_json(updates::UpdateStatus{})},
      Member{"language", {}, "en"},
      Member{"systemLanguage", {}, language_from_locale(locale)},
      Member{"languages", {}, json::Array{json::Array{"en", "English"}}},
  };
}

// ---- overlay callbacks ---------------------------------------------------------

void on_placement(App& app, const Placement& placement) {
  bool changed = app.shared().with_state([&](AppState& state) {
    if (state.placement == placement)
      return false;
    state.placement = placement;
    return true;
  });
  if (!changed)
    return;
  save_state(app);
  if (auto updated = update_tray_menu(app); !updated)
    std::cerr << "[swaylet] could not update tray menu: " << updated.error() << "\n";
}

void on_visibility(App& app, bool) {
  refresh_tray(app);
}

// ---- version announcement ------------------------------------------------------

void announce_version(App& app) {
  const std::string& version = app.options.version;
  auto [changed, notify] = app.shared().with_state([&](AppState& state) {
    if (!state.seen_version) {
      state.seen_version = version;
      state.announced_version = version;
      return std::pair(true, false);
    }
    if (*state.seen_version == version || state.announced_version == version)
      return std::pair(false, false);
    state.announced_version = version;
    return std::pair(true, true);
  });
  if (changed)
    save_state(app);
  if (!notify)
    return;
  (void)current_language(app);
  auto shown =
      app.desktop.notify("Swaylet was updated to " + version, "Open Swaylet to see what's new.");
  if (!shown)
    std::cerr << "[swaylet] could not show a notification: " << shown.error() << "\n";
}

// ---- install report --------------------------------------------------------------

std::uint64_t utc_day(std::int64_t unix_seconds) {
  return unix_seconds < 0 ? 0 : static_cast<std::uint64_t>(unix_seconds) / 86'400;
}

json::Value install_report_body(const std::string& version, const std::string& device,
                                const std::string& install_id, const std::string& locale) {
  using json::Member;
  return json::Object{Member{"appVersion", {}, version}, Member{"device", {}, device},
                      Member{"install", {}, install_id}, Member{"locale", {}, locale},
                      Member{"os", {}, "linux"}};
}

namespace {

// The locale as a language tag ("en-IN"); "" for none or the C locale.
std::string locale_tag(std::string locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX")
    return "";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

}  // namespace

bool start_install_report(App& app) {
  AppState state = app.shared().snapshot();
  if (!state.install_id || !state.preferences.share_install_info)
    return false;
  if (state.install_reported_day == utc_day(app.options.unix_time()))
    return false;
  if (!app.options.endpoints.configured()) {
    std::cerr << "[swaylet] install report not sent: no server is configured in this build\n";
    return false;
  }
  app.threads.start([&app, id = *state.install_id] { install_report(app, id); });
  return true;
}

bool install_report(App& app, const std::string& install_id) {
  std::string device = app.options.computer_name ? app.options.computer_name() : std::string();
  json::Value body = install_report_body(app.options.version, clean_device_name(device), install_id,
                                         locale_tag(app.desktop.system_locale()));
  auto answer = server::call_function(app.options.endpoints, "swaylet-install", body);
  if (!answer) {
    std::cerr << "[swaylet] install report failed: " << answer.error() << "\n";
    return false;
  }
  std::uint64_t today = utc_day(app.options.unix_time());
  app.shared().with_state([&](AppState& state) { state.install_reported_day = today; });
  save_state(app);
  return true;
}

// ---- setup ---------------------------------------------------------------

std::expected<void, std::string> setup(App& app) {
  // No dock on this desktop: the status-bar icon is the application's face.
  charm_catalog::install_cached_catalogue(app);
  own_charms::register_all(app.options.paths.own_charms);

  AppState state = state_file::load(app.options.paths.state_file);
  state.install_id = ensure_install_id(state.install_id, app.options.machine_id_file);
  std::string charm = state.charm.value_or(std::string(kBuiltinCharm));
  if (!app.charms.load(charm)) {
    charm = std::string(kBuiltinCharm);
  }
  state.charm = charm;
  OverlayStart start{app.options.debug_physics,
                     charm,
                     state.placement,
                     state.emoji,
                     effective_size_scale(state.preferences, state.size),
                     effective_cord_scale(state.preferences.cord_scale)};

  make_shared_state(app, std::move(state));
  save_state(app);

  if (auto installed = app.overlay.install(start); !installed)
    return std::unexpected(installed.error());
  app.overlay.set_context_menu([&app] { return menu_entries(app); },
                               [&app](const std::string& id) { run_menu_action(app, id); });
  app.overlay.set_on_placement(
      [&app](const Placement& placement) { on_placement(app, placement); });

  Preferences preferences = app.shared().with_state([](AppState& s) { return s.preferences; });
  (void)apply_preferences(app, preferences);

  if (auto icon = app.desktop.create_status_icon(menu_entries(app)); !icon)
    return std::unexpected("could not create the status-bar icon: " + icon.error());

  app.overlay.set_on_visibility([&app](bool visible) { on_visibility(app, visible); });
  app.overlay.set_on_tap([&app](const TapAt& tap) { saying::on_tap(app, tap); });

  for (const std::string& link : app.options.launch_links)
    links::handle_link(app, link);

  auto rotation = app.shared().with_state([](AppState& s) { return rotation_of(s); });
  if (rotation && !rotation->paused && rotation->every == RotationEvery::startup)
    rotate_next(app, false);

  const Ticks& ticks = app.options.ticks;
  auto ticker = [&app](std::chrono::milliseconds period, Tick tick) {
    app.threads.start_ticker(period, [&app, tick = std::move(tick)] {
      // A post the ended loop refuses is dropped.
      (void)app.desktop.post([&app, tick] { tick(app); });
    });
  };
  ticker(app.options.periods.rotation, ticks.rotation);
  ticker(app.options.periods.greetings, ticks.greetings);
  ticker(app.options.periods.notices, ticks.notices);
  ticker(app.options.periods.second, ticks.countdown);
  // The scoreboard poll starts here with its feature.
  ticker(app.options.periods.buddy, ticks.buddy);
  charm_catalog::start_catalog_sync(app);

  announce_version(app);
  start_install_report(app);
  return {};
}

}  // namespace swaylet_desktop::controller
