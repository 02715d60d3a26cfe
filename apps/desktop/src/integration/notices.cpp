/*
 * Runs one notices pass over the app: a possible tip bubble, then a possible news notification,
 * then the clock charm's own step, and answers how long to wait before the next pass. The tip and
 * the news are each recorded in the preferences and saved before anything is shown, so a display
 * that fails is not tried again. The news also keeps the time of its last look in memory, which
 * limits how often it runs however often the pass comes.
 */
#include "integration/notices.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "catalogue/news.hpp"
#include "clock/clock_charm.hpp"
#include "integration/links.hpp"
#include "saying/saying.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"

namespace swaylet_desktop::notices {

namespace banners = swaylet_core::banners;
namespace i18n = swaylet_core::i18n;
using controller::AppState;

Notices::Notices(saying::Bubble bubble, std::function<double()> monotonic)
    : bubble_(std::move(bubble)), monotonic_(std::move(monotonic)) {}

std::chrono::milliseconds Notices::tick(controller::App& app) {
  step_aside_tip(app);
  news(app);
  clock_charm::notices_step(app);
  if (clock_charm::wants_ticks(app))
    return app.options.periods.notices;
  // With no clock charm asking for ticks the news sets the pace: 60.0 seconds become 60000
  // milliseconds.
  return std::chrono::milliseconds(static_cast<std::int64_t>(kNewsCheckSeconds * 1000));
}

void Notices::step_aside_tip(controller::App& app) {
  if (!app.overlay.take_stepped_aside())
    return;
  const bool shown = app.shared().with_state(
      [](AppState& state) { return state.preferences.step_aside_tip_shown; });
  if (shown)
    return;
  // A tip marked shown while no bubble can open would never be seen: it
  // waits for a fade aside at which the bubble can open.
  if (!bubble_.can_show(app))
    return;
  // Without a point to anchor the bubble the tip stays unmarked, so a later fade aside can still
  // show it.
  auto point = controller::charm_screen_point(app);
  if (!point)
    return;
  app.shared().with_state([](AppState& state) { state.preferences.step_aside_tip_shown = true; });
  controller::save_state(app);

  (void)controller::current_language(app);
  swaylet_core::manifest::CharmMessage message;
  // The key the overlay holds to keep the charm from fading aside.
  const std::pair<std::string_view, std::string_view> key[] = {{"key", "Ctrl"}};
  message.text = i18n::format(i18n::Language::en, "charm.stepAsideTitle", key);
  message.note = i18n::text(i18n::Language::en, "charm.stepAsideNote");
  bubble_.show(app, saying::anchor_at(*point), message, std::nullopt, std::nullopt, std::nullopt,
               std::chrono::seconds(15));
}

void Notices::news(controller::App& app) {
  {
    // The lock covers the check and the new time together, so two callers at once can't both get
    // through in the same minute. It is released before the preferences are read and the
    // notification is sent.
    std::lock_guard lock(news_mutex_);
    const double now = monotonic_();
    // After a look at 100.0, a call at 130.0 returns and one at 160.0 goes on. A reading lower
    // than the last one counts as too early as well.
    if (last_news_check_ &&
        (now < *last_news_check_ || now - *last_news_check_ < kNewsCheckSeconds))
      return;
    // Stored before the other conditions are tested, so a look that ends with alerts off or no
    // banner still uses up its minute.
    last_news_check_ = now;
  }
  const AppState state = app.shared().snapshot();
  if (!state.preferences.new_charm_alerts)
    return;
  const std::int64_t today =
      swaylet_core::local_time::local_day(app.options.unix_time(), app.options.utc_offset());
  // At most one banner is announced per local day; others that qualify wait for a later day on
  // which they are shown.
  if (state.preferences.news_notified_day == today)
    return;

  const std::vector<banners::Banner> shown_today =
      banners::on_today(banners::all(), today, controller::current_country(app));
  const std::vector<std::string>& notified = state.preferences.news_notified;
  // Takes the first banner in list order that asks for a notification and whose id is not among
  // those already announced.
  auto chosen = std::find_if(shown_today.begin(), shown_today.end(), [&](const banners::Banner& b) {
    return b.notify && std::find(notified.begin(), notified.end(), b.id) == notified.end();
  });
  if (chosen == shown_today.end())
    return;

  app.shared().with_state([&](AppState& s) {
    auto& ids = s.preferences.news_notified;
    ids.push_back(chosen->id);
    // The newest ids sit at the end, so the surplus is cut from the front: one id over the limit
    // drops the single oldest.
    if (ids.size() > kNewsKept)
      ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(kNewsKept));
    s.preferences.news_notified_day = today;
  });
  controller::save_state(app);

  (void)controller::current_language(app);
  const banners::Words words = chosen->words(i18n::Language::en);
  const std::string open_news = i18n::text(i18n::Language::en, "notify.openNews");
  const std::string body = words.text.empty() ? open_news : words.text + " " + open_news;
  // The notifier keeps the body literal: notification servers read markup.
  if (auto shown = app.desktop.notify(words.title, body); !shown)
    std::cerr << "[swaylet] could not show a notification: " << links::printable(shown.error())
              << "\n";
}

std::chrono::milliseconds tick(controller::App& app) {
  // Built on the first call and kept for the life of the program; a new object each time would
  // forget the last news check.
  static Notices notices(saying::app_bubble(), links::steady_seconds);
  return notices.tick(app);
}

}  // namespace swaylet_desktop::notices
