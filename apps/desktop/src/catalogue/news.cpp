/*
 * Builds the JSON for the banner strip and the news bell from the catalogue's banners and the
 * user's stored preferences. Both lists use the same language, country and local day, but only the
 * strip leaves out banners hidden by closes; the bell keeps them and adds a read mark. A banner's
 * id ties a listed item to the later close or read call. Those two calls change the preferences
 * inside with_state and save once the callback has returned.
 */
#include "catalogue/news.hpp"

#include <algorithm>
#include <utility>

#include "catalogue/gallery.hpp"
#include "catalogue/updates.hpp"
#include "controller.hpp"
#include "integration/menu_builder.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_desktop::news {

namespace json = swaylet_core::json;
namespace banners = swaylet_core::banners;
namespace i18n = swaylet_core::i18n;
using json::Member;
using swaylet_core::app_state::AppState;
using swaylet_core::banners::Banner;

namespace {

std::string_view kind_text(banners::BannerKind kind) {
  return kind == banners::BannerKind::buddy ? "buddy" : "charms";
}

std::string_view target_text(banners::BannerTarget target) {
  switch (target) {
    case banners::BannerTarget::pack:
      return "pack";
    case banners::BannerTarget::charm:
      return "charm";
    case banners::BannerTarget::character:
      return "character";
    case banners::BannerTarget::none:
      break;
  }
  // Reached for none and for a value outside the enumerators, so the page gets a word in either
  // case.
  return "none";
}

// Days from `from` to `to`, 0 when not positive; an unreadable date (which
// the registry never holds) counts as 0 too.
std::int64_t days_between(std::int64_t from, std::int64_t to) {
  // With today as day 100, an end on day 105 gives 5 and an end on day 98 gives 0. The explicit
  // type is needed because the literal 0 is an int.
  return std::max<std::int64_t>(to - from, 0);
}

// Callers pass today as the fallback, which makes the difference in days_between 0 for a date that
// does not parse.
std::int64_t day_or(const std::string& date, std::int64_t fallback) {
  return swaylet_core::festivals::day_of(date).value_or(fallback);
}

std::int64_t today(controller::App& app) {
  return swaylet_core::local_time::local_day(app.options.unix_time(), app.options.utc_offset());
}

i18n::Language language_of(controller::App& app) {
  return i18n::from_locale(controller::current_language(app));
}

// Charms that do not load are skipped, so the array can be shorter than banner.pictures and its
// positions need not match.
json::Array picture_urls(const Banner& banner) {
  json::Array urls;
  for (const std::string& id : banner.pictures) {
    if (auto charm = swaylet_core::builtin::load_charm(id))
      urls.push_back(gallery::artwork_uri(*charm));
  }
  return urls;
}

}  // namespace

Json gallery_banners(controller::App& app) {
  i18n::Language language = language_of(app);
  auto hidden = app.shared().with_state(
      [](AppState& s) { return banners::hidden_for_good(s.preferences.banner_closes); });
  std::string country = controller::current_country(app);
  std::int64_t day = today(app);
  json::Array list;
  for (const Banner& banner : banners::current(banners::all(), day, country, hidden)) {
    auto words = banner.words(language);
    list.push_back(json::Object{
        Member{"id", {}, banner.id},
        Member{"kind", {}, kind_text(banner.kind)},
        Member{"title", {}, std::move(words.title)},
        Member{"text", {}, std::move(words.text)},
        Member{"button", {}, std::move(words.button)},
        Member{"target", {}, target_text(banner.target)},
        Member{"targetId", {}, banner.target_id},
        Member{"pictures", {}, picture_urls(banner)},
        Member{"daysLeft", {}, days_between(day, day_or(banner.ends, day))},
    });
  }
  return list;
}

Json hide_banner(controller::App& app, const std::string& id) {
  // An id of the wrong form returns before the state is touched, so nothing is counted or saved. A
  // well-formed id is counted without checking that such a banner exists.
  if (!swaylet_core::manifest::is_valid_id(id))
    return Json();
  app.shared().with_state(
      [&](AppState& s) { banners::count_close(s.preferences.banner_closes, id); });
  controller::save_state(app);
  return Json();
}

Json news_items(controller::App& app) {
  i18n::Language language = language_of(app);
  // The callback returns the list by value, so is_read searches this copy after with_state has
  // finished.
  auto read = app.shared().with_state([](AppState& s) { return s.preferences.news_read; });
  auto is_read = [&read](const std::string& id) {
    return std::find(read.begin(), read.end(), id) != read.end();
  };
  std::string country = controller::current_country(app);
  std::int64_t day = today(app);

  json::Array items;
  if (auto newer = updates::catalog_new_version(app.options.version)) {
    // Capped as the menu caps the version, so the id fits what
    // mark_news_read keeps and the item can be marked read.
    std::string id = "update-" + std::string(swaylet_core::text::first_chars(
                                     newer->version, menu_builder::kMaxVersionChars));
    // Holds a view into newer->version, which stays alive through the format call. The title shows
    // the full version; only the id is capped.
    const std::pair<std::string_view, std::string_view> version[] = {{"version", newer->version}};
    items.push_back(json::Object{
        Member{"id", {}, id},
        Member{"kind", {}, "update"},
        Member{"title", {}, i18n::format(language, "news.update", version)},
        Member{"text", {}, newer->note.value_or("")},
        Member{"target", {}, "update"},
        Member{"targetId", {}, ""},
        Member{"daysLeft", {}, 0},
        Member{"ageDays", {}, 0},
        Member{"read", {}, is_read(id)},
    });
  }
  // No hidden set is passed here, so a banner closed in the strip still appears in the bell.
  for (const Banner& banner : banners::on_today(banners::all(), day, country)) {
    auto words = banner.words(language);
    // For a banner that starts on day 100 and ends on day 110, day 103 gives daysLeft 7 and
    // ageDays 3.
    items.push_back(json::Object{
        Member{"id", {}, banner.id},
        Member{"kind", {}, kind_text(banner.kind)},
        Member{"title", {}, std::move(words.title)},
        Member{"text", {}, std::move(words.text)},
        Member{"target", {}, target_text(banner.target)},
        Member{"targetId", {}, banner.target_id},
        Member{"daysLeft", {}, days_between(day, day_or(banner.ends, day))},
        Member{"ageDays", {}, days_between(day_or(banner.starts, day), day)},
        Member{"read", {}, is_read(banner.id)},
    });
  }
  return items;
}

Json mark_news_read(controller::App& app, const std::vector<std::string>& ids) {
  app.shared().with_state([&](AppState& s) {
    auto& read = s.preferences.news_read;
    for (const std::string& id : ids) {
      // An oversized id is skipped, not cut, since a cut id would match no item. Searching the
      // growing list also drops duplicates within ids. An id already present keeps its old
      // position.
      if (id.size() > kMaxReadIdBytes || std::find(read.begin(), read.end(), id) != read.end())
        continue;
      read.push_back(id);
    }
    // New ids go to the end, so trimming from the front drops those marked earliest: 203 entries
    // with a limit of 200 lose the first 3.
    if (read.size() > kMaxReadIds)
      read.erase(read.begin(), read.end() - static_cast<std::ptrdiff_t>(kMaxReadIds));
  });
  controller::save_state(app);
  return Json();
}

}  // namespace swaylet_desktop::news
