#pragma once

// One catalogue sync: brings the charm cache folder up to date with the
// maker's storage server. The signed catalogue is fetched conditionally and
// verified, the files of missing or damaged charms are downloaded and checked
// against the catalogue, written through temporary siblings, stale folders
// are pruned, and the catalogue and the cached charms are installed.
// Blocking; run it on a background thread, one sync at a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_sync.hpp"
#include "server/server.hpp"
#include "swaylet_core/catalog.hpp"

namespace server {

using swaylet_core::catalog::Catalog;
using swaylet_core::catalog::CatalogCharm;
using swaylet_core::catalog::CatalogFile;

// One charm's files as (path, bytes), in the catalogue's order.
using CharmFiles = std::vector<std::pair<std::string, std::string>>;

// Where the cached charms go: the charm registry of the core library in the
// program, a recording stand-in in tests.
struct CharmRegistry {
  // Registers one charm's files; the manifest's id, or why it was refused.
  std::function<std::expected<std::string, std::string>(const CharmFiles&)> register_downloaded;
  // Keeps only these downloaded charms (own charms always stay).
  std::function<void(const std::vector<std::string>&)> retain_downloaded;
  // True when the charm loads and is a plain charm (no saying template, no
  // desk buddy): the kind a new-charm notice may name.
  std::function<bool(const std::string&)> loads_as_plain_charm;
};

struct SyncSettings {
  Endpoints endpoints;
  std::string public_key;  // 44 base64 characters; empty: nothing to verify with
  std::optional<std::filesystem::path> cache_dir;
  std::string running_version;
  // Unix seconds, for the fresh sync's cache-busting query.
  std::function<std::int64_t()> unix_time;
  // Ends every transfer of the sync at once when stopped (at quit).
  std::stop_token stop;
  // Installs a verified catalogue into the registries.
  std::function<void(const Catalog&)> install = [](const Catalog& c) { c.apply(); };

  // A sync needs a server and a key to check what it sends.
  bool configured() const { return endpoints.configured() && !public_key.empty(); }
};

struct SyncOutcome {
  std::vector<std::string> new_charms;
  std::vector<std::string> updated_charms;
  bool changed = false;

  friend bool operator==(const SyncOutcome&, const SyncOutcome&) = default;
};

// A catalogue envelope larger than this is refused unread: the largest real
// one is far below 2 MiB, and reading one of this size costs little more than
// the body itself (SignedCatalog::from_response builds only its two texts).
inline constexpr std::size_t kMaxCatalogBytes = 4u * 1024u * 1024u;

inline constexpr std::string_view kCatalogPath = "/storage/v1/object/public/swaylet-packs";

std::expected<SyncOutcome, std::string> sync_catalog(const SyncSettings& settings,
                                                     const CharmRegistry& registry, bool fresh);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The file's content when it can be read and has the catalogue's size and
// SHA-256.
std::optional<std::string> read_verified_file(const std::filesystem::path& file,
                                              const CatalogFile& expected);

// Every file of the charm from {cache}/{id}/{version}, all intact, or none.
std::optional<CharmFiles> load_cached_charm(const std::filesystem::path& cache,
                                            const CatalogCharm& charm);

// The version installed before, for a charm whose catalogue version is not
// complete in the cache: the newest version below the catalogue's with a
// record beside its folder ("{version}.json", written once that version was
// complete: the files, sizes and SHA-256 of the catalogue that listed it),
// when its files still match that record. It keeps the user's charm hanging
// while its new version cannot be downloaded; nothing else stands in.
struct FallbackVersion {
  std::uint32_t version = 0;
  CharmFiles files;
};
std::optional<FallbackVersion> fallback_version(const std::filesystem::path& cache,
                                                const CatalogCharm& charm);

// The sibling a file is written through: the target's name with its last
// extension replaced by "download".
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Writes through the temporary sibling (or `temporary` when given) and a
// rename; the system's error text on failure. The sibling is flushed to the
// disk before the rename and the folder after it, so a power cut leaves the
// old file or the whole new one, never an empty one.
std::expected<void, std::string> write_via_temp(
    const std::filesystem::path& target, std::string_view bytes,
    const std::optional<std::filesystem::path>& temporary = std::nullopt,
    const swaylet_desktop::file_sync::Flush& flush = swaylet_desktop::file_sync::system_flush);

// Removes the folders the catalogue does not name and, inside a charm's
// folder, the versions other than the catalogue's (an earlier one stays while
// the catalogue's version is incomplete). Symbolic links are removed
// themselves, never followed; plain files stay. Failures are ignored.
void prune_charm_folders(const std::filesystem::path& cache,
                         const std::vector<CatalogCharm>& charms);

// Registers every catalogue charm that the running version may use whose
// cached files are complete (recording them beside their folder), or else its
// fallback version, then keeps only those.
void register_cached_charms(std::string_view running_version, const std::filesystem::path& cache,
                            const std::vector<CatalogCharm>& charms, const CharmRegistry& registry);

// True when the charm needs a newer application than the running one.
bool needs_newer_app(const CatalogCharm& charm, std::string_view running_version);

using PreviousCharms = std::vector<std::pair<std::string, std::uint32_t>>;

std::vector<std::string> new_charm_ids(const std::vector<CatalogCharm>& charms,
                                       const PreviousCharms& previous,
                                       const CharmRegistry& registry);
std::vector<std::string> updated_charm_ids(const std::vector<CatalogCharm>& charms,
                                           const PreviousCharms& previous);

}  // namespace server
