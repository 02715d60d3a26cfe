/*
 * Keeps a shared list of announcements taken from JSON and picks the ones to show. Elements are
 * read, checked and compared by id one at a time, and the finished list then replaces the
 * registry's in one step, while readers get a copy. Picking works on a list passed in, by day and
 * country, and leaves the registry alone. Closes are counted per id, and the ids closed often
 * enough become a list that a caller can pass back as hidden.
 */
#include "swaylet_core/banners.hpp"

#include <algorithm>
#include <set>

#include "record_read.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/regions.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

namespace swaylet_core::banners {

namespace {

using detail::Done;

// A word's position is cast to the enumerator in read_banner, so these two tables must keep the
// order of BannerKind and BannerTarget.
constexpr std::string_view kKinds[] = {"charms", "buddy"};
constexpr std::string_view kTargets[] = {"pack", "charm", "character", "none"};
constexpr std::size_t kMaxBanners = 50;
constexpr std::size_t kMaxStrip = 3;

// No member is required: a translation may give a title alone, and words() fills the empty fields
// from the banner's own texts.
std::expected<BannerText, json::Error> read_text(const json::Value& value) {
  BannerText out;
  json::ObjectFields fields("struct BannerText", {"title", "text", "button"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    return json::assign(key == "title"  ? out.title
                        : key == "text" ? out.text
                                        : out.button,
                        json::read_string(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  return out;
}

// Counts characters, not bytes: 60 accented letters that take 120 bytes in UTF-8 still fit a limit
// of 60.
bool fits(std::string_view s, std::size_t limit) {
  return text::count_chars(s) <= limit;
}

bool shown(const Banner& banner, std::int64_t day, std::string_view country) {
  const auto starts = festivals::day_of(banner.starts);
  const auto ends = festivals::day_of(banner.ends);
  // Both end days are included: a banner from day 100 to day 102 shows on 100, 101 and 102. A date
  // that does not parse hides it.
  if (!starts || !ends || day < *starts || day > *ends) {
    return false;
  }
  // Countries are compared only when both sides name one; an unknown country sees every banner
  // that is within its dates.
  return country.empty() || banner.countries.empty() ||
         std::find(banner.countries.begin(), banner.countries.end(), country) !=
             banner.countries.end();
}

std::string pick(const std::string& translated, const std::string& own) {
  const std::string_view t = text::trim(translated);
  return std::string(t.empty() ? text::trim(own) : t);
}

Registry<std::vector<Banner>>& registry() {
  static Registry<std::vector<Banner>> banners;
  return banners;
}

}  // namespace

std::expected<Banner, json::Error> read_banner(const json::Value& value) {
  Banner b;
  json::ObjectFields fields("struct Banner",
                            {"id", "kind", "title", "text", "button", "target", "targetId",
                             "pictures", "starts", "ends", "countries", "translations", "notify"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "id")
      return json::assign(b.id, json::read_string(v));
    if (key == "title")
      return json::assign(b.title, json::read_string(v));
    if (key == "text")
      return json::assign(b.text, json::read_string(v));
    if (key == "button")
      return json::assign(b.button, json::read_string(v));
    if (key == "targetId")
      return json::assign(b.target_id, json::read_string(v));
    if (key == "starts")
      return json::assign(b.starts, json::read_string(v));
    if (key == "ends")
      return json::assign(b.ends, json::read_string(v));
    if (key == "notify")
      return json::assign(b.notify, json::read_bool(v));
    if (key == "kind") {
      auto k = json::read_variant(v, kKinds);
      if (!k)
        return std::unexpected(k.error());
      b.kind = static_cast<BannerKind>(*k);
      return {};
    }
    if (key == "target") {
      auto t = json::read_variant(v, kTargets);
      if (!t)
        return std::unexpected(t.error());
      b.target = static_cast<BannerTarget>(*t);
      return {};
    }
    if (key == "pictures") {
      return json::assign(b.pictures, detail::read_list<std::string>(v, json::read_string));
    }
    if (key == "countries") {
      return json::assign(b.countries, detail::read_list<std::string>(v, json::read_string));
    }
    // What is left is "translations". A name added to the list above without its own test would be
    // read as a translation map.
    return json::assign(b.translations, detail::read_map<BannerText>(v, read_text));
  });
  if (!walked)
    return std::unexpected(walked.error());
  // "targetId" is not among the required names because a banner with the target "none" needs no
  // id; passes_checks asks for it in the other cases.
  if (auto r = fields.require({"id", "kind", "title", "target", "starts", "ends"}); !r) {
    return std::unexpected(r.error());
  }
  return b;
}

bool passes_checks(const Banner& b) {
  if (!manifest::is_valid_id(b.id))
    return false;
  const auto starts = festivals::day_of(b.starts);
  const auto ends = festivals::day_of(b.ends);
  // Equal dates pass, which makes a banner of a single day.
  if (!starts || !ends || *ends < *starts)
    return false;
  if (text::is_blank(b.title) || !fits(b.title, 60))
    return false;
  if (!fits(b.text, 140) || !fits(b.button, 30))
    return false;
  if (b.target != BannerTarget::none && !manifest::is_valid_id(b.target_id))
    return false;
  if (b.pictures.size() > 3 ||
      !std::all_of(b.pictures.begin(), b.pictures.end(), manifest::is_valid_id)) {
    return false;
  }
  if (b.countries.size() > 60 ||
      !std::all_of(b.countries.begin(), b.countries.end(), regions::is_country_code)) {
    return false;
  }
  // Translations keep to the same lengths as the banner's own texts, but a blank title passes here
  // because pick() falls back to the own one.
  return b.translations.size() <= 20 &&
         std::all_of(b.translations.begin(), b.translations.end(), [](const auto& entry) {
           const BannerText& t = entry.second;
           return fits(t.title, 60) && fits(t.text, 140) && fits(t.button, 30);
         });
}

void set_from(const json::Array& elements) {
  std::vector<Banner> next;
  std::set<std::string, std::less<>> ids;
  for (const json::Value& element : elements) {
    // The cap counts banners kept, not elements looked at, so rejected elements use up no places.
    if (next.size() == kMaxBanners) {
      break;
    }
    auto banner = read_banner(element);
    // A bad element is skipped without failing the rest, and the first banner of an id wins. The
    // id is noted only after the checks, so a rejected banner does not block a later good one with
    // the same id.
    if (!banner || !passes_checks(*banner) || ids.contains(banner->id)) {
      continue;
    }
    ids.insert(banner->id);
    next.push_back(std::move(*banner));
  }
  // Runs for an empty result too, which clears the banners set before.
  registry().replace(std::move(next));
}

std::vector<Banner> all() {
  return registry().copy();
}

std::vector<Banner> on_today(const std::vector<Banner>& banners, std::int64_t day,
                             std::string_view country) {
  std::vector<Banner> out;
  for (const Banner& b : banners) {
    if (shown(b, day, country)) {
      out.push_back(b);
    }
  }
  // Latest start first, with equal starts left in list order. The dates dereferenced here have
  // parsed already, since shown() drops a banner whose start does not.
  std::stable_sort(out.begin(), out.end(), [](const Banner& a, const Banner& b) {
    return *festivals::day_of(a.starts) > *festivals::day_of(b.starts);
  });
  return out;
}

std::vector<Banner> current(const std::vector<Banner>& banners, std::int64_t day,
                            std::string_view country, const std::vector<std::string>& hidden) {
  std::vector<Banner> out;
  for (const Banner& b : banners) {
    // Keeps the order of `banners`, unlike on_today. Hidden ones take no place: with four showing
    // and the first hidden, the other three come out.
    if (out.size() == kMaxStrip) {
      break;
    }
    if (shown(b, day, country) && std::find(hidden.begin(), hidden.end(), b.id) == hidden.end()) {
      out.push_back(b);
    }
  }
  return out;
}

void count_close(CloseCounts& closes, std::string_view id) {
  // An id already present keeps its count; only a new one starts at zero.
  std::uint8_t& count = closes.try_emplace(std::string(id), 0).first->second;
  if (count < kMaxCloses) {
    ++count;
  }
  while (closes.size() > kMaxCloseIds) {
    // The map does not know which close is oldest, so the first id in key order makes room. This
    // may be the entry `count` refers to, so `count` must not be used after the loop begins.
    closes.erase(closes.begin());
  }
}

std::vector<std::string> hidden_for_good(const CloseCounts& closes) {
  std::vector<std::string> out;
  for (const auto& [id, count] : closes) {
    // The third close hides a banner; after one or two it still shows.
    if (count > 2) {
      out.push_back(id);
    }
  }
  return out;
}

Words Banner::words(std::string_view language) const {
  // The language must equal a key exactly: "de-AT" does not find "de" and gets the banner's own
  // texts.
  const auto t = translations.find(std::string(language));
  if (t == translations.end()) {
    return {std::string(text::trim(title)), std::string(text::trim(text)),
            std::string(text::trim(button))};
  }
  return {pick(t->second.title, title), pick(t->second.text, text), pick(t->second.button, button)};
}

}  // namespace swaylet_core::banners
