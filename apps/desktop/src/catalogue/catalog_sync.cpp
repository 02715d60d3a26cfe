/*
 * Brings a folder of charm files in line with a signed catalogue and feeds the usable ones to a
 * registry. The driver, sync_catalog, reads the cached state first, asks for the catalogue with
 * the saved tag, verifies it, downloads the charms whose cached files do not match, and only then
 * stores the catalogue, prunes, installs and registers. The steps hand charm files on through the
 * cache folder, where they are judged by size and SHA-256 each time they are loaded. Two runs on
 * one folder must not overlap, since they would write through the same temporary names.
 */
#include "catalogue/catalog_sync.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "swaylet_core/crypto.hpp"
#include "swaylet_core/text.hpp"

namespace server {

namespace fs = std::filesystem;
using swaylet_core::catalog::SignedCatalog;

namespace {

// The catalogue's own limits on one charm's files.
constexpr std::size_t kMaxFilesPerCharm = 8;
constexpr std::uintmax_t kMaxFileBytes = 2'097'152;
constexpr std::uintmax_t kMaxCharmBytes = 4'194'304;

// An empty file gives an empty string and not none: inserting nothing marks content as failed, and
// that flag is not looked at.
std::optional<std::string> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    return std::nullopt;
  }
  return std::move(content).str();
}

std::string system_error_text(int error) {
  return std::strerror(error);
}

// A stored tag goes into a request header: one with a control character
// would end the header line early and add lines of its own.
bool usable_entity_tag(std::string_view tag) {
  if (tag.empty()) {
    return false;
  }
  return std::none_of(tag.begin(), tag.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 is negative and would fall below 0x20; the cast
    // keeps it at 195.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// A path segment of a storage URL: everything but the unreserved characters
// is percent-encoded, so a file name cannot add a query or a fragment.
std::string url_segment(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      // Two upper-case hex digits per byte: "a b?.png" becomes "a%20b%3F.png", and a slash becomes
      // %2F, so the text stays one segment.
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

// Accepts just the spelling that std::to_string gives, so a number leads back to the folder it
// came from. "0" and "12" pass; "07", "12a", "-1" and "4294967296", one above the 32-bit limit, do
// not.
std::optional<std::uint32_t> version_folder_number(const std::string& name) {
  if (name.empty() || (name.size() > 1 && name.front() == '0')) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (error != std::errc() || end != name.data() + name.size()) {
    return std::nullopt;
  }
  return value;
}

bool is_real_folder(const fs::directory_entry& entry) {
  std::error_code error;
  // The first test follows links, so a link to a folder passes it and is turned away by the
  // second.
  return entry.is_directory(error) && !entry.is_symlink(error);
}

bool is_link_to_folder(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_symlink(error) && fs::is_directory(entry.path(), error);
}

// The record beside a version folder: the files that the catalogue which
// listed this version gave, as that catalogue gave them. Only a version that
// has one, and whose files still match it, may stand in for a newer version.
fs::path record_path(const fs::path& cache, const std::string& id, std::uint32_t version) {
  return cache / id / (std::to_string(version) + ".json");
}

// Compact and in the catalogue's file order, so the same entry gives the same bytes and
// keep_record can compare whole texts.
std::string record_text(const CatalogCharm& charm) {
  namespace json = swaylet_core::json;
  json::Array files;
  for (const CatalogFile& file : charm.files) {
    files.push_back(json::Object{
        {"path", {}, file.path}, {"sha256", {}, file.sha256}, {"size", {}, file.size}});
  }
  return json::write_compact(json::Object{{"files", {}, std::move(files)}});
}

// The record's files, read as strictly as the catalogue's own: a record that
// is damaged vouches for nothing.
std::optional<std::vector<CatalogFile>> read_record(const fs::path& path) {
  namespace json = swaylet_core::json;
  const auto text = read_whole_file(path);
  if (!text) {
    return std::nullopt;
  }
  const auto document = json::parse(*text);
  const json::Value* files = document ? document->find("files") : nullptr;
  // An empty list is refused too: load_cached_charm would find nothing to check in it and take the
  // version for complete.
  if (files == nullptr || !files->is_array() || files->as_array().empty() ||
      files->as_array().size() > kMaxFilesPerCharm) {
    return std::nullopt;
  }
  std::vector<CatalogFile> out;
  for (const json::Value& entry : files->as_array()) {
    const json::Value* path_value = entry.find("path");
    const json::Value* digest = entry.find("sha256");
    const json::Value* size = entry.find("size");
    // One bad entry rejects the whole record, since a shortened file list would let an incomplete
    // version pass as complete.
    if (path_value == nullptr || !path_value->is_string() || digest == nullptr ||
        !digest->is_string() || size == nullptr || !size->as_u64() ||
        *size->as_u64() > kMaxFileBytes) {
      return std::nullopt;
    }
    const std::string& name = path_value->as_string();
    // One plain name inside the version folder, as the catalogue allows.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos) {
      return std::nullopt;
    }
    out.push_back(CatalogFile{name, digest->as_string(), *size->as_u64()});
  }
  return out;
}

// Writes the record of a complete version unless it is there already.
void keep_record(const fs::path& cache, const CatalogCharm& charm) {
  const fs::path path = record_path(cache, charm.id, charm.version);
  const std::string text = record_text(charm);
  // A missing record compares unequal to the text and is written; an equal one is left alone,
  // which saves a write and a flush.
  if (read_whole_file(path) == text) {
    return;
  }
  // Without a record the version cannot stand in later; that is all.
  (void)write_via_temp(path, text);
}

struct CachedState {
  std::optional<SignedCatalog> envelope;
  std::optional<std::string> entity_tag;
  std::optional<PreviousCharms> previous;
};

// Fills the state in stages and stops at the first that fails. The envelope is kept even when it
// does not verify; previous and the tag are set only after it does, so a tag is sent only for a
// catalogue that can be used again on a 304.
CachedState read_cached_state(const fs::path& cache, std::string_view public_key) {
  CachedState state;
  const auto text = read_whole_file(cache / "catalog.json");
  if (!text) {
    return state;
  }
  auto envelope = SignedCatalog::from_json_text(*text);
  if (!envelope) {
    return state;
  }
  state.envelope = std::move(*envelope);
  const auto verified = swaylet_core::catalog::verify(*state.envelope, public_key);
  if (!verified) {
    // Not a reason to fail: the server may hold a good catalogue. But its tag
    // must not be sent, or a damaged cache would be "not modified" forever.
    return state;
  }
  PreviousCharms previous;
  for (const CatalogCharm& charm : verified->charms) {
    previous.emplace_back(charm.id, charm.version);
  }
  state.previous = std::move(previous);
  if (const auto tag = read_whole_file(cache / "catalog.etag")) {
    const std::string trimmed(swaylet_core::text::trim(*tag));
    if (usable_entity_tag(trimmed)) {
      state.entity_tag = trimmed;
    }
  }
  return state;
}

// The name each file of a charm is written through: a temporary name that is
// also one of the charm's file names would overwrite that file.
std::vector<fs::path> temporary_names(const fs::path& folder, const CatalogCharm& charm) {
  std::set<std::string> names;
  for (const CatalogFile& file : charm.files) {
    names.insert(file.path);
  }
  std::vector<fs::path> out;
  for (const CatalogFile& file : charm.files) {
    // For files "a.json" and "a.download" the sibling of both is "a.download", which is taken, so
    // both go through "a.download.download". They can share it because download_charm finishes one
    // rename before it starts the next write.
    std::string name = temporary_sibling(file.path).string();
    while (names.contains(name)) {
      name += ".download";
    }
    out.push_back(folder / name);
  }
  return out;
}

// Fetches and checks every file in memory before it touches the disk, so a failed or mismatched
// transfer leaves no new files. If a later write fails, the files already renamed stay, and
// load_cached_charm rejects the version until the rest match too.
std::expected<void, std::string> download_charm(const SyncSettings& settings, HttpAgent& agent,
                                                const fs::path& cache, const CatalogCharm& charm) {
  std::vector<std::string> contents;
  for (const CatalogFile& file : charm.files) {
    const std::string url =
        fmt::format("{}{}/{}/{}/{}", settings.endpoints.backend_origin, kCatalogPath,
                    url_segment(charm.id), charm.version, url_segment(file.path));
    Request request;
    // One byte over the listed size is enough to expose a body that is too long: for a 100-byte
    // file the limit is 101, and a body of 101 bytes fails the size test below.
    request.max_body_bytes = static_cast<std::size_t>(file.size) + 1;
    request.keep_body_prefix = true;
    Outcome outcome = send_over_candidates(settings.endpoints, agent, url, request);
    if (!outcome) {
      return std::unexpected(network_error_text(outcome.error()));
    }
    if (outcome->body.size() != file.size || sha256_hex(outcome->body) != file.sha256) {
      return std::unexpected(file.path + " does not match the catalogue");
    }
    contents.push_back(std::move(outcome->body));
  }
  const fs::path folder = cache / charm.id / std::to_string(charm.version);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    return std::unexpected(error.message());
  }
  const std::vector<fs::path> temporaries = temporary_names(folder, charm);
  for (std::size_t i = 0; i < charm.files.size(); ++i) {
    auto written = write_via_temp(folder / charm.files[i].path, contents[i], temporaries[i]);
    if (!written) {
      return written;
    }
  }
  return {};
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  return swaylet_core::crypto::sha256_hex(swaylet_core::crypto::as_bytes(bytes));
}

std::optional<std::string> read_verified_file(const fs::path& file, const CatalogFile& expected) {
  auto content = read_whole_file(file);
  if (!content || content->size() != expected.size || sha256_hex(*content) != expected.sha256) {
    return std::nullopt;
  }
  return content;
}

// Reads and hashes the files anew on each call, so one that was changed or cut short since the
// last run is noticed.
std::optional<CharmFiles> load_cached_charm(const fs::path& cache, const CatalogCharm& charm) {
  const fs::path folder = cache / charm.id / std::to_string(charm.version);
  CharmFiles files;
  for (const CatalogFile& file : charm.files) {
    auto content = read_verified_file(folder / file.path, file);
    if (!content) {
      return std::nullopt;
    }
    files.emplace_back(file.path, std::move(*content));
  }
  return files;
}

// Tries the version folders from newest to oldest. With catalogue version 5 and folders 2, 3, 4
// and 6, folder 6 is ignored and 4 comes first. If 4 has no record the search goes on to 3, but if
// it has one and its files do not match, the result is none.
std::optional<FallbackVersion> fallback_version(const fs::path& cache, const CatalogCharm& charm) {
  std::error_code error;
  fs::directory_iterator it(cache / charm.id, error);
  if (error || fs::is_symlink(cache / charm.id, error)) {
    return std::nullopt;
  }
  // Only a version older than the catalogue's: a newer one is one the
  // catalogue withdrew.
  std::vector<std::uint32_t> versions;
  for (const auto& entry : it) {
    if (!is_real_folder(entry)) {
      continue;
    }
    const auto version = version_folder_number(entry.path().filename().string());
    if (version && *version < charm.version) {
      versions.push_back(*version);
    }
  }
  // The one installed before is the newest of them that was ever complete.
  std::sort(versions.rbegin(), versions.rend());
  for (const std::uint32_t version : versions) {
    const auto recorded = read_record(record_path(cache, charm.id, version));
    if (!recorded) {
      continue;
    }
    // A catalogue entry made from the record, so that the older files go through the same size and
    // digest check as current ones.
    const CatalogCharm earlier{charm.id, version, std::nullopt, *recorded};
    auto files = load_cached_charm(cache, earlier);
    if (!files) {
      return std::nullopt;
    }
    return FallbackVersion{version, std::move(*files)};
  }
  return std::nullopt;
}

// Both "catalog.json" and "catalog.etag" give "catalog.download", so such files must be written
// one after the other. The name lies in the target's own folder, which keeps the later rename
// within one file system.
fs::path temporary_sibling(const fs::path& target) {
  fs::path temporary = target;
  temporary.replace_extension("download");
  return temporary;
}

// The target is untouched until the rename, so an error before it leaves the old file as it was.
// The parent folder must exist already. A temporary left behind by an error is not removed here;
// the next write through that name truncates it.
std::expected<void, std::string> write_via_temp(const fs::path& target, std::string_view bytes,
                                                const std::optional<fs::path>& temporary,
                                                const swaylet_desktop::file_sync::Flush& flush) {
  const fs::path sibling = temporary.value_or(temporary_sibling(target));
  const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return std::unexpected(system_error_text(errno));
  }
  while (!bytes.empty()) {
    // A call may take fewer bytes than asked, so the loop drops what was taken and goes on with
    // the rest.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // close can change errno, so the value is saved first.
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_error_text(error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The rename may reach the disk before the data: without this a power cut
  // can leave an empty file in the place of the old one.
  if (flush(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_error_text(error));
  }
  // Some file systems report a failed write only on close, so the rename waits for its result.
  if (::close(fd) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  std::error_code error;
  fs::rename(sibling, target, error);
  if (error) {
    return std::unexpected(error.message());
  }
  swaylet_desktop::file_sync::flush_folder(target.parent_path(), flush);
  return {};
}

void prune_charm_folders(const fs::path& cache, const std::vector<CatalogCharm>& charms) {
  std::error_code error;
  fs::directory_iterator it(cache, error);
  if (error) {
    return;
  }
  // The listing is copied before anything is removed, because it is unspecified whether a running
  // iterator still visits entries deleted meanwhile.
  std::vector<fs::directory_entry> entries(fs::begin(it), fs::end(it));
  for (const auto& entry : entries) {
    if (is_link_to_folder(entry)) {
      // Whatever it points at is not ours to delete, and a charm folder that
      // leads out of the cache is not one we wrote.
      fs::remove(entry.path(), error);
      continue;
    }
    if (!is_real_folder(entry)) {
      continue;
    }
    const std::string name = entry.path().filename().string();
    const auto charm = std::find_if(charms.begin(), charms.end(),
                                    [&](const CatalogCharm& c) { return c.id == name; });
    if (charm == charms.end()) {
      fs::remove_all(entry.path(), error);
      continue;
    }
    // The catalogue's version is kept even when incomplete. If version 5 is broken and 4 can stand
    // in, keep holds 4 and 5 and records holds 4.json and 5.json, so folder 3 and 3.json go.
    std::set<std::string> keep{std::to_string(charm->version)};
    if (!load_cached_charm(cache, *charm)) {
      if (const auto fallback = fallback_version(cache, *charm)) {
        keep.insert(std::to_string(fallback->version));
      }
    }
    std::set<std::string> records;
    for (const std::string& version : keep) {
      records.insert(version + ".json");
    }
    fs::directory_iterator inner(entry.path(), error);
    if (error) {
      continue;
    }
    std::vector<fs::directory_entry> versions(fs::begin(inner), fs::end(inner));
    for (const auto& version : versions) {
      if (keep.contains(version.path().filename().string())) {
        continue;
      }
      // Cutting the five characters of ".json" from "3.json" leaves "3", a version number;
      // "notes.json" leaves "notes", so that file stays.
      const std::string name = version.path().filename().string();
      if (is_link_to_folder(version)) {
        fs::remove(version.path(), error);
      } else if (is_real_folder(version)) {
        fs::remove_all(version.path(), error);
      } else if (name.ends_with(".json") && !records.contains(name) &&
                 version_folder_number(name.substr(0, name.size() - 5))) {
        // The record of a version that is gone.
        fs::remove(version.path(), error);
      }
      // Other plain files are no version folder and stay.
    }
  }
}

// A missing or unreadable minimum sets no limit, but once the minimum is readable an unreadable
// running version counts as too old. An equal version is new enough.
bool needs_newer_app(const CatalogCharm& charm, std::string_view running_version) {
  if (!charm.min_app_version) {
    return false;
  }
  const auto needed = swaylet_core::catalog::parse_version(*charm.min_app_version);
  if (!needed) {
    return false;
  }
  const auto running = swaylet_core::catalog::parse_version(running_version);
  return !running || *running < *needed;
}

// Loads the charms from disk and hands their files to the registry. A charm with neither its own
// version nor a fallback intact is left out of retained, so the final call drops it if it was
// registered before.
void register_cached_charms(std::string_view running_version, const fs::path& cache,
                            const std::vector<CatalogCharm>& charms,
                            const CharmRegistry& registry) {
  std::vector<std::string> retained;
  for (const CatalogCharm& charm : charms) {
    // A charm the catalogue keeps for a newer application is not offered,
    // and no older version of it either.
    if (needs_newer_app(charm, running_version)) {
      continue;
    }
    std::optional<CharmFiles> files = load_cached_charm(cache, charm);
    if (files) {
      // The record is written only after the files have passed their check, since fallback_version
      // later relies on it.
      keep_record(cache, charm);
    } else if (auto fallback = fallback_version(cache, charm)) {
      files = std::move(fallback->files);
    }
    if (!files) {
      continue;
    }
    const auto id = registry.register_downloaded(*files);
    if (!id) {
      fmt::print(stderr, "[swaylet] downloaded charm {} is invalid: {}\n", charm.id, id.error());
    } else if (*id != charm.id) {
      fmt::print(stderr, "[swaylet] catalogue entry {} contains charm {}; skipped\n", charm.id,
                 *id);
    } else {
      retained.push_back(charm.id);
    }
  }
  // Called once, after the loop, with the full list: a call per charm would drop the others.
  registry.retain_downloaded(retained);
}

// Must run after register_cached_charms, because the registry is asked whether the charm loads.
// Versions play no part; only an id that was absent before counts as new.
std::vector<std::string> new_charm_ids(const std::vector<CatalogCharm>& charms,
                                       const PreviousCharms& previous,
                                       const CharmRegistry& registry) {
  std::vector<std::string> ids;
  for (const CatalogCharm& charm : charms) {
    const bool known = std::any_of(previous.begin(), previous.end(),
                                   [&](const auto& p) { return p.first == charm.id; });
    if (!known && registry.loads_as_plain_charm(charm.id)) {
      ids.push_back(charm.id);
    }
  }
  return ids;
}

// Any difference counts, a lower version too. With cat at 2 and dog at 1 before, and cat at 3, dog
// at 1 and owl at 1 now, the result is cat; owl has no earlier version and is left to
// new_charm_ids.
std::vector<std::string> updated_charm_ids(const std::vector<CatalogCharm>& charms,
                                           const PreviousCharms& previous) {
  std::vector<std::string> ids;
  for (const CatalogCharm& charm : charms) {
    const bool changed = std::any_of(previous.begin(), previous.end(), [&](const auto& p) {
      return p.first == charm.id && p.second != charm.version;
    });
    if (changed) {
      ids.push_back(charm.id);
    }
  }
  return ids;
}

// When this returns an error, charm files already downloaded stay in the cache, but nothing has
// been pruned, installed or registered. A failed charm download is only logged and does not end
// the sync, unless the agent was stopped.
std::expected<SyncOutcome, std::string> sync_catalog(const SyncSettings& settings,
                                                     const CharmRegistry& registry, bool fresh) {
  if (!settings.cache_dir) {
    return std::unexpected("no cache folder");
  }
  const fs::path& cache = *settings.cache_dir;
  auto agent = http_agent(settings.endpoints, settings.stop);
  if (!agent) {
    return std::unexpected(agent.error());
  }
  // Read before anything is written: the old charm versions are needed at the end, when
  // catalog.json may already hold the new catalogue.
  CachedState cached = read_cached_state(cache, settings.public_key);

  std::string url = settings.endpoints.backend_origin + std::string(kCatalogPath) + "/catalog.json";
  if (fresh) {
    // The changing query keeps a cache on the way from answering with an old copy, for example
    // ?t=1700000000. Without a clock, or with a time below zero, it is ?t=0.
    const std::int64_t now = settings.unix_time ? settings.unix_time() : 0;
    url += fmt::format("?t={}", std::max<std::int64_t>(now, 0));
  }
  Request request;
  request.max_body_bytes = kMaxCatalogBytes;
  if (cached.entity_tag) {
    request.headers.emplace_back("If-None-Match", *cached.entity_tag);
  }
  Outcome outcome = send_over_candidates(settings.endpoints, *agent, url, request);
  // Stopping also shows up as a failed transfer, so it is tested first to return kStoppedText
  // instead of a network error.
  if (!outcome && agent->stopped()) {
    return std::unexpected(std::string(kStoppedText));
  }
  if (!outcome) {
    return std::unexpected(network_error_text(outcome.error()));
  }

  SignedCatalog envelope;
  std::optional<std::string> new_entity_tag;
  bool fetched = false;
  // On a 304 the saved envelope is used and verified again below; fetched stays false, which
  // leaves catalog.json and its tag as they are.
  if (outcome->status == 304) {
    if (!cached.envelope) {
      return std::unexpected("not modified, but no saved catalogue");
    }
    envelope = *cached.envelope;
  } else {
    new_entity_tag = outcome->header("etag");
    auto read = SignedCatalog::from_response(std::move(outcome->body));
    if (!read) {
      return std::unexpected("unreadable catalogue");
    }
    envelope = std::move(*read);
    fetched = true;
  }
  // The ids, versions and digests used from here on come out of this result, so no charm is
  // downloaded and no file written before it succeeds.
  auto catalog = swaylet_core::catalog::verify(envelope, settings.public_key);
  if (!catalog) {
    return std::unexpected(catalog.error().to_string());
  }

  bool downloaded = false;
  for (const CatalogCharm& charm : catalog->charms) {
    // This check runs after a 304 as well, so missing or damaged files are fetched again even when
    // the catalogue has not changed.
    if (needs_newer_app(charm, settings.running_version) || load_cached_charm(cache, charm)) {
      continue;
    }
    const auto result = download_charm(settings, *agent, cache, charm);
    if (!result && agent->stopped()) {
      return std::unexpected(std::string(kStoppedText));
    }
    if (!result) {
      fmt::print(stderr, "[swaylet] could not download {}: {}\n", charm.id, result.error());
    } else {
      downloaded = true;
    }
  }
  // Same catalogue and no new files: cache and registry are left alone, and changed stays false.
  if (!fetched && !downloaded) {
    return SyncOutcome{};
  }

  std::error_code error;
  fs::create_directories(cache, error);
  if (error) {
    return std::unexpected(error.message());
  }
  // The catalogue is stored after the downloads, so a stop during them leaves the old one and its
  // tag in place, and the next sync asks again.
  if (fetched) {
    // The old tag goes first: should a later step fail, no tag is left that
    // names a catalogue other than the one stored.
    fs::remove(cache / "catalog.etag", error);
    auto written = write_via_temp(cache / "catalog.json", envelope.to_json_text());
    if (!written) {
      return std::unexpected(written.error());
    }
    if (new_entity_tag) {
      written = write_via_temp(cache / "catalog.etag", *new_entity_tag);
      if (!written) {
        return std::unexpected(written.error());
      }
    }
  }
  // Pruning follows the downloads, since a version that has just arrived complete makes its
  // fallback needless. Registering comes after it and reads the files that remain.
  prune_charm_folders(cache, catalog->charms);
  settings.install(*catalog);
  register_cached_charms(settings.running_version, cache, catalog->charms, registry);

  SyncOutcome result;
  result.changed = true;
  // Without an earlier verified catalogue, or with an empty one, every plain charm would count as
  // new, so none is reported.
  if (cached.previous && !cached.previous->empty()) {
    result.new_charms = new_charm_ids(catalog->charms, *cached.previous, registry);
  }
  if (cached.previous) {
    result.updated_charms = updated_charm_ids(catalog->charms, *cached.previous);
  }
  return result;
}

}  // namespace server
