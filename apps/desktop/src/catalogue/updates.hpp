#pragma once

// Versions: the notice of a newer release named by the catalogue, the
// release-notes bookkeeping, the about information with the maker's links,
// and the (dormant) self-update state. Everything that opens an address goes
// through an Opener handed in, so the rules are testable without a desktop.

#include <expected>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "swaylet_core/app_state.hpp"
#include "swaylet_core/catalog.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::updates {

// Opens a web or mail address in the user's default application.
using Opener = std::function<std::expected<void, std::string>(std::string_view address)>;

// ---- Version notice --------------------------------------------------------

// The newer version that the applied catalogue names for this system (its
// "linux" entry) against `running`, with its note; none without one.
std::optional<swaylet_core::catalog::NewVersion> catalog_new_version(std::string_view running);

// {"version", "note"} or null.
swaylet_core::json::Value new_version_json(
    const std::optional<swaylet_core::catalog::NewVersion>& version);

// ---- What's new -------------------------------------------------------------

// The running version while the user has not seen its release notes; none on
// a first start (no seen version) and once seen.
std::optional<std::string> whats_new_pending(const swaylet_core::app_state::AppState& state,
                                             std::string_view running);
void mark_whats_new_seen(swaylet_core::app_state::AppState& state, std::string_view running);

// ---- About ------------------------------------------------------------------

// The maker's addresses; an empty one drops its link.
struct MakerLinks {
  std::string site_root;  // e.g. "https://example.org", no trailing slash
  std::string instagram;
  std::string facebook;
  std::string youtube;
  std::string email;
};

// The addresses this build was configured with.
const MakerLinks& configured_links();

struct AboutConfig {
  std::string product_name;
  std::string version;
  MakerLinks links;
};

// The configured product name and maker links with the running version.
AboutConfig configured_about(std::string_view running_version);

// [kind, address] for the listed kinds (website, instagram, facebook,
// youtube, email), in that order, leaving out blank addresses.
std::vector<std::pair<std::string, std::string>> listed_links(const AboutConfig& config);
// {"name", "version", "publisher", "links"}.
swaylet_core::json::Value about_info_json(const AboutConfig& config);

inline constexpr std::string_view kUnknownLink = "unknown link";
inline constexpr std::string_view kLinkFailed = "Couldn't open the link: ";
inline constexpr std::string_view kUpdatePageFailed = "Couldn't open the update page: ";

// The address that `kind` opens (exact, case-sensitive kinds), or kUnknownLink.
std::expected<std::string, std::string> about_link_address(const AboutConfig& config,
                                                           std::string_view kind);
std::expected<void, std::string> open_about_link(const AboutConfig& config, std::string_view kind,
                                                 const Opener& open);
// The product page's "#platforms" part, else the product page itself.
std::expected<void, std::string> open_download_page(const AboutConfig& config, const Opener& open);

// ---- Self-update (dormant: no feed is configured) ---------------------------

struct UpdateStatus {
  struct NotConfigured {};
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available {
    std::string version;
  };
  struct Installing {};
  struct Failed {
    std::string message;
  };
  std::variant<NotConfigured, Idle, Checking, UpToDate, Available, Installing, Failed> value;
};

// {"state": …} with "version" or "message" beside it where the variant has one.
swaylet_core::json::Value to_json(const UpdateStatus& status);

// A found update of a self-updater.
struct PendingUpdate {
  std::string version;
  std::string download_address;
  std::string signature;
};

class UpdateState {
 public:
  std::optional<UpdateStatus> status() const;
  void set_status(UpdateStatus status);
  void set_pending(PendingUpdate update);
  std::optional<PendingUpdate> take_pending();

 private:
  mutable std::mutex status_mutex_;
  std::optional<UpdateStatus> status_;
  std::mutex pending_mutex_;
  std::optional<PendingUpdate> pending_;
};

// Downloads, checks and installs one update; on success it restarts the
// application and does not come back.
using Installer = std::function<std::expected<void, std::string>(const PendingUpdate&)>;
// Runs a task away from the main thread.
using Spawner = std::function<void(std::function<void()>)>;
// Posts the tray refresh to the main thread.
using RefreshPoster = std::function<void()>;

// Replaces the status (when the state exists) and posts a tray refresh either way.
void set_status(UpdateState* state, UpdateStatus status, const RefreshPoster& post_refresh);

// Takes the pending update out; with none does nothing at all. Otherwise the
// status becomes installing and the install runs on `spawn`; a failure is
// printed ("[swaylet] update failed: …") and kept as the failed status.
void install_pending(UpdateState* state, const Installer& install, const Spawner& spawn,
                     const RefreshPoster& post_refresh, std::ostream& diagnostics);

}  // namespace swaylet_desktop::updates
