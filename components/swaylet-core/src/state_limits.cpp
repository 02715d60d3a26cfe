#include "swaylet_core/state_limits.hpp"

#include <algorithm>
#include <iterator>

#include "swaylet_core/appearance.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/buddy_settings.hpp"
#include "swaylet_core/emoji.hpp"
#include "swaylet_core/greetings.hpp"
#include "swaylet_core/install_id.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/rotation.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::state_limits {

namespace {

using manifest::kMaxIdBytes;

// The longest names of the choices the saves keep.
constexpr std::size_t kMaxLanguageBytes = 6;     // "system"
constexpr std::size_t kMaxBuddySizeBytes = 6;    // "medium"
constexpr std::size_t kMaxBoardDesignBytes = 7;  // "classic", "minimal"
constexpr std::size_t kMaxBoardPlaceBytes = 6;   // "middle"
// The longest key of the buddy's bookkeeping: "health-" and a habit's id.
constexpr std::size_t kMaxMarkKeyBytes = 7 + kMaxIdBytes;

bool over(std::string_view text, std::size_t bytes) {
  return text.size() > bytes;
}

void drop_over(std::optional<std::string>& text, std::size_t bytes) {
  if (text && over(*text, bytes))
    text.reset();
}

void default_over(std::string& text, std::size_t bytes, std::string_view fallback) {
  if (over(text, bytes))
    text = std::string(fallback);
}

void cut_chars(std::string& text, std::size_t chars) {
  if (text::count_chars(text) > chars)
    text = std::string(text::first_chars(text::trim(text), chars));
}

template <class T>
void keep_first(std::vector<T>& list, std::size_t count) {
  if (list.size() > count)
    list.resize(count);
}

// For lists a save appends to and trims from the front.
template <class T>
void keep_last(std::vector<T>& list, std::size_t count) {
  if (list.size() > count)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
}

void drop_texts_over(std::vector<std::string>& list, std::size_t bytes) {
  std::erase_if(list, [bytes](const std::string& item) { return over(item, bytes); });
}

template <class T>
void drop_keys_over(std::map<std::string, T>& map, std::size_t bytes) {
  std::erase_if(map, [bytes](const auto& entry) { return over(entry.first, bytes); });
}

std::size_t longest_emoji() {
  std::size_t longest = 0;
  for (const emoji::EmojiCharm& row : emoji::all())
    longest = std::max(longest, row.emoji.size());
  return longest;
}

std::size_t longest_size_key() {
  std::size_t longest = 0;
  for (const appearance::SizeChoice choice : appearance::kSizeChoices)
    longest = std::max(longest, appearance::key(choice).size());
  return longest;
}

void limit(settings::Preferences& p) {
  const settings::Preferences defaults;
  default_over(p.language, kMaxLanguageBytes, defaults.language);
  default_over(p.clock_alarm_at, kTimeBytes, defaults.clock_alarm_at);

  drop_keys_over(p.banner_closes, kMaxIdBytes);
  for (auto& [id, count] : p.banner_closes)
    count = std::min(count, banners::kMaxCloses);
  // As a close beyond the limit does: the smallest ids go.
  while (p.banner_closes.size() > banners::kMaxCloseIds)
    p.banner_closes.erase(p.banner_closes.begin());

  drop_texts_over(p.news_read, settings::kMaxNewsReadIdBytes);
  keep_last(p.news_read, settings::kMaxNewsRead);
  drop_texts_over(p.news_notified, kMaxIdBytes);
  keep_last(p.news_notified, settings::kMaxNewsNotified);
}

void limit(rotation::Rotation& r) {
  if (over(r.pack, kMaxIdBytes))
    r.pack.clear();
  std::erase_if(r.times, [](const rotation::PackTime& row) {
    return over(row.at, kTimeBytes) || over(row.charm, kMaxIdBytes);
  });
  keep_first(r.times, rotation::kMaxRows);
}

void limit(greetings::Greetings& g) {
  std::erase_if(g.times,
                [](const greetings::GreetingTime& time) { return over(time.at, kTimeBytes); });
  keep_first(g.times, greetings::kMaxTimes);
  for (greetings::GreetingTime& time : g.times)
    cut_chars(time.text, greetings::kMaxTextChars);
  // A save keeps the marks of its own times only.
  std::erase_if(g.shown, [&g](const auto& mark) {
    return std::none_of(g.times.begin(), g.times.end(),
                        [&](const greetings::GreetingTime& time) { return time.at == mark.first; });
  });
  if (over(g.festival_country, kCountryBytes))
    g.festival_country.clear();
}

void limit(buddy::OwnReminder& r) {
  cut_chars(r.text, buddy::kMaxReminderText);
  if (over(r.at, kTimeBytes))
    r.at.clear();
  if (over(r.until, kTimeBytes))
    r.until.clear();
  if (over(r.date, kDateBytes))
    r.date.clear();
  // Seven days at most, as a save sorts and thins them.
  if (r.weekdays.size() > 7) {
    std::erase_if(r.weekdays, [](std::uint8_t day) { return day > 6; });
    std::sort(r.weekdays.begin(), r.weekdays.end());
    r.weekdays.erase(std::unique(r.weekdays.begin(), r.weekdays.end()), r.weekdays.end());
  }
}

// The first reminders that are still to come and the first that are past,
// as many of each as a save takes that are still to come.
void keep_reminders(std::vector<buddy::OwnReminder>& own, std::optional<std::int64_t> today) {
  std::size_t coming = 0;
  std::size_t past = 0;
  std::erase_if(own, [&](const buddy::OwnReminder& r) {
    std::size_t& count = today && buddy::is_past_once(r, *today) ? past : coming;
    return ++count > buddy::kMaxOwnReminders;
  });
}

void limit(buddy::Buddy& b, std::optional<std::int64_t> today) {
  buddy::BuddySettings& s = b.settings;
  const buddy::BuddySettings defaults;
  drop_over(s.charm, kMaxIdBytes);
  cut_chars(s.name, buddy::kMaxBuddyName);
  default_over(s.size, kMaxBuddySizeBytes, defaults.size);
  default_over(s.start, kTimeBytes, defaults.start);
  default_over(s.end, kTimeBytes, defaults.end);
  const std::size_t reminders = s.own.size();
  const std::size_t habits = s.health.size();
  keep_reminders(s.own, today);
  for (buddy::OwnReminder& r : s.own)
    limit(r);
  drop_keys_over(s.health, kMaxIdBytes);
  while (s.health.size() > buddy::kMaxHabits)
    s.health.erase(std::prev(s.health.end()));
  // A key longer than any reminder's goes before the slower matching.
  for (auto* marks : {&b.last, &b.snoozed, &b.unanswered})
    drop_keys_over(*marks, kMaxMarkKeyBytes);
  // Marks of what was cut go with it; a file that needed no cut keeps its
  // marks as they stand, as the buddy's own saves do.
  if (s.own.size() != reminders || s.health.size() != habits)
    b.settle();
}

void limit(scores::ScoreboardSettings& s) {
  const scores::ScoreboardSettings defaults;
  drop_over(s.match_id, kMaxIdBytes);
  default_over(s.design, kMaxBoardDesignBytes, defaults.design);
  default_over(s.place, kMaxBoardPlaceBytes, defaults.place);
}

}  // namespace

void apply(app_state::AppState& state, std::optional<std::int64_t> today) {
  drop_over(state.charm, kMaxIdBytes);
  drop_over(state.size, longest_size_key());
  drop_over(state.emoji, longest_emoji());
  limit(state.preferences);
  drop_over(state.install_id, install_id::kLength);
  drop_texts_over(state.favorites, kMaxIdBytes);
  keep_first(state.favorites, app_state::kMaxFavorites);
  drop_over(state.seen_version, kMaxVersionBytes);
  drop_over(state.announced_version, kMaxVersionBytes);
  if (state.rotation)
    limit(*state.rotation);
  limit(state.greetings);
  limit(state.buddy, today);
  limit(state.scoreboard);
}

}  // namespace swaylet_core::state_limits
