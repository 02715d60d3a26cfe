/*
 * Builds the create page's style list, serves each style's sample pictures as data URLs and opens
 * an assistant's site in the browser. A picture request finds the style, picks one of its two
 * pictures and tries a cache file named by digest. When that file is missing or fails its digest,
 * the picture is downloaded, checked by size and digest, cached and then encoded. Failures come
 * back as text in the error side of the result, except that trouble writing the cache is ignored.
 */
#include "photo/prompts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <stop_token>
#include <system_error>

#include "app/data_url.hpp"
#include "app/file_read.hpp"
#include "catalogue/catalog_sync.hpp"
#include "controller.hpp"
#include "server/server.hpp"
#include "swaylet_core/crypto.hpp"
#include "swaylet_core/numeric.hpp"
#include "swaylet_core/text.hpp"

// The assistants' addresses are build settings (apps/desktop/CMakeLists.txt).
#if !defined(SWAYLET_CHATGPT_ADDRESS) || !defined(SWAYLET_GEMINI_ADDRESS)
#error "SWAYLET_CHATGPT_ADDRESS and SWAYLET_GEMINI_ADDRESS come from the build settings"
#endif

namespace swaylet_desktop::prompts {

namespace fs = std::filesystem;
namespace json = swaylet_core::json;
namespace photo = swaylet_core::photo;
using json::Member;

namespace {

// The page shows the catalogue's texts in English in this version.
constexpr std::string_view kLanguage = "en";
constexpr std::string_view kDefaultEffect = "hop";
constexpr std::string_view kDefaultSound = "chime.wav";

// The view borrows the bytes, so they must outlive it.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Compares hex text exactly, so the catalogue's digest must use the same letter case as
// sha256_hex.
bool matches(std::span<const std::uint8_t> bytes, const photo::PromptImage& picture) {
  return swaylet_core::crypto::sha256_hex(bytes) == picture.sha256;
}

// Two calls may download the same picture at once: each writes through a
// name of its own and renames, so neither sees the other's half-written file.
fs::path temporary_for(const fs::path& file) {
  // Shared by all threads of the process. For "ab.png" the first two calls give
  // "ab.png.0.download" and "ab.png.1.download", in the same folder as the final file.
  static std::atomic<std::uint64_t> counter{0};
  return fs::path(file).concat(fmt::format(".{}.download", counter.fetch_add(1)));
}

// Ends at once, as server::kStoppedText, when `stop` is stopped (at quit).
std::expected<std::vector<std::uint8_t>, std::string> download(const server::Endpoints& endpoints,
                                                               const photo::PromptImage& picture,
                                                               std::stop_token stop) {
  // Sample pictures wait behind the transfers the charm and the polls need.
  auto agent = server::http_agent(endpoints, std::move(stop), server::Priority::background);
  if (!agent)
    return std::unexpected(agent.error());
  server::Request request;
  // One byte more than the catalogue's size is enough to tell a longer answer.
  request.max_body_bytes = static_cast<std::size_t>(picture.size) + 1;
  request.keep_body_prefix = true;
  const std::string address =
      fmt::format("{}{}/{}", endpoints.backend_origin, server::kCatalogPath, picture.path);
  auto outcome = server::send_over_candidates(endpoints, *agent, address, request);
  // Tested before the general failure below, so that a transfer cut short by quitting reports
  // kStoppedText and not a network error.
  if (!outcome && agent->stopped())
    return std::unexpected(std::string(server::kStoppedText));
  if (!outcome)
    return std::unexpected(server::network_error_text(outcome.error()));
  const std::string& body = outcome->body;
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  // The cheap size test goes first and spares the hashing. For a catalogue size of 1000 the limit
  // above is 1001, so a body of 1001 bytes already fails here.
  if (bytes.size() != picture.size || !matches(bytes, picture))
    return std::unexpected(std::string(kMismatch));
  return bytes;
}

}  // namespace

json::Value prompt_list(const std::vector<photo::CharmPrompt>& styles,
                        const std::vector<photo::PromptCategory>& shelves, std::int64_t now) {
  // Shelf ids named by at least one style, gathered in the first loop and used by the second to
  // leave out empty shelves.
  std::set<std::string, std::less<>> used;
  json::Array items;
  for (const photo::CharmPrompt& style : styles) {
    // A category that no shelf has is sent as null, so the page never gets an id missing from
    // "categories".
    const bool shelved = style.category && std::ranges::any_of(shelves, [&](const auto& shelf) {
                           return shelf.id == *style.category;
                         });
    if (shelved)
      used.insert(*style.category);
    // A style without a time is sent as 0 and is never new. With a time of 1,000,000 it is new
    // from that second up to 2,209,599; a time still ahead of `now` doesn't count as new.
    const std::int64_t added = style.added_at.value_or(0);
    // The catalogue's time can be any number: far in the past it is old.
    const bool is_new =
        style.added_at && now >= added && swaylet_core::saturating_sub(now, added) < kNewForSeconds;
    items.push_back(json::Object{
        {"id", {}, style.id},
        {"title", {}, style.title_in(kLanguage)},
        {"prompt", {}, swaylet_core::text::trim(style.prompt)},
        {"hasBefore", {}, style.before.has_value()},
        {"hasAfter", {}, style.after.has_value()},
        {"effect", {}, style.effect.value_or(std::string(kDefaultEffect))},
        {"sound", {}, style.sound.value_or(std::string(kDefaultSound))},
        {"category", {}, shelved ? json::Value(*style.category) : json::Value()},
        {"isNew", {}, is_new},
        {"addedAt", {}, added},
    });
  }
  json::Array categories;
  // Walking the shelves, not the set, keeps the order the caller gave them in.
  for (const photo::PromptCategory& shelf : shelves) {
    if (used.contains(shelf.id))
      categories.push_back(
          json::Object{{"id", {}, shelf.id}, {"name", {}, shelf.name_in(kLanguage)}});
  }
  return json::Object{{"categories", {}, std::move(categories)}, {"prompts", {}, std::move(items)}};
}

json::Value list_charm_prompts(controller::App& app) {
  // A clock set before 1970 counts as 0.
  const std::int64_t now = std::max<std::int64_t>(app.options.unix_time(), 0);
  auto shelves = photo::categories();
  return prompt_list(photo::all(), shelves, now);
}

std::expected<std::string, std::string> charm_prompt_image(controller::App& app,
                                                           std::string_view id,
                                                           std::string_view which) {
  auto style = photo::find(id);
  if (!style)
    return std::unexpected(std::string(kNoStyle));
  // The nullopt branch makes this whole expression a temporary copy, which the reference keeps
  // alive until the function returns; `picture` and `path` below refer into it. Any other `which`
  // ends as kNoPicture.
  const std::optional<photo::PromptImage>& chosen = which == "after"    ? style->after
                                                    : which == "before" ? style->before
                                                                        : std::nullopt;
  if (!chosen)
    return std::unexpected(std::string(kNoPicture));
  const photo::PromptImage& picture = *chosen;
  if (app.options.paths.charms.empty())
    return std::unexpected(std::string(kNoCacheFolder));
  const std::string_view path = picture.path;
  const fs::path cache = app.options.paths.charms / "prompts";
  // With the digest as the name, a picture changed in the catalogue gets a new file, and styles
  // sharing a picture and extension share one. "a/b.webp" is stored as the digest plus ".webp".
  const fs::path file =
      cache / (picture.sha256 + "." + std::string(path.substr(path.rfind('.') + 1)));

  auto bytes = file_read::read_at_most(file, picture.size + 1);
  // The digest is checked on every read, so a damaged cache file is downloaded again and replaced,
  // not shown.
  if (!bytes || !matches(*bytes, picture)) {
    auto downloaded = download(app.options.endpoints, picture, app.threads.abandon_token());
    if (!downloaded)
      return std::unexpected(downloaded.error());
    bytes = std::move(*downloaded);
    // A cache that cannot be written only costs a download next time.
    std::error_code ignored;
    fs::create_directories(cache, ignored);
    const fs::path temporary = temporary_for(file);
    // A failed write may leave its temporary behind, and since each call uses a new name, no later
    // call would overwrite it. The picture is returned all the same.
    if (!server::write_via_temp(file, text_of(*bytes), temporary))
      fs::remove(temporary, ignored);
  }
  // The type is taken from the catalogue's path, not from the bytes.
  return data_url(server::image_mime_type(path), *bytes);
}

// Names are compared exactly, so "Gemini" gives none.
std::optional<std::string_view> ai_site_address(std::string_view site) {
  if (site == "chatgpt")
    return SWAYLET_CHATGPT_ADDRESS;
  if (site == "gemini")
    return SWAYLET_GEMINI_ADDRESS;
  return std::nullopt;
}

// The caller passes a name, not an address, so only the two configured sites can be opened; an
// unknown name is refused before the desktop is asked.
std::expected<void, std::string> open_ai_site(controller::App& app, std::string_view site) {
  auto address = ai_site_address(site);
  if (!address)
    return std::unexpected(std::string(kUnknownSite));
  if (auto opened = app.desktop.open_address(*address); !opened)
    return std::unexpected("Couldn't open the browser: " + opened.error());
  return {};
}

}  // namespace swaylet_desktop::prompts
