#pragma once

// The signed charm catalogue: the envelope as it travels and rests, the one
// verification gate every catalogue passes before anything reads it, the
// payload's records, their validation, and their application to the
// process-wide registries.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/categories.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/json.hpp"
#include "swaylet_core/packs.hpp"
#include "swaylet_core/rotation.hpp"

namespace swaylet_core::catalog {

// The public key (44 base64 characters) that the build was configured with;
// both start-up and the sync verify with it.
std::string_view configured_public_key();

// The envelope: base64 of the catalogue's JSON bytes and base64 of the
// 64-byte Ed25519 signature over those bytes. Nothing is decoded or checked
// when it is read: that is the verification's business.
struct SignedCatalog {
  std::string payload;
  std::string signature;

  // One JSON object with the texts "payload" and "signature" (both required,
  // each at most once, other keys skipped) and nothing after it but JSON
  // white space.
  static std::expected<SignedCatalog, json::Error> from_json_text(std::string_view text);

  // The same grammar read from a server's answer, whose body is used up:
  // nothing is built but the two texts (unknown members are read and
  // checked, never stored), so a hostile body costs little beyond itself.
  // Any failure is the reader's text; the caller words it its own way.
  static std::expected<SignedCatalog, std::string> from_response(std::string body);

  // The compact form for the cache file: "payload" then "signature", the
  // texts as received, no white space, no final line break.
  std::string to_json_text() const;

  friend bool operator==(const SignedCatalog&, const SignedCatalog&) = default;
};

enum class SignatureFailure { key_invalid, garbled, not_valid };

std::string_view detail_text(SignatureFailure failure);

// Why a catalogue is refused.
struct CatalogError {
  enum class Kind { signature, unreadable, not_catalog, invalid };

  Kind kind = Kind::unreadable;
  SignatureFailure failure = SignatureFailure::not_valid;  // with Kind::signature
  std::string reason;                                      // with Kind::invalid

  static CatalogError signature(SignatureFailure f) { return {Kind::signature, f, {}}; }
  static CatalogError unreadable() { return {Kind::unreadable, {}, {}}; }
  static CatalogError not_catalog() { return {Kind::not_catalog, {}, {}}; }
  static CatalogError invalid(std::string why) { return {Kind::invalid, {}, std::move(why)}; }

  std::string to_string() const;

  friend bool operator==(const CatalogError&, const CatalogError&) = default;
};

struct CatalogFile {
  std::string path;
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;

  friend bool operator==(const CatalogFile&, const CatalogFile&) = default;
};

struct CatalogCharm {
  std::string id;
  std::uint32_t version = 0;
  std::optional<std::string> min_app_version;
  std::vector<CatalogFile> files;

  friend bool operator==(const CatalogCharm&, const CatalogCharm&) = default;
};

// The newest application version per platform.
struct LatestVersions {
  std::optional<std::string> windows;
  std::optional<std::string> mac;
  std::optional<std::string> android;
  std::optional<std::string> note;
  // The Linux build's newest version; a value that is not text reads as none.
  std::optional<std::string> linux_version;  // the key "linux"

  friend bool operator==(const LatestVersions&, const LatestVersions&) = default;
};

// Where the lists that other subsystems read for themselves go when a
// catalogue is applied. Each receiver replaces its own registry with the
// valid entries of what it is given and never fails.
struct Receivers {
  std::function<void(const json::Array&)> charm_prompts;
  std::function<void(const json::Array&)> prompt_categories;
  std::function<void(const json::Array&)> festivals;
  // None when the catalogue has no "buddyReminders"; that empties the registry.
  std::function<void(const std::optional<json::Array>&)> buddy_reminders;
};

// The receivers that apply() uses: each list goes to the registry of the
// subsystem that owns it.
Receivers default_receivers();

// The verified catalogue payload.
struct Catalog {
  std::string kind;
  std::int64_t issued_at = 0;
  std::vector<CatalogCharm> charms;
  std::vector<categories::CatalogCategory> categories;
  std::vector<packs::CatalogPack> packs;
  std::vector<packs::CatalogPack> free_packs;
  std::map<std::string, std::vector<rotation::PackTime>> pack_times;
  std::map<std::string, std::string> charm_countries;
  std::optional<LatestVersions> latest_versions;
  json::Array charm_prompts;
  json::Array prompt_categories;
  json::Array festivals;
  std::map<std::string, json::Value> features;
  std::optional<json::Array> buddy_reminders;
  json::Array banners;
  std::map<std::string, json::Value> charm_stories;

  // The structure's rules, in a fixed order; the first broken one is the
  // reason of a CatalogError::Kind::invalid.
  std::expected<void, CatalogError> validate() const;

  // Installs the catalogue into the registries, one at a time in a fixed
  // order, each replaced whole. Only for a catalogue that verify() returned.
  void apply() const;
  void apply(const Receivers& receivers) const;

  friend bool operator==(const Catalog&, const Catalog&) = default;
};

// Steps 1 to 4 of the gate: key, payload, signature, check. Returns the
// decoded payload bytes.
std::expected<std::string, SignatureFailure> verify_signature(const SignedCatalog& envelope,
                                                              std::string_view public_key);

// The whole gate: signature, reading, kind, validation.
std::expected<Catalog, CatalogError> verify(const SignedCatalog& envelope,
                                            std::string_view public_key);

// A catalogue story of one charm.
struct CharmStory {
  std::string story;
  std::map<std::string, std::string> translations;  // language code to text

  friend bool operator==(const CharmStory&, const CharmStory&) = default;
};

// The story of a charm in the language with this code (falling back to the
// story itself), trimmed; none without a story.
std::optional<std::string> charm_story(std::string_view charm_id, std::string_view language);
inline std::optional<std::string> charm_story(std::string_view charm_id, i18n::Language language) {
  return charm_story(charm_id, i18n::code(language));
}

// The last applied catalogue's newest versions; none before the first and
// after a catalogue without them.
std::optional<LatestVersions> latest_versions();

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend auto operator<=>(const Version&, const Version&) = default;
};

// Exactly three dot-separated unsigned 32-bit decimal numbers (each may have
// one leading '+'), surrounding white space ignored.
std::optional<Version> parse_version(std::string_view text);

// The trimmed newest-version text when it and the running version both parse
// and it is the newer; none otherwise.
std::optional<std::string> newer_version(std::optional<std::string_view> newest,
                                         std::string_view running);

struct NewVersion {
  std::string version;
  std::optional<std::string> note;  // trimmed, at most 120 characters

  friend bool operator==(const NewVersion&, const NewVersion&) = default;
};

// The newer application version that one system's entry of `latest` names
// (e.g. &LatestVersions::linux_version), with the record's note trimmed and
// cut to 120 characters (blank: none); none without a record, without that
// entry, or when it is not newer than the running version.
std::optional<NewVersion> new_version_for(const std::optional<LatestVersions>& latest,
                                          std::optional<std::string> LatestVersions::*system,
                                          std::string_view running_version);

}  // namespace swaylet_core::catalog
