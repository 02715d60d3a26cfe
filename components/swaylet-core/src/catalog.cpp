/*
 * Reads a signed catalogue of charms, checks it and hands its parts to the registries the program
 * reads from. An envelope comes in through SignedCatalog, verify checks its signature, then
 * parses, reads and validates the payload, and Catalog::apply spreads the result. Shape errors in
 * the typed parts refuse the whole catalogue, while parts kept as raw JSON, such as stories, are
 * judged later, so that a bad story is dropped alone. Readers such as charm_story see what was
 * applied last.
 */
#include "swaylet_core/catalog.hpp"

#include <algorithm>
#include <set>

#include "record_read.hpp"
#include "swaylet_core/banners.hpp"
#include "swaylet_core/buddy_habits.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/features.hpp"
#include "swaylet_core/festivals.hpp"
#include "swaylet_core/json_read.hpp"
#include "swaylet_core/manifest.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/photo.hpp"
#include "swaylet_core/regions.hpp"
#include "swaylet_core/registry.hpp"
#include "swaylet_core/text.hpp"

#ifndef SWAYLET_CATALOG_PUBLIC_KEY
#error "SWAYLET_CATALOG_PUBLIC_KEY must be set by the build"
#endif

namespace swaylet_core::catalog {

namespace {

using detail::Done;
using detail::read_any;
using detail::read_list;
using detail::read_map;

// ---- reading the payload ----

std::expected<CatalogFile, json::Error> read_file(const json::Value& value) {
  CatalogFile file;
  // Unknown keys are refused, so the last line of the callback is reached for "size" alone. A key
  // added to this list needs its own branch before that line, or it would be read as the size.
  json::ObjectFields fields("struct CatalogFile", {"path", "sha256", "size"},
                            json::UnknownKeys::refuse);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "path")
      return json::assign(file.path, json::read_string(v));
    if (key == "sha256")
      return json::assign(file.sha256, json::read_string(v));
    return json::assign(file.size, json::read_u64(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"path", "sha256", "size"}); !r)
    return std::unexpected(r.error());
  return file;
}

std::expected<CatalogCharm, json::Error> read_charm(const json::Value& value) {
  CatalogCharm charm;
  // "minAppVersion" is missing from the require call below, so a charm may leave it out. Any key
  // not named here makes the charm, and with it the whole catalogue, unreadable.
  json::ObjectFields fields("struct CatalogCharm", {"id", "version", "minAppVersion", "files"},
                            json::UnknownKeys::refuse);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "id")
      return json::assign(charm.id, json::read_string(v));
    if (key == "version")
      return json::assign(charm.version, json::read_u32(v));
    if (key == "minAppVersion") {
      return json::assign(charm.min_app_version,
                          json::read_optional<std::string>(v, json::read_string));
    }
    return json::assign(charm.files, read_list<CatalogFile>(v, read_file));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"id", "version", "files"}); !r)
    return std::unexpected(r.error());
  return charm;
}

std::expected<LatestVersions, json::Error> read_latest_versions(const json::Value& value) {
  LatestVersions out;
  // Other keys are skipped here, so a catalogue can name further systems without being refused by
  // this reader.
  json::ObjectFields fields("struct LatestVersions", {"windows", "mac", "android", "note", "linux"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "linux") {
      // Catalogues were written before Linux builds existed and older readers
      // skip this key: a value of another type means "no notice", not a
      // refused catalogue.
      if (auto text = json::read_string(v)) {
        out.linux_version = std::move(*text);
      }
      return {};
    }
    // "linux" has returned above, so what remains after the three systems is "note".
    auto& slot = key == "windows"   ? out.windows
                 : key == "mac"     ? out.mac
                 : key == "android" ? out.android
                                    : out.note;
    return json::assign(slot, json::read_optional<std::string>(v, json::read_string));
  });
  if (!walked)
    return std::unexpected(walked.error());
  return out;
}

// Keeps the elements as raw JSON, leaving their meaning to the module that receives them in apply.
std::expected<json::Array, json::Error> read_array(const json::Value& v) {
  return read_list<json::Value>(v, read_any);
}

std::expected<Catalog, json::Error> read_catalog(const json::Value& value) {
  Catalog c;
  // Unknown keys are skipped, so a catalogue may carry parts this reader does not know. Only kind,
  // issuedAt and charms are required; the other parts keep their defaults when absent.
  json::ObjectFields fields(
      "struct Catalog",
      {"kind", "issuedAt", "charms", "categories", "packs", "freePacks", "packTimes",
       "charmCountries", "latestVersions", "charmPrompts", "promptCategories", "festivals",
       "features", "buddyReminders", "banners", "charmStories"},
      json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "kind")
      return json::assign(c.kind, json::read_string(v));
    if (key == "issuedAt")
      return json::assign(c.issued_at, json::read_i64(v));
    if (key == "charms")
      return json::assign(c.charms, read_list<CatalogCharm>(v, read_charm));
    if (key == "categories") {
      return json::assign(c.categories,
                          read_list<categories::CatalogCategory>(v, categories::read_category));
    }
    if (key == "packs")
      return json::assign(c.packs, read_list<packs::CatalogPack>(v, packs::read_pack));
    if (key == "freePacks") {
      return json::assign(c.free_packs, read_list<packs::CatalogPack>(v, packs::read_pack));
    }
    if (key == "packTimes") {
      // The outer map goes from pack id to a list of rows, so the value reader is itself a list
      // reader.
      const auto rows = [](const json::Value& list) {
        return read_list<rotation::PackTime>(list, rotation::read_pack_time);
      };
      return json::assign(c.pack_times, read_map<std::vector<rotation::PackTime>>(v, rows));
    }
    if (key == "charmCountries") {
      return json::assign(c.charm_countries, read_map<std::string>(v, json::read_string));
    }
    if (key == "latestVersions") {
      return json::assign(c.latest_versions,
                          json::read_optional<LatestVersions>(v, read_latest_versions));
    }
    if (key == "charmPrompts")
      return json::assign(c.charm_prompts, read_array(v));
    if (key == "promptCategories")
      return json::assign(c.prompt_categories, read_array(v));
    if (key == "festivals")
      return json::assign(c.festivals, read_array(v));
    if (key == "features")
      return json::assign(c.features, read_map<json::Value>(v, read_any));
    if (key == "buddyReminders") {
      // Stays optional up to the receiver, which can so tell an absent list from an empty one.
      return json::assign(c.buddy_reminders, json::read_optional<json::Array>(v, read_array));
    }
    if (key == "banners")
      return json::assign(c.banners, read_array(v));
    // The callback's last line serves "charmStories", the one key without a test of its own. The
    // values stay raw, and build_stories reads them one by one.
    return json::assign(c.charm_stories, read_map<json::Value>(v, read_any));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"kind", "issuedAt", "charms"}); !r) {
    return std::unexpected(r.error());
  }
  return c;
}

std::expected<CharmStory, json::Error> read_story(const json::Value& value) {
  CharmStory story;
  // Shared by both forms of a story. If the optional read yields nothing, the translations become
  // an empty map.
  const auto read_translations = [&](const json::Value& v) -> Done {
    auto t = json::read_optional<std::map<std::string, std::string>>(
        v, [](const json::Value& m) { return read_map<std::string>(m, json::read_string); });
    if (!t)
      return std::unexpected(t.error());
    story.translations = t->value_or(std::map<std::string, std::string>{});
    return {};
  };
  // A story may come as an array in field order, such as ["Text", {"de": "Wort"}], or as an object
  // with named fields. The array form must have one or two elements, the translations being the
  // second.
  if (value.is_array()) {
    const json::Array& items = value.as_array();
    if (items.empty() || items.size() > 2) {
      return std::unexpected(json::invalid_length(items.size(),
                                                  "tuple struct CharmStory with 1 or 2 elements",
                                                  json::error_position(value)));
    }
    if (auto r = json::assign(story.story, json::read_string(items[0])); !r) {
      return std::unexpected(r.error());
    }
    if (items.size() == 2) {
      if (auto r = read_translations(items[1]); !r)
        return std::unexpected(r.error());
    }
    return story;
  }
  json::ObjectFields fields("struct CharmStory", {"story", "translations"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(value, [&](std::string_view key, const json::Value& v) -> Done {
    if (key == "story")
      return json::assign(story.story, json::read_string(v));
    return read_translations(v);
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"story"}); !r)
    return std::unexpected(r.error());
  return story;
}

// ---- validation ----

bool is_category_id(std::string_view id) {
  // Length is counted in bytes, which equals characters here because only ASCII letters, digits
  // and the hyphen pass.
  return !id.empty() && id.size() <= 24 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// 32 bytes written as 64 hex digits. Capital letters are refused, so each fingerprint has one
// spelling.
bool is_sha256_hex(std::string_view hex) {
  return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool category_ok(const categories::CatalogCategory& category) {
  // Names are limited in characters, so 40 letters of a non-Latin script fit although they take
  // more bytes. Language keys are measured in bytes, 2 to 5 of them.
  if (!is_category_id(category.id) || text::count_chars(category.name) > 40 ||
      category.translations.size() > 50) {
    return false;
  }
  return std::all_of(category.translations.begin(), category.translations.end(), [](const auto& t) {
    return t.first.size() >= 2 && t.first.size() <= 5 && text::count_chars(t.second) <= 40;
  });
}

// 2 MiB for one file and, below, 4 MiB for a whole charm, so two files of the largest size just
// fit.
constexpr std::uint64_t kMaxFileSize = 2'097'152;
constexpr std::uint64_t kMaxCharmSize = 4'194'304;

// Returns the first problem found, or none. The id goes into the messages unquoted, so validate
// checks its form before calling this.
std::optional<std::string> charm_problem(const CatalogCharm& charm) {
  const std::string& id = charm.id;
  if (charm.min_app_version && !parse_version(*charm.min_app_version)) {
    return id + ": bad minAppVersion";
  }
  if (charm.files.empty() || charm.files.size() > 8) {
    return id + ": wrong number of files";
  }
  // The manifest must be listed under exactly this name; the order of the files does not matter.
  if (std::none_of(charm.files.begin(), charm.files.end(),
                   [](const CatalogFile& f) { return f.path == "manifest.json"; })) {
    return id + ": no manifest.json";
  }
  std::uint64_t total = 0;
  for (const CatalogFile& file : charm.files) {
    // Beyond the general path check a slash is refused as well, so the files of a charm lie flat
    // in one folder.
    if (!manifest::check_asset_path(file.path) || file.path.find('/') != std::string::npos) {
      return id + ": unsafe file path " + text::quoted(file.path);
    }
    if (!is_sha256_hex(file.sha256)) {
      return id + ": bad fingerprint for " + file.path;
    }
    if (file.size > kMaxFileSize) {
      return id + ": " + file.path + " is too large";
    }
    total += file.size;  // at most 8 files of at most 2 MiB: no overflow
  }
  if (total > kMaxCharmSize) {
    return id + ": too large in total";
  }
  return std::nullopt;
}

// ---- registries of this module ----

Registry<std::optional<LatestVersions>>& latest_registry() {
  // A static inside the function is built on first use, so the registry does not depend on the
  // order in which global objects are set up. The story registry does the same.
  static Registry<std::optional<LatestVersions>> latest;
  return latest;
}

using StoryMap = std::map<std::string, CharmStory, std::less<>>;

Registry<StoryMap>& story_registry() {
  static Registry<StoryMap> stories;
  return stories;
}

constexpr std::size_t kMaxStoriesExamined = 2000;
constexpr std::size_t kMaxStoryChars = 600;
constexpr std::size_t kMaxPackTimes = 96;

// One rule for the story and for each translation: not blank, and at most 600 characters.
bool story_text_ok(std::string_view s) {
  return !text::is_blank(s) && text::count_chars(s) <= kMaxStoryChars;
}

StoryMap build_stories(const std::map<std::string, json::Value>& entries) {
  StoryMap out;
  std::size_t examined = 0;
  for (const auto& [id, value] : entries) {
    // Refused entries count too, which bounds the work and not just the result. The map is walked
    // in order of id, so from the 2001st id on nothing is read.
    if (examined++ == kMaxStoriesExamined) {
      break;
    }
    auto story = read_story(value);
    // One bad entry costs only itself; the other stories are kept.
    if (!story || !manifest::is_valid_id(id) || !story_text_ok(story->story)) {
      continue;
    }
    // A translation that fails is removed while the story stays, so charm_story falls back to the
    // main text for that language.
    std::erase_if(story->translations, [](const auto& t) { return !story_text_ok(t.second); });
    out.emplace(id, std::move(*story));
  }
  return out;
}

// Returns the rows listed for this pack in their given order, or an empty table if it has none.
std::vector<rotation::PackTime> time_table(
    const packs::CatalogPack& pack,
    const std::map<std::string, std::vector<rotation::PackTime>>& pack_times) {
  std::vector<rotation::PackTime> kept;
  const auto entry = pack_times.find(pack.id);
  if (entry == pack_times.end()) {
    return kept;
  }
  for (const rotation::PackTime& row : entry->second) {
    // Only rows that were kept count towards the limit of 96, as refused ones are not in the
    // vector.
    if (kept.size() == kMaxPackTimes) {
      break;
    }
    // A row needs a readable time and a charm that belongs to this very pack.
    if (rotation::parse_time(row.at) &&
        std::find(pack.charms.begin(), pack.charms.end(), row.charm) != pack.charms.end()) {
      kept.push_back(row);
    }
  }
  return kept;
}

// The first `limit` characters of `s` (whole UTF-8 sequences).
std::string_view first_chars(std::string_view s, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < limit; ++count) {
    // Steps over one lead byte and then its continuation bytes, those of the form 10xxxxxx, so a
    // character is never cut in half. With a limit of 1, "é!" gives the two bytes of "é". The
    // result is a view into s and lives no longer than it does.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
      ++i;
    }
  }
  return s.substr(0, i);
}

}  // namespace

std::string_view configured_public_key() {
  return SWAYLET_CATALOG_PUBLIC_KEY;
}

// ---- envelope ----

namespace {

// An envelope is an object: a body of another shape is refused before
// anything inside it is read, whatever it holds.
constexpr json::ParseOptions kEnvelopeReading{.object_root = true};

std::expected<SignedCatalog, json::Error> envelope_from(const json::Value& document) {
  SignedCatalog envelope;
  json::ObjectFields fields("struct SignedCatalog", {"payload", "signature"},
                            json::UnknownKeys::skip);
  auto walked = fields.read(document, [&](std::string_view key, const json::Value& v) -> Done {
    // With unknown keys skipped, a key other than "payload" is the signature.
    return json::assign(key == "payload" ? envelope.payload : envelope.signature,
                        json::read_string(v));
  });
  if (!walked)
    return std::unexpected(walked.error());
  if (auto r = fields.require({"payload", "signature"}); !r)
    return std::unexpected(r.error());
  return envelope;
}

}  // namespace

std::expected<SignedCatalog, json::Error> SignedCatalog::from_json_text(std::string_view text) {
  auto document = json::parse(text, kEnvelopeReading);
  if (!document) {
    return std::unexpected(document.error());
  }
  return envelope_from(*document);
}

// Takes the body by value so that it can be freed early, and asks the parser for just the two
// members the envelope needs. Errors come back as text, unlike in from_json_text.
std::expected<SignedCatalog, std::string> SignedCatalog::from_response(std::string body) {
  static constexpr std::string_view kMembers[] = {"payload", "signature"};
  auto document = json::parse_members(body, kMembers, kEnvelopeReading);
  // The body's room is no longer needed once the two texts are out.
  std::string().swap(body);
  if (!document) {
    return std::unexpected(document.error().to_string());
  }
  auto envelope = envelope_from(*document);
  if (!envelope) {
    return std::unexpected(envelope.error().to_string());
  }
  return std::move(*envelope);
}

std::string SignedCatalog::to_json_text() const {
  // Both texts are written as they are held, without decoding, so the signature still belongs to
  // the payload when the envelope is read back.
  return json::write_compact(json::Object{{"payload", {}, payload}, {"signature", {}, signature}});
}

std::string_view detail_text(SignatureFailure failure) {
  switch (failure) {
    case SignatureFailure::key_invalid:
      return "the app's public key is invalid";
    case SignatureFailure::garbled:
      return "the catalogue is garbled";
    case SignatureFailure::not_valid:
      break;
  }
  return "the catalogue's signature is not valid";
}

std::string CatalogError::to_string() const {
  switch (kind) {
    case Kind::signature:
      return "catalogue signature: " + std::string(detail_text(failure));
    case Kind::unreadable:
      return "catalogue is not readable";
    case Kind::not_catalog:
      return "not a charm catalogue";
    case Kind::invalid:
      break;
  }
  // Reached for Kind::invalid, the one kind whose message includes the reason.
  return "catalogue is invalid: " + reason;
}

// ---- verification ----

std::expected<std::string, SignatureFailure> verify_signature(const SignedCatalog& envelope,
                                                              std::string_view public_key) {
  // The key is judged before the envelope, so a bad key is reported as key_invalid even if the
  // envelope is garbled too. Trimming allows for spaces or a line end around the Base64 text.
  const auto key = crypto::base64_decode(text::trim(public_key));
  if (!key || !crypto::is_valid_ed25519_public_key(*key)) {
    return std::unexpected(SignatureFailure::key_invalid);
  }
  const auto payload = crypto::base64_decode(text::trim(envelope.payload));
  if (!payload) {
    return std::unexpected(SignatureFailure::garbled);
  }
  const auto signature = crypto::base64_decode(text::trim(envelope.signature));
  // A signature of the wrong length is called garbled and never gets to the verification call.
  if (!signature || signature->size() != crypto::kEd25519SignatureSize) {
    return std::unexpected(SignatureFailure::garbled);
  }
  // The signature covers the decoded payload bytes, not their Base64 text.
  if (!crypto::ed25519_verify(*signature, *payload, *key)) {
    return std::unexpected(SignatureFailure::not_valid);
  }
  // Returns the very bytes that were verified, so verify parses exactly what was signed.
  return std::string(payload->begin(), payload->end());
}

std::expected<Catalog, CatalogError> verify(const SignedCatalog& envelope,
                                            std::string_view public_key) {
  // Comes first: nothing in the payload is parsed until its signature has been accepted.
  auto bytes = verify_signature(envelope, public_key);
  if (!bytes) {
    return std::unexpected(CatalogError::signature(bytes.error()));
  }
  // Nesting of 128 levels or more is refused.
  auto document = json::parse(*bytes, json::ParseOptions{.max_depth = 127});
  if (!document) {
    return std::unexpected(CatalogError::unreadable());
  }
  auto catalog = read_catalog(*document);
  // Broken JSON and JSON of the wrong shape share one error, so the reader's details are not
  // passed on.
  if (!catalog) {
    return std::unexpected(CatalogError::unreadable());
  }
  // A valid signature says nothing about what was signed, so a payload of another kind is turned
  // away before its contents are validated.
  if (catalog->kind != "catalog") {
    return std::unexpected(CatalogError::not_catalog());
  }
  if (auto valid = catalog->validate(); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return std::move(*catalog);
}

// ---- validation ----

std::expected<void, CatalogError> Catalog::validate() const {
  // The first broken rule ends the check, and its text becomes the reason of the error.
  const auto fail = [](std::string reason) {
    return std::unexpected(CatalogError::invalid(std::move(reason)));
  };
  if (charms.size() > 500)
    return fail("too many charms");
  // Both lists share the limit of 100 because apply joins them into one.
  if (packs.size() + free_packs.size() > 100)
    return fail("too many packs");
  // The views point at ids held by this catalogue, which outlives the set. One set serves both
  // lists, so an id in packs may not return in free_packs.
  std::set<std::string_view> pack_ids;
  for (const auto* list : {&packs, &free_packs}) {
    for (const packs::CatalogPack& pack : *list) {
      if (auto r = pack.validate(); !r)
        return fail(std::move(r.error()));
      if (!pack_ids.insert(pack.id).second)
        return fail("pack " + pack.id + " listed twice");
    }
  }
  if (pack_times.size() > 100)
    return fail("too many pack times");
  const bool countries_ok =
      charm_countries.size() <= 500 &&
      std::all_of(charm_countries.begin(), charm_countries.end(), [](const auto& entry) {
        return manifest::is_valid_id(entry.first) && regions::is_country_code(entry.second);
      });
  if (!countries_ok)
    return fail("bad country");
  if (categories.size() > 100)
    return fail("too many categories");
  for (const categories::CatalogCategory& category : categories) {
    if (!category_ok(category))
      return fail("bad category " + text::quoted(category.id));
  }
  std::set<std::string_view> charm_ids;
  for (const CatalogCharm& charm : charms) {
    if (!manifest::is_valid_id(charm.id))
      return fail("bad charm id " + text::quoted(charm.id));
    // insert reports false for an id already present, which makes a repeated charm an error.
    if (!charm_ids.insert(charm.id).second)
      return fail(charm.id + " listed twice");
    if (auto problem = charm_problem(charm))
      return fail(std::move(*problem));
  }
  return {};
}

// ---- application ----

Receivers default_receivers() {
  // Catalog::apply calls these four without testing them, so a caller that supplies its own set
  // must fill in every one.
  return Receivers{
      .charm_prompts = photo::set_from,
      .prompt_categories = photo::set_categories_from,
      .festivals = festivals::set_from,
      .buddy_reminders = buddy::set_health_from,
  };
}

void Catalog::apply() const {
  apply(default_receivers());
}

// Does no checking of its own and expects a catalogue that has passed verify. The parts are handed
// over one after another.
void Catalog::apply(const Receivers& receivers) const {
  categories::set(categories);

  // Works on a copy, since the catalogue itself must stay unchanged. Free packs follow the others
  // and are marked free whatever the entry says.
  std::vector<packs::CatalogPack> combined = packs;
  for (const packs::CatalogPack& pack : free_packs) {
    combined.push_back(pack);
    combined.back().free = true;
  }
  for (packs::CatalogPack& pack : combined) {
    // Done after joining, so packs of both lists get their table. It replaces the times a pack
    // held before.
    pack.times = time_table(pack, pack_times);
  }
  packs::set(std::move(combined));

  regions::set(charm_countries);
  // A catalogue without latestVersions clears the earlier value, so an old update notice does not
  // linger.
  latest_registry().replace(latest_versions);
  receivers.charm_prompts(charm_prompts);
  receivers.prompt_categories(prompt_categories);
  receivers.festivals(festivals);
  banners::set_from(banners);
  story_registry().replace(build_stories(charm_stories));
  features::set_from(features);
  receivers.buddy_reminders(buddy_reminders);
}

// ---- readers ----

std::optional<std::string> charm_story(std::string_view charm_id, std::string_view language) {
  // The text is chosen and copied inside the read callback, so the result does not refer to the
  // registry, where a later apply may replace the stories.
  return story_registry().read([&](const StoryMap& stories) -> std::optional<std::string> {
    const auto it = stories.find(charm_id);
    if (it == stories.end()) {
      return std::nullopt;
    }
    // The language must match a key exactly; otherwise the main story is used. This map takes a
    // std::string key, hence the temporary.
    const auto t = it->second.translations.find(std::string(language));
    const std::string& chosen = t != it->second.translations.end() ? t->second : it->second.story;
    return std::string(text::trim(chosen));
  });
}

std::optional<LatestVersions> latest_versions() {
  // Hands out a copy, so the caller's value stays the same when another catalogue is applied.
  return latest_registry().copy();
}

std::optional<Version> parse_version(std::string_view text) {
  std::string_view t = text::trim(text);
  std::uint32_t pieces[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = t.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) {
      return std::nullopt;
    }
    const auto piece = read_decimal<std::uint32_t>(t.substr(0, dot));
    if (!piece) {
      return std::nullopt;
    }
    pieces[i] = *piece;
    // Moves on past the dot; an empty piece, as in "1..3", is then left to read_decimal.
    t = last ? std::string_view() : t.substr(dot + 1);
  }
  return Version{pieces[0], pieces[1], pieces[2]};
}

// Gives the trimmed newest version if it is greater than the running one. An equal version, or one
// on either side that does not parse, gives none, so no notice appears.
std::optional<std::string> newer_version(std::optional<std::string_view> newest,
                                         std::string_view running) {
  if (!newest) {
    return std::nullopt;
  }
  const std::string_view candidate = text::trim(*newest);
  const auto a = parse_version(candidate);
  const auto b = parse_version(running);
  if (!a || !b || !(*a > *b)) {
    return std::nullopt;
  }
  return std::string(candidate);
}

// The member pointer selects the system to compare, for instance &LatestVersions::windows, so one
// function serves each of them.
std::optional<NewVersion> new_version_for(const std::optional<LatestVersions>& latest,
                                          std::optional<std::string> LatestVersions::*system,
                                          std::string_view running_version) {
  if (!latest) {
    return std::nullopt;
  }
  auto version = newer_version((*latest).*system, running_version);
  if (!version) {
    return std::nullopt;
  }
  NewVersion out{std::move(*version), std::nullopt};
  // A blank note is treated as absent. Otherwise it is trimmed before the cut, so outer spaces do
  // not use up the 120 characters, and nothing marks the place where it was cut.
  if (latest->note && !text::is_blank(*latest->note)) {
    out.note = std::string(first_chars(text::trim(*latest->note), 120));
  }
  return out;
}

}  // namespace swaylet_core::catalog
