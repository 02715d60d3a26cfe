/*
 * Runs the charm timer: works out which charms take turns, starts, pauses and stops the timer, and
 * moves the charm on. The timer lives in the shared state; functions take a snapshot of it or
 * change it inside with_state, then save the state and refresh the tray after the lock is
 * released. Changes of charm made here go through hang_rotation_charm, which updates the state
 * before the overlay. Time tables also use the scheduled charm, under its own lock, to act once
 * per slot.
 */
#include "timer/rotation.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "catalogue/gallery.hpp"
#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;
namespace packs = swaylet_core::packs;
namespace i18n = swaylet_core::i18n;
namespace local_time = swaylet_core::local_time;
namespace core_rotation = swaylet_core::rotation;

namespace {

// A clock set before 1970 counts as 0, so the times stored as last_change are not negative.
std::int64_t now_since_1970(App& app) {
  return std::max<std::int64_t>(app.options.unix_time(), 0);
}

std::uint32_t local_minute(std::int64_t now, std::int64_t offset) {
  return static_cast<std::uint32_t>(local_time::minute_of_day(now, offset));
}

// The random source's number; the clock's nanoseconds when it fails.
std::uint64_t random_number(App& app) {
  if (auto number = random_u32(app))
    return *number;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0)
    return 0;
  return static_cast<std::uint64_t>(
      (std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch) % std::chrono::seconds(1))
          .count());
}

// Serves the sources other than a pack; rotation_status takes a pack's name from the catalogue
// instead. The default branch therefore stands for photos.
std::string_view source_text_key(RotationSource source) {
  switch (source) {
    case RotationSource::favorites:
      return "rotate.source.favorites";
    case RotationSource::all_mine:
      return "rotate.source.allMine";
    default:
      return "rotate.source.photos";
  }
}

// What each source lacks when fewer than two of its charms can take turns.
std::string_view too_few_text(RotationSource source) {
  switch (source) {
    case RotationSource::pack:
      return "This pack needs at least two charms you can use.";
    case RotationSource::favorites:
      return "Add at least two favourites first (the heart on a charm).";
    case RotationSource::all_mine:
      return "You need at least two charms.";
    case RotationSource::photos:
      break;
  }
  return "Make at least two photo charms first (Create with AI).";
}

constexpr std::string_view kPackGone = "This pack isn't available.";
constexpr std::string_view kNoTimeRow = "Add at least one time of day with a charm.";

bool is_member(const std::vector<std::string>& members, std::string_view id) {
  return std::find(members.begin(), members.end(), id) != members.end();
}

}  // namespace

// The order of the result matters, since rotate_next steps through it and start_rotation may take
// its first entry. A pack missing from the catalogue gives an empty list. For the user's own
// charms each listed id is loaded, and one that fails to load is left out.
std::vector<std::string> rotation_members(App& app, const AppState& state,
                                          const Rotation& rotation) {
  switch (rotation.source) {
    case RotationSource::favorites:
      return gallery::usable_favorites(state.favorites, app.charms);
    case RotationSource::pack: {
      auto pack = packs::find(rotation.pack);
      return pack ? gallery::pack_charms(*pack, app.charms) : std::vector<std::string>{};
    }
    case RotationSource::all_mine:
    case RotationSource::photos:
      break;
  }
  bool photos_only = rotation.source == RotationSource::photos;
  std::vector<std::string> members;
  for (std::string& id : app.charms.listable()) {
    auto charm = app.charms.load(id);
    if (charm && (!photos_only || charm->category == "photo"))
      members.push_back(std::move(id));
  }
  return members;
}

std::vector<std::string> running_rotation_members(App& app, const AppState& state) {
  if (!state.rotation || state.rotation->paused)
    return {};
  return rotation_members(app, state, *state.rotation);
}

// Changes only the state it is given; saving is left to the caller. Choosing a member does not
// resume a paused timer, it just moves last_change.
void charm_chosen(App& app, AppState& state, const std::string& id, std::int64_t now) {
  if (!state.rotation)
    return;
  auto members = rotation_members(app, state, *state.rotation);
  if (std::find(members.begin(), members.end(), id) != members.end())
    state.rotation->last_change = now;
  else
    state.rotation->paused = true;
}

// A table of the timer's own replaces the pack's table as a whole; the two are not merged. Other
// sources without times get an empty table.
std::vector<PackTime> rotation_times(const Rotation& rotation) {
  if (!rotation.times.empty() || rotation.source != RotationSource::pack)
    return rotation.times;
  auto pack = packs::find(rotation.pack);
  return pack ? pack->times : std::vector<PackTime>{};
}

// Builds the timer as if it were started and tests it against a snapshot, without storing
// anything. Two members are the minimum, because a single charm has nothing to change to.
std::expected<void, std::string> check_rotation_request(App& app, const RotationRequest& request) {
  // The catalogue can switch the timer off; one already running goes on.
  if (!swaylet_core::features::usable("timer"))
    return std::unexpected(i18n::text(i18n::Language::en, "timer.off"));
  if (request.source == RotationSource::pack && !packs::find(request.pack))
    return std::unexpected(std::string(kPackGone));
  Rotation timer = rotation_from_request(app, request);
  AppState state = app.shared().snapshot();
  std::vector<std::string> members = rotation_members(app, state, timer);
  if (members.size() < 2)
    return std::unexpected(std::string(too_few_text(request.source)));
  // One row naming a member is enough. With members A and B, a table for A and C passes, while one
  // for C alone is refused because it could not call for any member.
  if (timer.every == RotationEvery::times) {
    std::vector<PackTime> table = rotation_times(timer);
    bool named = std::any_of(table.begin(), table.end(),
                             [&](const PackTime& row) { return is_member(members, row.charm); });
    if (!named)
      return std::unexpected(std::string(kNoTimeRow));
  }
  return {};
}

Rotation rotation_from_request(App& app, const RotationRequest& request) {
  Rotation timer;
  timer.source = request.source;
  // A pack id sent along with another source is dropped, so the stored timer names a pack only
  // when it uses one.
  timer.pack = request.source == RotationSource::pack ? request.pack : std::string();
  timer.every = request.every;
  timer.shuffle = request.shuffle;
  timer.paused = false;
  timer.last_change = now_since_1970(app);
  timer.times = core_rotation::clean_times(request.times);
  return timer;
}

void start_rotation(App& app, const RotationRequest& request) {
  // The state may have changed since the command checked the request.
  if (auto checked = check_rotation_request(app, request); !checked) {
    std::cerr << "[swaylet] could not start changing charms: " << checked.error() << "\n";
    return;
  }
  Rotation timer = rotation_from_request(app, request);
  // Taken before the new timer is stored; state.charm below is thus the charm that was current
  // when the start began.
  AppState state = app.shared().snapshot();
  std::vector<std::string> members = rotation_members(app, state, timer);
  std::vector<PackTime> table = rotation_times(timer);
  app.shared().with_state([&](AppState& now) { now.rotation = timer; });
  save_state(app);
  {
    // Forgets the slot of the previous timer. Otherwise a new table naming the same charm would
    // look already handled, and the tick would not hang it.
    std::lock_guard lock(app.scheduled_charm.lock);
    app.scheduled_charm.charm.reset();
  }

  const std::optional<std::string>& current = state.charm;
  if (timer.every == RotationEvery::times) {
    std::uint32_t minute = local_minute(app.options.unix_time(), app.options.utc_offset());
    if (auto named = core_rotation::scheduled(table, members, minute)) {
      std::string charm(*named);
      {
        // The slot is recorded even when its charm is already current, so the next tick does not
        // treat it as new. The lock is released before hanging, which takes the state lock.
        std::lock_guard lock(app.scheduled_charm.lock);
        app.scheduled_charm.charm = charm;
      }
      if (current != charm)
        hang_rotation_charm(app, charm);
    }
  } else if (!(current && is_member(members, *current)) && !members.empty()) {
    // Reached when the current charm is not a member; a member that already hangs simply stays.
    // The test for an empty list guards both the remainder and the index, as the members are read
    // again after the check.
    std::size_t n = members.size();
    std::size_t chosen = timer.shuffle && n >= 2 ? random_number(app) % n : 0;
    hang_rotation_charm(app, members[chosen]);
  }
  refresh_tray(app);
}

// The state is changed and saved first, so a charm the overlay cannot show still becomes the
// current one and the failure is only logged. The lock covers just the change, not the saving or
// the drawing.
void hang_rotation_charm(App& app, const std::string& id) {
  std::int64_t now = now_since_1970(app);
  app.shared().with_state([&](AppState& state) {
    state.charm = id;
    if (state.rotation)
      state.rotation->last_change = now;
  });
  save_state(app);
  if (auto shown = app.overlay.set_charm(id); !shown)
    std::cerr << "[swaylet] could not change to " << id << ": " << shown.error() << "\n";
}

// Does not look at the paused flag, so a manual step works on a paused timer too and leaves it
// paused. It does nothing without a timer or members.
void rotate_next(App& app, bool refresh_menu) {
  AppState state = app.shared().snapshot();
  if (!state.rotation)
    return;
  const Rotation& rotation = *state.rotation;
  std::vector<std::string> members = rotation_members(app, state, rotation);
  std::size_t n = members.size();
  if (n == 0)
    return;
  // The charm the overlay reports comes first; the stored one is used when the overlay has none.
  std::optional<std::string> current = app.overlay.charm_id();
  if (!current)
    current = state.charm;
  auto found = current ? std::find(members.begin(), members.end(), *current) : members.end();
  std::size_t chosen = 0;
  if (found == members.end()) {
    if (rotation.shuffle && n >= 2)
      chosen = random_number(app) % n;
  } else {
    // The only member is already hanging, so there is nothing to move to. This also keeps n - 1
    // below from being zero.
    if (n == 1)
      return;
    auto i = static_cast<std::size_t>(found - members.begin());
    if (rotation.shuffle) {
      // A random other member: draw among n - 1 and step over the current one.
      chosen = random_number(app) % (n - 1);
      // With n = 4 and i = 1, the draws 0, 1 and 2 become 0, 2 and 3: each other member has one
      // draw, and the current charm has none.
      if (chosen >= i)
        ++chosen;
    } else {
      // The last member is followed by the first: with n = 3, i = 2 gives 0.
      chosen = (i + 1) % n;
    }
  }
  hang_rotation_charm(app, members[chosen]);
  if (refresh_menu)
    refresh_tray(app);
}

// A tick that finds the charm hidden or held returns before anything is recorded, so a due change
// or a new slot is picked up by a later tick.
void rotation_tick(App& app) {
  auto rotation = app.shared().with_state([](AppState& state) { return state.rotation; });
  if (!rotation || rotation->paused)
    return;
  // Never change the charm behind the user's back while it is hidden or held.
  if (!app.overlay.visible() || app.overlay.held())
    return;
  // The timer stays stored while its pack is missing from the catalogue, and works again if the
  // pack returns.
  if (rotation->source == RotationSource::pack && !packs::find(rotation->pack))
    return;
  std::int64_t now = app.options.unix_time();
  std::int64_t offset = app.options.utc_offset();
  if (rotation->every == RotationEvery::startup)
    return;  // setup moves it on
  if (rotation->every != RotationEvery::times) {
    if (rotation->is_due(now, offset))
      rotate_next(app, true);
    return;
  }

  AppState state = app.shared().snapshot();
  std::vector<std::string> members = rotation_members(app, state, *rotation);
  std::vector<PackTime> table = rotation_times(*rotation);
  auto named = core_rotation::scheduled(table, members, local_minute(now, offset));
  if (!named)
    return;
  std::string charm(*named);
  {
    // The same slot as last time: a charm the user chose since then stays.
    std::lock_guard lock(app.scheduled_charm.lock);
    // If the table named A at 9:00 and the user hangs B at 9:30, later ticks still find A here and
    // leave B alone until the table names another charm.
    if (app.scheduled_charm.charm == charm)
      return;
    // Recorded before hanging, and the lock ends here because hang_rotation_charm takes the state
    // lock; the two are not held together.
    app.scheduled_charm.charm = charm;
  }
  // When the charm is already current, the slot counts as handled without another save or redraw.
  if (state.charm != charm) {
    hang_rotation_charm(app, charm);
    refresh_tray(app);
  }
}

// The closure tells whether there was a timer, so that without one nothing is saved or redrawn.
// Resuming moves last_change to now; otherwise the time spent paused would count and the timer
// could be due at once.
void set_rotation_paused(App& app, bool paused) {
  std::int64_t now = now_since_1970(app);
  bool changed = app.shared().with_state([&](AppState& state) {
    if (!state.rotation)
      return false;
    state.rotation->paused = paused;
    if (!paused)
      state.rotation->last_change = now;
    return true;
  });
  if (!changed)
    return;
  save_state(app);
  refresh_tray(app);
}

// Removes the whole record, unlike a pause, so its settings are gone as well. The current charm
// stays.
void stop_rotation(App& app) {
  app.shared().with_state([](AppState& state) { state.rotation.reset(); });
  save_state(app);
  refresh_tray(app);
}

std::optional<RotationStatus> rotation_status(App& app) {
  AppState state = app.shared().snapshot();
  if (!state.rotation)
    return std::nullopt;
  const Rotation& rotation = *state.rotation;
  RotationStatus status;
  status.source = rotation.source;
  status.pack = rotation.pack;
  if (rotation.source == RotationSource::pack) {
    auto pack = packs::find(rotation.pack);
    if (!pack)
      return std::nullopt;
    status.pack_name = std::string(pack->localized(i18n::Language::en).name);
  } else {
    status.pack_name = i18n::text(i18n::Language::en, source_text_key(rotation.source));
  }
  status.times = rotation_times(rotation);
  status.members = rotation_members(app, state, rotation).size();
  status.every = rotation.every;
  status.shuffle = rotation.shuffle;
  status.paused = rotation.paused;
  // A paused timer has no next change, so next_change stays empty. It also stays empty for a timer
  // that changes at startup.
  if (rotation.paused)
    return status;

  std::int64_t now = app.options.unix_time();
  std::int64_t offset = app.options.utc_offset();
  std::int64_t today = local_time::local_day(now, offset);
  if (auto interval = core_rotation::interval_seconds(rotation.every)) {
    // A lastChange ahead of the clock (the clock went back, or the file says
    // so) makes the timer due now; one far back is past due.
    const std::int64_t last = rotation.last_change.value_or(now);
    // With last = 1000 and an interval of 3600, the next change is 4600 while now is 2000; at now
    // = 5000 it is 5000, so the result never lies in the past.
    status.next_change = last > now ? now : std::max(last + *interval, now);
  } else if (rotation.every == RotationEvery::daily) {
    // A daily timer changes at the next local midnight.
    status.next_change = local_time::day_start(today + 1, offset);
  } else if (rotation.every == RotationEvery::times) {
    std::uint32_t minute = local_minute(now, offset);
    if (auto next = core_rotation::next_time(status.times, minute)) {
      // At minute 600 (10:00), a next time of 720 is today at 12:00, while 480 has passed and
      // means tomorrow at 8:00. A time equal to the current minute has already begun, so it counts
      // for tomorrow.
      std::int64_t day = *next <= minute ? today + 1 : today;
      status.next_change =
          local_time::day_start(day, offset) + static_cast<std::int64_t>(*next) * 60;
    }
  }
  return status;
}

json::Value to_json(const RotationStatus& status) {
  using json::Member;
  return json::Object{
      Member{"source", {}, core_rotation::name(status.source)},
      Member{"pack", {}, status.pack},
      Member{"packName", {}, status.pack_name},
      Member{"times", {}, core_rotation::to_json(status.times)},
      Member{"members", {}, static_cast<std::uint64_t>(status.members)},
      Member{"every", {}, core_rotation::name(status.every)},
      Member{"shuffle", {}, status.shuffle},
      Member{"paused", {}, status.paused},
      Member{"nextChange", {}, json::Value::optional(status.next_change)},
  };
}

}  // namespace swaylet_desktop::controller
