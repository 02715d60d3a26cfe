/*
 * Moves the hanging charm on over time and works out when it will next move. The timer lives as a
 * JSON record in the shared state; rotation_of reads it afresh for each operation, and progress
 * goes back through store_rotation_progress. A tick runs from rotation_tick through is_due to
 * rotate_next, which picks one of rotation_members and hands it to hang_rotation_charm to record,
 * save and show. rotation_status builds its answer from the same helpers, and to_json writes it
 * out.
 */
#include "rotation.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>

#include "controller.hpp"
#include "gallery.hpp"
#include "menu.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/local_time.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;
namespace packs = swaylet_core::packs;
using swaylet_core::rotation::PackTime;

namespace {

// Both tables are indexed by the enum values of RotationSource and RotationEvery: read_rotation
// casts an index to the enum and to_json casts back. Their order must therefore match the enum
// declarations, or stored timers change meaning.
constexpr std::array<std::string_view, 4> kSources = {"pack", "favorites", "allMine", "photos"};
constexpr std::array<std::string_view, 7> kEvery = {"15m",   "30m",     "1h",   "3h",
                                                    "daily", "startup", "times"};

// One member that does not read fails the whole record, and rotation_of then reports no timer.
// Keys missing from the record are not checked for here; unknown ones are skipped.
std::expected<Rotation, json::Error> read_rotation(const json::Value& value) {
  Rotation rotation;
  json::ObjectFields fields("struct Rotation",
                            {"source", "pack", "every", "shuffle", "paused", "lastChange", "times"},
                            json::UnknownKeys::skip);
  auto read = fields.read(
      value,
      [&](std::string_view key, const json::Value& member) -> std::expected<void, json::Error> {
        if (key == "source") {
          auto index = json::read_variant(member, kSources);
          if (!index)
            return std::unexpected(index.error());
          rotation.source = static_cast<RotationSource>(*index);
        } else if (key == "pack") {
          return json::assign(rotation.pack, json::read_string(member));
        } else if (key == "every") {
          auto index = json::read_variant(member, kEvery);
          if (!index)
            return std::unexpected(index.error());
          rotation.every = static_cast<RotationEvery>(*index);
        } else if (key == "shuffle") {
          return json::assign(rotation.shuffle, json::read_bool(member));
        } else if (key == "paused") {
          return json::assign(rotation.paused, json::read_bool(member));
        } else if (key == "lastChange") {
          return json::assign(rotation.last_change,
                              json::read_optional<std::int64_t>(member, json::read_i64));
        } else if (key == "times") {
          if (!member.is_array())
            return std::unexpected(json::invalid_type(member, "a sequence"));
          for (const json::Value& row : member.as_array()) {
            auto time = swaylet_core::rotation::read_pack_time(row);
            if (!time)
              return std::unexpected(time.error());
            rotation.times.push_back(std::move(*time));
          }
        }
        return {};
      });
  if (!read)
    return std::unexpected(read.error());
  return rotation;
}

// Replaces the value in place so that the key keeps its position, and appends the key only when
// the object does not have it yet.
void set_member(json::Object& object, std::string_view key, json::Value value) {
  for (json::Member& member : object) {
    if (member.key == key) {
      member.value = std::move(value);
      return;
    }
  }
  object.push_back(json::Member{std::string(key), {}, std::move(value)});
}

using swaylet_core::local_time::local_day;

std::uint32_t local_minute(std::int64_t now, std::int64_t offset) {
  return static_cast<std::uint32_t>(swaylet_core::local_time::minute_of_day(now, offset));
}

// Nothing for daily, startup and times, which have no fixed length; is_due and rotation_status use
// that to tell interval timers from the rest.
std::optional<std::int64_t> interval_seconds(RotationEvery every) {
  switch (every) {
    case RotationEvery::minutes_15:
      return 900;
    case RotationEvery::minutes_30:
      return 1800;
    case RotationEvery::hour_1:
      return 3600;
    case RotationEvery::hours_3:
      return 10'800;
    default:
      return std::nullopt;
  }
}

// The random source's number; the clock's nanoseconds when it fails.
std::uint64_t random_number(App& app) {
  if (auto number = random_u32(app))
    return *number;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative remainder, which the cast below would turn into
  // a huge number.
  if (since_epoch.count() < 0)
    return 0;
  // Only the part below one second is kept, so the fallback lies between 0 and 999,999,999;
  // rotate_next reduces it to the range it needs.
  return static_cast<std::uint64_t>(
      (std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch) % std::chrono::seconds(1))
          .count());
}

// The timer's own table, else its pack's.
std::vector<PackTime> effective_times(const Rotation& rotation) {
  if (!rotation.times.empty() || rotation.source != RotationSource::pack)
    return rotation.times;
  // A pack that can't be found counts as having no times.
  auto pack = packs::find(rotation.pack);
  return pack ? pack->times : std::vector<PackTime>{};
}

// The first table minute after `minute`, else the day's first.
std::optional<std::uint32_t> next_time(const std::vector<PackTime>& rows, std::uint32_t minute) {
  std::vector<std::uint32_t> minutes;
  for (const PackTime& row : rows) {
    if (auto at = swaylet_core::rotation::parse_time(row.at))
      minutes.push_back(*at);
  }
  if (minutes.empty())
    return std::nullopt;
  // Rows may come in any order, so they are sorted before the search. upper_bound looks for a
  // strictly later minute: with 480 and 1200 in the table, minute 480 gives 1200, and minute 1200
  // wraps round to 480.
  std::sort(minutes.begin(), minutes.end());
  auto later = std::upper_bound(minutes.begin(), minutes.end(), minute);
  return later == minutes.end() ? minutes.front() : *later;
}

// The pack source has no text here because rotation_status names a pack by its own name; it would
// fall to the photos text.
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

}  // namespace

std::optional<Rotation> rotation_of(const AppState& state) {
  if (!state.rotation || state.rotation->is_null())
    return std::nullopt;
  auto rotation = read_rotation(*state.rotation);
  if (!rotation)
    return std::nullopt;
  return std::move(*rotation);
}

void store_rotation_progress(AppState& state, const Rotation& rotation) {
  if (!state.rotation || !state.rotation->is_object())
    return;
  // Works on the stored object rather than writing a whole Rotation back, so keys that
  // read_rotation skips survive a pause or a change of charm.
  json::Object& object = state.rotation->as_object();
  set_member(object, "paused", rotation.paused);
  set_member(object, "lastChange", json::Value::optional(rotation.last_change));
}

bool is_due(const Rotation& rotation, std::int64_t now, std::int64_t offset) {
  if (rotation.paused)
    return false;
  // A timer that has never changed is due at once, and so is one whose last change lies in the
  // future, as after the clock was set back; otherwise it would stand still until the clock caught
  // up.
  if (!rotation.last_change || now < *rotation.last_change)
    return true;
  // The limit itself counts: a 15-minute timer last changed at 1000 is due from 1900 on.
  if (auto interval = interval_seconds(rotation.every))
    return now - *rotation.last_change >= *interval;
  // Compares local calendar days, not 24 hours passed, so a change at 23:50 makes the timer due
  // again just after midnight.
  if (rotation.every == RotationEvery::daily)
    return local_day(now, offset) != local_day(*rotation.last_change, offset);
  return false;
}

std::vector<std::string> rotation_members(App& app, const AppState& state,
                                          const Rotation& rotation) {
  switch (rotation.source) {
    case RotationSource::favorites:
      return gallery::usable_favorites(state.favorites, app.charms);
    case RotationSource::pack: {
      auto pack = packs::find(rotation.pack);
      return pack ? gallery::pack_charms(*pack, app.charms) : std::vector<std::string>{};
    }
    // These two sources share the loop below and differ only in its category test.
    case RotationSource::all_mine:
    case RotationSource::photos:
      break;
  }
  bool photos_only = rotation.source == RotationSource::photos;
  std::vector<std::string> members;
  for (std::string& id : app.charms.listable()) {
    // Each listed charm is loaded, since the category comes from the loaded charm and one that
    // does not load must not take a turn.
    auto charm = app.charms.load(id);
    if (charm && (!photos_only || charm->category == "photo"))
      members.push_back(std::move(id));
  }
  return members;
}

void hang_rotation_charm(App& app, const std::string& id) {
  // Times before 1970 are stored as 0.
  std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  // The charm and the time of change are written in one with_state call, so a reader under the
  // lock sees both or neither. Without a timer only the charm changes.
  app.shared().with_state([&](AppState& state) {
    state.charm = id;
    if (auto rotation = rotation_of(state)) {
      rotation->last_change = now;
      store_rotation_progress(state, *rotation);
    }
  });
  save_state(app);
  // The state is already saved at this point, so a failure to show the charm is only logged and
  // the new id stays current.
  if (auto shown = app.overlay.set_charm(id); !shown)
    std::cerr << "[swaylet] could not change to " << id << ": " << shown.error() << "\n";
}

void rotate_next(App& app, bool refresh_menu) {
  // Works on a snapshot, so listing and loading the members happens outside with_state.
  AppState state = app.shared().snapshot();
  auto rotation = rotation_of(state);
  if (!rotation)
    return;
  std::vector<std::string> members = rotation_members(app, state, *rotation);
  std::size_t n = members.size();
  if (n == 0)
    return;
  // What the overlay shows counts as current; the charm in the state is used only when the overlay
  // names none.
  std::optional<std::string> current = app.overlay.charm_id();
  if (!current)
    current = state.charm;
  auto found = current ? std::find(members.begin(), members.end(), *current) : members.end();
  std::size_t chosen = 0;
  // A current charm outside the members, as after a favourite was removed, leads to the first
  // member, or to a random one when shuffling.
  if (found == members.end()) {
    if (rotation->shuffle && n >= 2)
      chosen = random_number(app) % n;
  } else {
    // The only member is already hanging, so there is nothing to move to and no save or menu
    // refresh.
    if (n == 1)
      return;
    auto i = static_cast<std::size_t>(found - members.begin());
    if (rotation->shuffle) {
      // A random other member: draw among n - 1 and step over the current one.
      chosen = random_number(app) % (n - 1);
      // With four members and the current one at index 1, the draw is 0, 1 or 2 and becomes 0, 2
      // or 3, so the others are equally placed and the current one can't come up. n is at least 2
      // here, which keeps the modulus above zero.
      if (chosen >= i)
        ++chosen;
    } else {
      // In order, the last member is followed by the first.
      chosen = (i + 1) % n;
    }
  }
  hang_rotation_charm(app, members[chosen]);
  if (refresh_menu)
    refresh_tray(app);
}

void rotation_tick(App& app) {
  // Copies the timer out under the lock; the overlay checks and the move itself run after it is
  // released.
  auto rotation = app.shared().with_state([](AppState& state) { return rotation_of(state); });
  if (!rotation || rotation->paused)
    return;
  // Never change the charm behind the user's back while it is hidden or held.
  if (!app.overlay.visible() || app.overlay.held())
    return;
  if (rotation->source == RotationSource::pack && !packs::find(rotation->pack))
    return;
  // "startup" moves on during setup; time tables come with the timer's own
  // schedule.
  if (rotation->every == RotationEvery::startup || rotation->every == RotationEvery::times)
    return;
  if (is_due(*rotation, app.options.unix_time(), app.options.utc_offset()))
    rotate_next(app, true);
}

void set_rotation_paused(App& app, bool paused) {
  std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  // Reading, changing and writing back share one with_state call, so no other change to the record
  // can slip in between and be overwritten.
  bool changed = app.shared().with_state([&](AppState& state) {
    auto rotation = rotation_of(state);
    if (!rotation)
      return false;
    rotation->paused = paused;
    // Restarting the interval here keeps the time spent paused from counting; pausing itself
    // leaves the last change as it was.
    if (!paused)
      rotation->last_change = now;
    store_rotation_progress(state, *rotation);
    return true;
  });
  // Without a timer nothing was written, so there is nothing to save or redraw.
  if (!changed)
    return;
  save_state(app);
  refresh_tray(app);
}

void stop_rotation(App& app) {
  // Drops the whole stored record, settings included, so a later timer starts from a new record.
  app.shared().with_state([](AppState& state) { state.rotation.reset(); });
  save_state(app);
  refresh_tray(app);
}

std::optional<RotationStatus> rotation_status(App& app) {
  AppState state = app.shared().snapshot();
  auto rotation = rotation_of(state);
  if (!rotation)
    return std::nullopt;
  RotationStatus status;
  status.source = rotation->source;
  status.pack = rotation->pack;
  if (rotation->source == RotationSource::pack) {
    auto pack = packs::find(rotation->pack);
    if (!pack)
      return std::nullopt;
    status.pack_name = std::string(pack->localized(swaylet_core::i18n::Language::en).name);
  } else {
    status.pack_name = swaylet_core::i18n::text(swaylet_core::i18n::Language::en,
                                                source_text_key(rotation->source));
  }
  // Reports the table in effect, which may be the pack's, not only the rows stored with the timer.
  status.times = effective_times(*rotation);
  status.members = rotation_members(app, state, *rotation).size();
  status.every = rotation->every;
  status.shuffle = rotation->shuffle;
  status.paused = rotation->paused;
  // A paused timer has no next change, so that field stays empty; it also stays empty for startup
  // timers and for a time table without readable rows.
  if (rotation->paused)
    return status;

  std::int64_t now = app.options.unix_time();
  std::int64_t offset = app.options.utc_offset();
  if (auto interval = interval_seconds(rotation->every)) {
    // An overdue change is reported as now, never in the past: last change 1000, interval 900 and
    // now 2500 give 2500, not 1900.
    status.next_change = std::max(rotation->last_change.value_or(now) + *interval, now);
  } else if (rotation->every == RotationEvery::daily) {
    // The next local midnight, taken back to UTC. With an offset of 3600 and now at 90,000, the
    // local day is 1, so the result is 2 * 86,400 - 3600 = 169,200.
    status.next_change = (local_day(now, offset) + 1) * 86'400 - offset;
  } else if (rotation->every == RotationEvery::times) {
    std::uint32_t minute = local_minute(now, offset);
    if (auto next = next_time(status.times, minute)) {
      // next_time returns a minute at or before the present one only when it wrapped round, so
      // that time belongs to tomorrow. A single row at the present minute also means tomorrow.
      std::int64_t days = *next <= minute ? 1 : 0;
      status.next_change =
          (local_day(now, offset) + days) * 86'400 + static_cast<std::int64_t>(*next) * 60 - offset;
    }
  }
  return status;
}

json::Value to_json(const RotationStatus& status) {
  using json::Member;
  json::Array times;
  for (const PackTime& row : status.times)
    times.push_back(swaylet_core::rotation::to_json(row));
  return json::Object{
      Member{"source", {}, kSources[static_cast<std::size_t>(status.source)]},
      Member{"pack", {}, status.pack},
      Member{"packName", {}, status.pack_name},
      Member{"times", {}, std::move(times)},
      Member{"members", {}, static_cast<std::uint64_t>(status.members)},
      Member{"every", {}, kEvery[static_cast<std::size_t>(status.every)]},
      Member{"shuffle", {}, status.shuffle},
      Member{"paused", {}, status.paused},
      Member{"nextChange", {}, json::Value::optional(status.next_change)},
  };
}

}  // namespace swaylet_desktop::controller
