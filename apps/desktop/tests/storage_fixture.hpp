#pragma once

// The maker's storage server and its relay for tests: catalogues of small
// charms signed with the test key, served with an entity tag from two
// loopback servers, with a script of faults.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog_signing.hpp"
#include "catalogue/catalog_sync.hpp"
#include "server/server.hpp"
#include "test_http_server.hpp"

namespace test_support {

inline constexpr std::string_view kBase = "/storage/v1/object/public/swaylet-packs";

inline std::string manifest_for(const std::string& id) {
  return fmt::format(R"({{"id":"{}","name":"{}"}})", id, id);
}

struct FakeFile {
  std::string path;
  std::string content;
};

struct FakeCharm {
  std::string id;
  std::uint32_t version = 1;
  std::vector<FakeFile> files;
  std::optional<std::string> min_app_version;
};

inline FakeCharm charm(const std::string& id, std::uint32_t version = 1) {
  return {id,
          version,
          {{"manifest.json", manifest_for(id)}, {"art.svg", "<svg>" + id + "</svg>"}},
          std::nullopt};
}

// A charm the core library's registry accepts and can hang: a small SVG
// picture and a manifest with its name.
inline FakeCharm loadable_charm(const std::string& id, std::uint32_t version,
                                const std::string& name) {
  const std::string manifest = fmt::format(
      R"({{"schemaVersion": 1, "id": "{}", "name": "{}", "description": "", "origin": "",)"
      R"( "artwork": {{"kind": "svg", "path": "art.svg"}}, "size": 40}})",
      id, name);
  const std::string art =
      fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                  R"(<circle cx="20" cy="20" r="{}" fill="#c93"/></svg>)",
                  10 + version % 10);
  return {id, version, {{"manifest.json", manifest}, {"art.svg", art}}, std::nullopt};
}

inline std::string catalog_payload(const std::vector<FakeCharm>& charms) {
  std::string list;
  for (const FakeCharm& c : charms) {
    std::string files;
    for (const FakeFile& f : c.files) {
      files += fmt::format(R"({}{{"path":"{}","sha256":"{}","size":{}}})", files.empty() ? "" : ",",
                           f.path, server::sha256_hex(f.content), f.content.size());
    }
    const std::string min =
        c.min_app_version ? fmt::format(R"("minAppVersion":"{}",)", *c.min_app_version) : "";
    list += fmt::format(R"({}{{"id":"{}","version":{},{}"files":[{}]}})", list.empty() ? "" : ",",
                        c.id, c.version, min, files);
  }
  return fmt::format(R"({{"kind":"catalog","issuedAt":1,"charms":[{}]}})", list);
}

inline std::string envelope_text(
    const std::vector<FakeCharm>& charms,
    const catalog_signing::TestKey& key = catalog_signing::test_key()) {
  return catalog_signing::signed_envelope(catalog_payload(charms), key).to_json_text();
}

// The maker's storage server and its relay: both serve the same catalogue
// and charm files, the catalogue with an entity tag and "304" for a matching
// If-None-Match, and the live score file "scores.json" (any query) once one
// is set. A fault script may answer any request instead.
class Storage {
 public:
  using Fault = std::function<std::optional<HttpReply>(bool relay, const HttpRequest&)>;

  Storage()
      : relay_([this](const HttpRequest& r) { return answer(true, r); }),
        backend_([this](const HttpRequest& r) { return answer(false, r); }) {}

  void publish(std::vector<FakeCharm> charms, std::string etag = "\"v1\"") {
    std::lock_guard lock(mutex_);
    charms_ = std::move(charms);
    envelope_ = envelope_text(charms_);
    etag_ = std::move(etag);
  }
  void set_envelope(std::string text) {
    std::lock_guard lock(mutex_);
    envelope_ = std::move(text);
  }
  // The body of "scores.json"; none: 404.
  void set_scores(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    scores_ = std::move(body);
  }
  void set_fault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
  }

  server::Endpoints endpoints() const {
    server::Endpoints e{backend_.origin(), relay_.origin() + "/swaylet-api", true};
    e.request_timeout = std::chrono::milliseconds(1000);
    return e;
  }

  std::vector<HttpRequest> relay_requests() const { return relay_.requests(); }
  std::vector<HttpRequest> backend_requests() const { return backend_.requests(); }

 private:
  HttpReply answer(bool relay, const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    if (fault_) {
      if (auto reply = fault_(relay, request)) {
        return *reply;
      }
    }
    std::string target = request.target;
    if (relay) {
      if (!target.starts_with("/swaylet-api/")) {
        return HttpReply(404);
      }
      target = target.substr(std::string_view("/swaylet-api").size());
    }
    const std::string path = target.substr(0, target.find('?'));
    if (path == std::string(kBase) + "/scores.json") {
      return scores_ ? HttpReply(200, *scores_) : HttpReply(404);
    }
    if (path == std::string(kBase) + "/catalog.json") {
      if (!etag_.empty() && request.header("if-none-match") == etag_) {
        return HttpReply(304);
      }
      HttpReply reply(200, envelope_);
      if (!etag_.empty()) {
        reply.headers.emplace_back("ETag", etag_);
      }
      return reply;
    }
    for (const FakeCharm& c : charms_) {
      for (const FakeFile& f : c.files) {
        if (target == fmt::format("{}/{}/{}/{}", kBase, c.id, c.version, f.path)) {
          return HttpReply(200, f.content);
        }
      }
    }
    return HttpReply(404);
  }

  mutable std::mutex mutex_;
  std::vector<FakeCharm> charms_;
  std::string envelope_;
  std::string etag_;
  std::optional<std::string> scores_;
  Fault fault_;
  TestHttpServer relay_;
  TestHttpServer backend_;
};

}  // namespace test_support
