// A stand-in for the maker's storage server and web relay, for desktop tests:
// serves a folder of charms and a catalogue of them signed with the test key,
// on 127.0.0.1.
//
//   swaylet_test_storage ROOT      serve until SIGTERM or SIGINT
//   swaylet_test_storage --trickle ROOT
//                                  the same, every answer's body sent one byte
//                                  a second (a server that keeps a transfer
//                                  going for as long as a test needs)
//   swaylet_test_storage --public-key
//                                  print the key that verifies its catalogues
//
// ROOT/{id}/{version}/{file}: the charms; the highest version folder of each id
// is the one published, its files in name order. ROOT/catalog-extra.json, when
// present, is an object whose members (other than "kind", "issuedAt" and
// "charms") are added to the catalogue: packs, categories, banners and so on.
// ROOT/scores.json, when present, is the live score file, served as it is
// (404 when absent). ROOT/uploads/{file}: the create page's sample pictures,
// which catalog-extra.json's "charmPrompts" name as "uploads/{file}". The folder is read again for
// every request, so a test changes what is served by changing the folder.
//
// The first line of output is the origin ("http://127.0.0.1:PORT"); point
// SWAYLET_BACKEND_ORIGIN at it, and SWAYLET_RELAY_BASE at the origin followed
// by "/swaylet-api" (the same server answers as the relay). Then one line per
// request: the method, the target as sent, the status, and the If-None-Match
// header when there was one.

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_signing.hpp"
#include "catalogue/catalog_sync.hpp"
#include "swaylet_core/json.hpp"
#include "test_http_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = swaylet_core::json;
using test_support::HttpReply;
using test_support::HttpRequest;

constexpr std::string_view kRelayPrefix = "/swaylet-api";

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::optional<std::uint32_t> version_number(const std::string& name) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (name.empty() || error != std::errc() || end != name.data() + name.size() ||
      (name.size() > 1 && name.front() == '0'))
    return std::nullopt;
  return value;
}

std::vector<fs::path> sorted_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

json::Value charm_entry(const std::string& id, std::uint32_t version, const fs::path& folder) {
  json::Array files;
  for (const fs::path& file : sorted_entries(folder)) {
    if (!fs::is_regular_file(file))
      continue;
    const std::string content = read_file(file).value_or("");
    files.push_back(json::Object{
        {"path", {}, file.filename().string()},
        {"sha256", {}, server::sha256_hex(content)},
        {"size", {}, static_cast<std::uint64_t>(content.size())},
    });
  }
  return json::Object{{"id", {}, id},
                      {"version", {}, static_cast<std::uint64_t>(version)},
                      {"files", {}, std::move(files)}};
}

// The catalogue's JSON as the folder holds it now.
std::string catalogue_payload(const fs::path& root) {
  json::Array charms;
  for (const fs::path& charm : sorted_entries(root)) {
    if (!fs::is_directory(charm))
      continue;
    std::optional<std::uint32_t> newest;
    for (const fs::path& version : sorted_entries(charm)) {
      const auto number = version_number(version.filename().string());
      if (number && fs::is_directory(version) && (!newest || *number > *newest))
        newest = number;
    }
    if (newest)
      charms.push_back(
          charm_entry(charm.filename().string(), *newest, charm / std::to_string(*newest)));
  }
  json::Object payload{{"kind", {}, "catalog"},
                       {"issuedAt", {}, std::int64_t{1}},
                       {"charms", {}, std::move(charms)}};
  if (auto extra_text = read_file(root / "catalog-extra.json")) {
    auto extra = json::parse(*extra_text);
    if (!extra || !extra->is_object()) {
      fmt::print(stderr, "catalog-extra.json is not a JSON object; left out\n");
    } else {
      for (const auto& member : extra->as_object()) {
        if (member.key != "kind" && member.key != "issuedAt" && member.key != "charms")
          payload.push_back(member);
      }
    }
  }
  return json::write_compact(payload);
}

class Storage {
 public:
  explicit Storage(fs::path root) : root_(std::move(root)) {}

  HttpReply answer(const HttpRequest& request) {
    HttpReply reply = route(request);
    const std::string tag = request.header("if-none-match");
    std::lock_guard lock(output_);
    fmt::print("{} {} {}{}\n", request.method, request.target, reply.status,
               tag.empty() ? "" : " if-none-match=" + tag);
    std::fflush(stdout);
    return reply;
  }

 private:
  HttpReply route(const HttpRequest& request) const {
    if (request.method != "GET")
      return HttpReply(405);
    std::string_view target = request.target;
    if (target.starts_with(kRelayPrefix))
      target.remove_prefix(kRelayPrefix.size());
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string base = std::string(server::kCatalogPath) + "/";
    if (!path.starts_with(base))
      return HttpReply(404);
    const std::string_view rest = path.substr(base.size());
    if (rest == "catalog.json")
      return catalogue(request);
    if (rest == "scores.json") {
      auto scores = read_file(root_ / "scores.json");
      return scores ? HttpReply(200, std::move(*scores), {{"Content-Type", "application/json"}})
                    : HttpReply(404);
    }
    // {id}/{version}/{file}, or uploads/{file}: plain names only.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
      const std::size_t slash = std::min(rest.find('/', start), rest.size());
      parts.emplace_back(rest.substr(start, slash - start));
      start = slash + 1;
    }
    const bool plain = std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
      return !part.empty() && part != "." && part != "..";
    });
    if (!plain || path.size() != target.size())
      return HttpReply(404);
    fs::path file = root_;
    if (parts.size() == 2 && parts[0] == "uploads")
      file /= fs::path(parts[0]) / parts[1];
    else if (parts.size() == 3)
      file /= fs::path(parts[0]) / parts[1] / parts[2];
    else
      return HttpReply(404);
    auto content = read_file(file);
    if (!content)
      return HttpReply(404);
    return HttpReply(200, std::move(*content));
  }

  HttpReply catalogue(const HttpRequest& request) const {
    const std::string envelope =
        catalog_signing::signed_envelope(catalogue_payload(root_)).to_json_text();
    const std::string tag = "\"" + server::sha256_hex(envelope).substr(0, 16) + "\"";
    if (request.header("if-none-match") == tag)
      return HttpReply(304);
    return HttpReply(200, envelope, {{"ETag", tag}, {"Content-Type", "application/json"}});
  }

  fs::path root_;
  std::mutex output_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--public-key") {
    fmt::print("{}\n", catalog_signing::test_key().public_base64());
    return 0;
  }
  const bool trickle = !args.empty() && args[0] == "--trickle";
  if (trickle)
    args.erase(args.begin());
  if (args.size() != 1 || !fs::is_directory(args[0])) {
    fmt::print(stderr, "usage: swaylet_test_storage [--trickle] ROOT | --public-key\n");
    return 2;
  }

  // The signals that end the server wait for sigwait, on this thread only.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  Storage storage{fs::path(args[0])};
  test_support::TestHttpServer http([&storage, trickle](const HttpRequest& r) {
    HttpReply reply = storage.answer(r);
    if (trickle)
      reply.byte_interval = std::chrono::seconds(1);
    return reply;
  });
  fmt::print("{}\n", http.origin());
  std::fflush(stdout);

  int received = 0;
  sigwait(&ending, &received);
  return 0;
}
