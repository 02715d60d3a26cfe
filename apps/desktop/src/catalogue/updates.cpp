/*
 * Holds the version, link and self-update rules without touching the application: state, openers,
 * spawners and refresh posters are handed in by the caller. Links are built from an AboutConfig on
 * demand, and a blank setting ends as a missing link or an error. For an install, the pending
 * update is taken out of UpdateState, the status becomes installing, and the spawned task writes
 * another status only on failure. Status and pending update have separate mutexes, so they do not
 * change as one step.
 */
#include "catalogue/updates.hpp"

#include <ostream>
#include <type_traits>

#include "swaylet_core/text.hpp"

#ifndef SWAYLET_PRODUCT_NAME
// The guard lets the build supply its own name; this one applies only when none is defined.
#define SWAYLET_PRODUCT_NAME "Swaylet"
#endif
// The maker's addresses are settings of a real deployment; empty means none.
#ifndef SWAYLET_SITE_ROOT
#define SWAYLET_SITE_ROOT ""
#endif
#ifndef SWAYLET_INSTAGRAM_URL
#define SWAYLET_INSTAGRAM_URL ""
#endif
#ifndef SWAYLET_YOUTUBE_URL
#define SWAYLET_YOUTUBE_URL ""
#endif
#ifndef SWAYLET_SUPPORT_EMAIL
#define SWAYLET_SUPPORT_EMAIL ""
#endif

namespace swaylet_desktop::updates {
namespace {

namespace catalog = swaylet_core::catalog;
namespace json = swaylet_core::json;
namespace text = swaylet_core::text;

constexpr std::string_view kPublisher = "quillmarsh";

// Members keep the order in which they are written. Elements of an initializer list are const, so
// each value is copied into the object even when the caller moved it into the list.
json::Object object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object out;
  for (const auto& [key, value] : members) {
    out.push_back(json::Member{std::string(key), {}, value});
  }
  return out;
}

std::string trimmed(std::string_view value) {
  return std::string(text::trim(value));
}

// The product page, or empty when no site is configured.
std::string product_page(const MakerLinks& links) {
  // Trimming first makes a root of only blanks count as not configured. The path is appended as
  // is, so the root must not end in a slash.
  const auto root = trimmed(links.site_root);
  return root.empty() ? std::string() : root + "/swaylet";
}

// The path must bring its own leading slash. An empty root gives an empty result, never a bare
// path.
std::string site_page(const MakerLinks& links, std::string_view path) {
  const auto root = trimmed(links.site_root);
  return root.empty() ? std::string() : root + std::string(path);
}

// Mail clients read the subject as a URL query value.
std::string percent_encoded(std::string_view value) {
  // Letters, digits and the four marks below stay as they are; every other byte becomes % and two
  // hex digits. A space becomes %20 and not +, which a mail client may show literally.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: where char is signed, a byte above 0x7F would be negative and the
  // shift below would index outside kHex. The UTF-8 bytes C3 A9 become %C3%A9.
  for (const unsigned char c : value) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

std::optional<catalog::NewVersion> catalog_new_version(std::string_view running) {
  return catalog::new_version_for(catalog::latest_versions(),
                                  &catalog::LatestVersions::linux_version, running);
}

json::Value new_version_json(const std::optional<catalog::NewVersion>& version) {
  if (!version) {
    return nullptr;
  }
  // A missing note keeps its key with a null value, so the object has the same two keys either
  // way.
  return object({{"version", version->version},
                 {"note", version->note ? json::Value(*version->note) : json::Value()}});
}

std::optional<std::string> whats_new_pending(const swaylet_core::app_state::AppState& state,
                                             std::string_view running) {
  // Tests for a difference, not for a newer version: going from 1.3.0 back to 1.2.0 also makes the
  // notes of 1.2.0 pending.
  if (state.seen_version && *state.seen_version != running) {
    return std::string(running);
  }
  return std::nullopt;
}

// announce_version stays silent when either field equals the running version; setting both keeps
// them in step.
void mark_whats_new_seen(swaylet_core::app_state::AppState& state, std::string_view running) {
  state.seen_version = std::string(running);
  state.announced_version = std::string(running);
}

const MakerLinks& configured_links() {
  // The values are positional and must follow the field order of MakerLinks. The third, facebook,
  // is a fixed empty string here, so configured builds list no such link. The object is built
  // once, and the returned reference stays valid while the program runs.
  static const MakerLinks links{SWAYLET_SITE_ROOT, SWAYLET_INSTAGRAM_URL, "", SWAYLET_YOUTUBE_URL,
                                SWAYLET_SUPPORT_EMAIL};
  return links;
}

AboutConfig configured_about(std::string_view running_version) {
  return AboutConfig{SWAYLET_PRODUCT_NAME, std::string(running_version), configured_links()};
}

std::vector<std::pair<std::string, std::string>> listed_links(const AboutConfig& config) {
  // The website entry is the product page, not the site root. The email entry is the bare address;
  // about_link_address turns it into a mailto link.
  const std::pair<std::string_view, std::string> table[] = {
      {"website", product_page(config.links)},      {"instagram", trimmed(config.links.instagram)},
      {"facebook", trimmed(config.links.facebook)}, {"youtube", trimmed(config.links.youtube)},
      {"email", trimmed(config.links.email)},
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [kind, address] : table) {
    if (!address.empty()) {
      out.emplace_back(std::string(kind), address);
    }
  }
  return out;
}

json::Value about_info_json(const AboutConfig& config) {
  json::Array links;
  for (auto& [kind, address] : listed_links(config)) {
    links.push_back(json::Array{json::Value(kind), json::Value(address)});
  }
  return object({{"name", config.product_name},
                 {"version", config.version},
                 {"publisher", kPublisher},
                 {"links", std::move(links)}});
}

// Accepts privacy, terms and refunds as well, which listed_links does not return. An unknown kind
// and a known kind without a configured address both leave the address empty and give the same
// error.
std::expected<std::string, std::string> about_link_address(const AboutConfig& config,
                                                           std::string_view kind) {
  std::string address;
  if (kind == "website") {
    address = product_page(config.links);
  } else if (kind == "instagram") {
    address = trimmed(config.links.instagram);
  } else if (kind == "facebook") {
    address = trimmed(config.links.facebook);
  } else if (kind == "youtube") {
    address = trimmed(config.links.youtube);
  } else if (kind == "email") {
    const auto mail = trimmed(config.links.email);
    if (!mail.empty()) {
      // The product name Swaylet with version 1.2.0 gives the subject Swaylet%201.2.0. The check
      // above keeps a blank setting from becoming a mailto link without a recipient.
      address = "mailto:" + mail + "?subject=" + percent_encoded(config.product_name + " ") +
                percent_encoded(config.version);
    }
  } else if (kind == "privacy") {
    address = site_page(config.links, "/privacy");
  } else if (kind == "terms") {
    address = site_page(config.links, "/terms");
  } else if (kind == "refunds") {
    address = site_page(config.links, "/refunds");
  }
  if (address.empty()) {
    return std::unexpected(std::string(kUnknownLink));
  }
  return address;
}

// The caller names a kind, so the opener receives only addresses built from the configuration. An
// unknown link returns its error unchanged; a failure of the opener gets the kLinkFailed prefix.
// The opener must hold a callable.
std::expected<void, std::string> open_about_link(const AboutConfig& config, std::string_view kind,
                                                 const Opener& open) {
  const auto address = about_link_address(config, kind);
  if (!address) {
    return std::unexpected(address.error());
  }
  if (auto opened = open(*address); !opened) {
    return std::unexpected(std::string(kLinkFailed) + opened.error());
  }
  return {};
}

std::expected<void, std::string> open_download_page(const AboutConfig& config, const Opener& open) {
  const auto page = product_page(config.links);
  if (page.empty()) {
    // Without a site there is nothing to open; "#platforms" alone would hand
    // the opener a relative fragment.
    return std::unexpected(std::string(kUpdatePageFailed) + "no download page is configured");
  }
  // The error of this first attempt is dropped, because the plain page is still to be tried.
  if (open(page + "#platforms")) {
    return {};
  }
  if (auto second = open(page); !second) {
    return std::unexpected(std::string(kUpdatePageFailed) + second.error());
  }
  return {};
}

json::Value to_json(const UpdateStatus& status) {
  return std::visit(
      [](const auto& s) -> json::Value {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, UpdateStatus::NotConfigured>) {
          return object({{"state", "notConfigured"}});
        } else if constexpr (std::is_same_v<S, UpdateStatus::Idle>) {
          return object({{"state", "idle"}});
        } else if constexpr (std::is_same_v<S, UpdateStatus::Checking>) {
          return object({{"state", "checking"}});
        } else if constexpr (std::is_same_v<S, UpdateStatus::UpToDate>) {
          return object({{"state", "upToDate"}});
        } else if constexpr (std::is_same_v<S, UpdateStatus::Available>) {
          return object({{"state", "available"}, {"version", s.version}});
        } else if constexpr (std::is_same_v<S, UpdateStatus::Installing>) {
          return object({{"state", "installing"}});
        } else {
          // This last branch takes whatever the tests above leave, which is Failed. A new
          // alternative needs its own branch, or it is reported as failed or does not compile for
          // want of a message.
          return object({{"state", "failed"}, {"message", s.message}});
        }
      },
      status.value);
}

std::optional<UpdateStatus> UpdateState::status() const {
  // The status is copied out under the lock, so the caller can use it after the lock is released.
  std::lock_guard lock(status_mutex_);
  return status_;
}

void UpdateState::set_status(UpdateStatus status) {
  std::lock_guard lock(status_mutex_);
  status_ = std::move(status);
}

void UpdateState::set_pending(PendingUpdate update) {
  std::lock_guard lock(pending_mutex_);
  pending_ = std::move(update);
}

std::optional<PendingUpdate> UpdateState::take_pending() {
  std::lock_guard lock(pending_mutex_);
  // Reading and clearing happen under one lock, so of two simultaneous calls only one gets the
  // update and the other gets nothing.
  return std::exchange(pending_, std::nullopt);
}

void set_status(UpdateState* state, UpdateStatus status, const RefreshPoster& post_refresh) {
  if (state) {
    state->set_status(std::move(status));
  }
  // The member function has released its mutex by now, so a refresh that runs at once can read the
  // new status without blocking on it.
  if (post_refresh) {
    post_refresh();
  }
}

void install_pending(UpdateState* state, const Installer& install, const Spawner& spawn,
                     const RefreshPoster& post_refresh, std::ostream& diagnostics) {
  if (!state) {
    return;
  }
  // Taken before the status changes, so a call with nothing pending leaves the status as it was
  // and posts no refresh.
  auto update = state->take_pending();
  if (!update) {
    return;
  }
  set_status(state, UpdateStatus{UpdateStatus::Installing{}}, post_refresh);
  // The task owns copies of the update and the callables, but holds state as a plain pointer and
  // diagnostics by reference; both must outlive it.
  spawn([state, install, post_refresh, &diagnostics, update = std::move(*update)] {
    // An empty installer yields an error in place of a call, so it follows the same failure path.
    // Success sets no status, since an installer that succeeds restarts the application.
    auto installed = install ? install(update)
                             : std::expected<void, std::string>(
                                   std::unexpect, "no installer is configured in this build");
    if (!installed) {
      diagnostics << "[swaylet] update failed: " << installed.error() << '\n';
      set_status(state, UpdateStatus{UpdateStatus::Failed{installed.error()}}, post_refresh);
    }
  });
}

}  // namespace swaylet_desktop::updates
