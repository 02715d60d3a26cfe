/*
 * Runs server::sync_catalog against a Storage fixture that records relay and backend requests and
 * can swap replies through a fault function, then checks the cache folder, the requests, the
 * registry and the returned outcome. The CatalogSync fixture owns a temporary folder, and its
 * sync() builds new settings per call but reuses the same hooks, so cache, registry and request
 * logs carry over from one sync to the next within a test. A test publishes before it syncs, and a
 * fault stays set until it is replaced. The last tests call the pruning, temporary-file and digest
 * helpers directly.
 */
#include "catalogue/catalog_sync.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "catalog_signing.hpp"
#include "storage_fixture.hpp"
#include "swaylet_core/json.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::charm;
using test_support::envelope_text;
using test_support::FakeCharm;
using test_support::FakeFile;
using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::kBase;
using test_support::manifest_for;
using test_support::Storage;

// The charm registry as the sync sees it: manifests name their charm by "id".
struct FakeRegistry {
  // Keyed by the id read from the manifest, not by the catalogue's name for the charm, so a
  // mismatch between the two shows up here as an entry under the other name.
  std::map<std::string, server::CharmFiles> charms;

  // The hooks are given by position: register a charm's files, drop what a keep list does not
  // name, ask whether an id is held. Each captures this, so the registry must outlive them and
  // must not be moved or copied in their place.
  server::CharmRegistry hooks() {
    return {
        [this](const server::CharmFiles& files) -> std::expected<std::string, std::string> {
          // The manifest is found by name, so its position does not matter. A manifest that does
          // not parse or has no id returns an error before the map is touched; registering an id
          // again replaces its earlier files.
          for (const auto& [path, bytes] : files) {
            if (path == "manifest.json") {
              auto parsed = swaylet_core::json::parse(bytes);
              if (!parsed || parsed->find("id") == nullptr) {
                return std::unexpected("bad manifest");
              }
              const std::string id = parsed->find("id")->as_string();
              charms[id] = files;
              return id;
            }
          }
          return std::unexpected("no manifest");
        },
        [this](const std::vector<std::string>& keep) {
          // The only hook that takes entries out. A test that expects a charm to disappear between
          // two syncs relies on the sync passing a keep list without it; an empty list clears the
          // map.
          std::erase_if(charms, [&](const auto& entry) {
            return std::find(keep.begin(), keep.end(), entry.first) == keep.end();
          });
        },
        [this](const std::string& id) { return charms.contains(id); },
    };
  }
};

// A file that cannot be opened reads as an empty string, not as an error, so comparing with the
// expected text also covers a missing file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates the missing parent folders and replaces earlier content. The temporary stream is closed
// at the end of its statement, so the bytes are in the file before the caller goes on to sync.
void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class CatalogSync : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/swaylet-sync-XXXXXX";
    root_ = ::mkdtemp(pattern);
    // Only the path is set; the folder is not created. Tests can therefore take its absence after
    // a failed sync as proof that nothing was written.
    cache_ = root_ / "charms";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Pins everything that would vary between runs. The clock always gives 1700000000, which is the
  // number that appears as ?t= in a fresh request, and version 1.2.0 is the threshold for the
  // charms that carry a minimum application version.
  server::SyncSettings settings() const {
    server::SyncSettings s;
    s.endpoints = storage_.endpoints();
    s.public_key = catalog_signing::test_key().public_base64();
    s.cache_dir = cache_;
    s.running_version = "1.2.0";
    s.unix_time = [] { return std::int64_t{1'700'000'000}; };
    // Stores one entry per install call, the number of charms in the catalogue, so the vector's
    // size tells how often a catalogue was installed. The vector is mutable because settings() is
    // const.
    s.install = [this](const server::Catalog& c) { installed_.push_back(c.charms.size()); };
    return s;
  }

  // One sync with the diagnostics it printed.
  std::expected<server::SyncOutcome, std::string> sync(bool fresh = false) {
    // The capture must be ended before the next one starts, so it wraps exactly one sync. printed_
    // is overwritten each time and holds the output of the latest sync only.
    testing::internal::CaptureStderr();
    auto outcome = server::sync_catalog(settings(), registry_hooks_, fresh);
    printed_ = testing::internal::GetCapturedStderr();
    return outcome;
  }

  // Collects the tag of each catalogue request the relay has seen since the test began, oldest
  // first, so back() belongs to the latest sync. Requests for charm files are skipped; an empty
  // entry stands for a request without a tag.
  std::vector<std::string> catalogue_requests_if_none_match() const {
    std::vector<std::string> tags;
    for (const auto& r : storage_.relay_requests()) {
      if (r.target.find("catalog.json") != std::string::npos) {
        tags.push_back(r.header("if-none-match"));
      }
    }
    return tags;
  }

  fs::path root_;
  fs::path cache_;
  Storage storage_;
  FakeRegistry registry_;
  server::CharmRegistry registry_hooks_ = registry_.hooks();
  mutable std::vector<std::size_t> installed_;
  std::string printed_;
};

TEST_F(CatalogSync, FirstRunDownloadsEverythingThroughTheRelay) {
  storage_.publish({charm("moon"), charm("sun", 3)});
  const auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  // The two lists are the new and the updated charms. Both stay empty although two charms arrived,
  // because without an earlier catalogue there is nothing to compare with; only the changed flag
  // is set.
  EXPECT_EQ(*outcome, (server::SyncOutcome{{}, {}, true}));

  EXPECT_EQ(read_file(cache_ / "catalog.json"), envelope_text({charm("moon"), charm("sun", 3)}));
  EXPECT_EQ(read_file(cache_ / "catalog.etag"), "\"v1\"");
  EXPECT_EQ(read_file(cache_ / "sun" / "3" / "art.svg"), "<svg>sun</svg>");
  // catalog.json and catalog.etag share this temporary name, so its absence shows that neither
  // write left a remainder.
  EXPECT_FALSE(fs::exists(cache_ / "catalog.download"));
  EXPECT_EQ(installed_.size(), 1u);
  EXPECT_EQ(registry_.charms.size(), 2u);

  // The relay answered everything; charm files go without a query.
  EXPECT_TRUE(storage_.backend_requests().empty());
  const auto requests = storage_.relay_requests();
  // One request for the catalogue plus two files, manifest.json and art.svg, for each of the two
  // charms: 1 + 2 * 2 = 5.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].target, "/swaylet-api/storage/v1/object/public/swaylet-packs/catalog.json");
  EXPECT_EQ(requests[0].header("if-none-match"), "");
  EXPECT_EQ(requests[1].target,
            "/swaylet-api/storage/v1/object/public/swaylet-packs/moon/1/manifest.json");
  for (const auto& r : requests) {
    EXPECT_EQ(r.target.find('?'), std::string::npos) << r.target;
  }
}

TEST_F(CatalogSync, RelayFirstThenDirectWithTheSameHeaders) {
  storage_.publish({charm("moon")});
  // Fills the cache and stores the tag while the relay still works, so the next sync has a tag to
  // send over both routes.
  ASSERT_TRUE(sync());
  storage_.set_fault([](bool relay, const HttpRequest&) -> std::optional<HttpReply> {
    // A 502 from the relay lets the sync go on to the backend, unlike the 401 and 429 in
    // CatalogueFaultsAndTheirTexts, which end it.
    if (relay) {
      return HttpReply(502);
    }
    return std::nullopt;
  });
  const auto outcome = sync(/*fresh=*/true);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->changed);
  const auto relay = storage_.relay_requests();
  const auto direct = storage_.backend_requests();
  // The first sync was served by the relay alone and the second finds the catalogue unchanged with
  // its files in place, so the backend sees a single request in the whole test.
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(relay.back().target,
            "/swaylet-api/storage/v1/object/public/swaylet-packs/catalog.json?t=1700000000");
  EXPECT_EQ(direct[0].target, "/storage/v1/object/public/swaylet-packs/catalog.json?t=1700000000");
  EXPECT_EQ(direct[0].header("if-none-match"), "\"v1\"");
  // The /swaylet-api prefix occurs in the relay's path but not in the direct one, so finding it
  // shows that the relay's failure was printed even though the sync succeeded.
  EXPECT_NE(printed_.find("/swaylet-api/storage/v1/object/public/swaylet-packs/catalog.json"),
            std::string::npos);
}

TEST_F(CatalogSync, UnchangedCatalogueIsNotModifiedAndWritesNothing) {
  storage_.publish({charm("moon")});
  ASSERT_TRUE(sync());
  const auto before = fs::last_write_time(cache_ / "catalog.json");
  const std::size_t requests_before = storage_.relay_requests().size();

  const auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, server::SyncOutcome{});
  EXPECT_EQ(storage_.relay_requests().size(), requests_before + 1);  // the catalogue only
  EXPECT_EQ(catalogue_requests_if_none_match().back(), "\"v1\"");
  EXPECT_EQ(fs::last_write_time(cache_ / "catalog.json"), before);
  // Still the one call from the first sync: an unchanged catalogue with complete files is not
  // installed again.
  EXPECT_EQ(installed_.size(), 1u);
}

TEST_F(CatalogSync, NotModifiedWithAMissingFileDownloadsThatCharmAgain) {
  storage_.publish({charm("moon"), charm("sun")});
  ASSERT_TRUE(sync());
  // The server will still answer "not modified" for the catalogue, so the gap can only be noticed
  // by checking the cached charm files themselves.
  fs::remove(cache_ / "sun" / "1" / "art.svg");
  write_file(cache_ / "catalog.etag", "\"v1\"\n");  // trimmed before it is sent
  const auto before = fs::last_write_time(cache_ / "catalog.json");

  const auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->changed);
  // The outcome is marked as changed because files were fetched, but sun was already in the
  // earlier catalogue with the same version, so it counts neither as new nor as updated.
  EXPECT_TRUE(outcome->new_charms.empty());
  EXPECT_EQ(read_file(cache_ / "sun" / "1" / "art.svg"), "<svg>sun</svg>");
  EXPECT_EQ(fs::last_write_time(cache_ / "catalog.json"), before);
  // The trailing newline written above is still there, which shows that the tag file was not
  // rewritten after a "not modified" answer.
  EXPECT_EQ(read_file(cache_ / "catalog.etag"), "\"v1\"\n");
  EXPECT_EQ(installed_.size(), 2u);
  EXPECT_EQ(registry_.charms.size(), 2u);
}

// Each case plants a catalogue and a tag by hand, then looks at what the next request carried. The
// tag is sent only if the cached envelope verifies and the tag, once trimmed, has no control
// characters inside; otherwise the request goes out without one and the full catalogue is fetched.
TEST_F(CatalogSync, EntityTagIsSentOnlyFromAVerifiedCacheAndASafeTag) {
  struct Case {
    const char* name;
    std::string cached_envelope;
    std::string etag_file;
    std::string sent;
  };
  const std::string good = envelope_text({charm("moon")});
  // The same charm list as the good envelope, signed with a different key, so the signature is all
  // that sets the two apart.
  const std::string foreign = envelope_text({charm("moon")}, catalog_signing::stranger_key());
  const Case cases[] = {
      {"verified cache", good, "\"v1\"", "\"v1\""},
      {"tag with spaces around", good, "  \"v1\"\t\n", "\"v1\""},
      {"blank tag", good, " \n\t ", ""},
      // A cache that fails verification would otherwise be "not modified"
      // for as long as the server keeps its tag.
      {"cache signed by another key", foreign, "\"v1\"", ""},
      {"unreadable cache", "{not json", "\"v1\"", ""},
      {"tag that would add a header line", good, "\"v1\"\r\nX-Evil: 1", ""},
      {"tag with a control character", good, "\"v\x01\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache_);
    write_file(cache_ / "catalog.json", c.cached_envelope);
    write_file(cache_ / "catalog.etag", c.etag_file);
    storage_.publish({charm("moon")});
    const auto outcome = sync();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(catalogue_requests_if_none_match().back(), c.sent);
    // Whatever was cached, the cache now holds the server's catalogue.
    EXPECT_EQ(read_file(cache_ / "catalog.json"), good);
    // The planted cache holds no charm files, so the manifest has to be downloaded even in the
    // cases where the catalogue itself was answered with "not modified".
    EXPECT_EQ(read_file(cache_ / "moon" / "1" / "manifest.json"), manifest_for("moon"));
  }
}

TEST_F(CatalogSync, CatalogueFaultsAndTheirTexts) {
  struct Case {
    const char* name;
    Storage::Fault fault;
    std::string text;
  };
  const std::string connect =
      "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";
  // Gives the same reply to every request on both routes. Cases that must show the sync stopping
  // at the relay use their own function instead, which leaves the backend healthy: had the sync
  // gone on, it would have succeeded and the case would fail.
  auto both = [](HttpReply reply) {
    return [reply](bool, const HttpRequest&) -> std::optional<HttpReply> { return reply; };
  };
  HttpReply slow(200, "{}");
  // The delay has to outlast the client's time limit, or the case would end in an "unreadable
  // catalogue" error instead of the connection text.
  slow.delay = std::chrono::milliseconds(1300);
  HttpReply cut(200, envelope_text({charm("moon")}));
  cut.cut_after = 20;
  HttpReply loop(302);
  // The fault ignores the path, so /again is answered with the same redirect and the chain never
  // reaches a page.
  loop.headers.emplace_back("Location", "/again");
  const Case cases[] = {
      {"relay 401 stops",
       [](bool relay, const HttpRequest&) -> std::optional<HttpReply> {
         if (relay)
           return HttpReply(401);
         return std::nullopt;
       },
       "Swaylet's server couldn't answer that (401). Try again later."},
      {"both busy", both(HttpReply(503)), "Swaylet's server is busy. Try again in a minute."},
      {"relay 429 stops",
       [](bool relay, const HttpRequest&) -> std::optional<HttpReply> {
         if (relay)
           return HttpReply(429);
         return std::nullopt;
       },
       "Swaylet's server couldn't answer that (429). Try again later."},
      {"not modified without a cache", both(HttpReply(304)),
       "not modified, but no saved catalogue"},
      {"not an envelope", both(HttpReply(200, R"({"payload":"e30="})")), "unreadable catalogue"},
      {"signed by another key",
       both(HttpReply(200, envelope_text({charm("moon")}, catalog_signing::stranger_key()))),
       "catalogue signature: the catalogue's signature is not valid"},
      {"slow server", both(slow), connect},
      {"cut mid-body", both(cut), connect},
      {"endless redirects", both(loop), connect},
      {"runaway catalogue", both(HttpReply(200, std::string(server::kMaxCatalogBytes + 1, ' '))),
       connect},
      // A good catalogue that a hostile relay blew up past 4 MiB.
      {"catalogue past 4 MiB",
       both(HttpReply(200, envelope_text({charm("moon")}) + std::string(4u << 20, ' '))), connect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage_.publish({charm("moon")});
    storage_.set_fault(c.fault);
    const auto outcome = sync();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.text);
    // The folder is not cleared between cases, so each one also depends on the earlier ones having
    // written nothing.
    EXPECT_FALSE(fs::exists(cache_)) << "nothing is written";
    EXPECT_TRUE(installed_.empty());
  }
}

TEST_F(CatalogSync, AnAnswerWithoutETagRemovesTheStoredTag) {
  storage_.publish({charm("moon")});
  ASSERT_TRUE(sync());
  // This answer brings a new catalogue and no tag. Keeping the old tag beside it would pair the
  // tag with a catalogue it does not describe, and a later "not modified" would then confirm the
  // wrong one.
  storage_.publish({charm("moon", 2)}, /*etag=*/"");
  const auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(fs::exists(cache_ / "catalog.etag"));
  EXPECT_EQ(outcome->updated_charms, std::vector<std::string>{"moon"});
}

TEST_F(CatalogSync, TheOldTagIsGoneBeforeTheCatalogueIsReplaced) {
  storage_.publish({charm("moon")});
  ASSERT_TRUE(sync());
  // A catalogue that cannot be written in place: the replacement fails.
  fs::remove(cache_ / "catalog.json");
  // Turns catalog.json into a folder with something in it, which a file cannot be renamed over.
  write_file(cache_ / "catalog.json" / "blocker", "x");
  storage_.publish({charm("moon")}, "\"v2\"");
  const auto outcome = sync();
  ASSERT_FALSE(outcome);
  // The order matters if a sync stops halfway. With the tag removed first, the worst result is a
  // cache without a tag, which costs one full download; with the tag left in place, it could end
  // up beside a catalogue it does not belong to.
  EXPECT_FALSE(fs::exists(cache_ / "catalog.etag"));
}

// A fault hits only moon's art.svg. The sync as a whole must still succeed, print the reason,
// leave no part of moon behind and install sun as usual.
TEST_F(CatalogSync, CharmFileFaultsLeaveThatCharmOutAndTheRestGoesOn) {
  struct Case {
    const char* name;
    std::function<HttpReply(const std::string& good)> reply;
    std::string reason;
  };
  const std::string connect =
      "Swaylet couldn't connect. Check your internet, or try another Wi-Fi.";
  const Case cases[] = {
      {"one byte too long", [](const std::string& good) { return HttpReply(200, good + "!"); },
       "art.svg does not match the catalogue"},
      {"one byte short", [](const std::string& good) { return HttpReply(200, good.substr(1)); },
       "art.svg does not match the catalogue"},
      {"wrong hash, right length",
       [](const std::string& good) {
         // Changes the first byte and keeps the length: the good file has 5 + 4 + 6 = 15 bytes and
         // so has this one, so only the digest can tell them apart. The two cases above have 16
         // and 14 bytes.
         std::string bad = good;
         bad[0] = '[';
         return HttpReply(200, bad);
       },
       "art.svg does not match the catalogue"},
      {"cut mid-body",
       [](const std::string& good) {
         HttpReply reply(200, good);
         reply.cut_after = 3;
         return reply;
       },
       connect},
      {"missing on both", [](const std::string&) { return HttpReply(404); },
       "Swaylet's server couldn't answer that (404). Try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cache and registry both start empty in each case, so the sun found at the end was downloaded
    // in this case and no earlier moon can stand in.
    fs::remove_all(cache_);
    registry_.charms.clear();
    storage_.publish({charm("moon"), charm("sun")});
    storage_.set_fault([&](bool, const HttpRequest& r) -> std::optional<HttpReply> {
      if (r.target.ends_with("/moon/1/art.svg")) {
        return c.reply("<svg>moon</svg>");
      }
      return std::nullopt;
    });
    const auto outcome = sync();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->changed);
    EXPECT_NE(printed_.find("[swaylet] could not download moon: " + c.reason), std::string::npos)
        << printed_;
    // The manifest was not faulted, yet the whole folder must be absent: a charm with one bad file
    // leaves nothing half finished.
    EXPECT_FALSE(fs::exists(cache_ / "moon"));
    EXPECT_TRUE(fs::exists(cache_ / "sun" / "1" / "art.svg"));
    EXPECT_EQ(registry_.charms.count("moon"), 0u);
    EXPECT_EQ(registry_.charms.count("sun"), 1u);
  }
}

TEST_F(CatalogSync, NewAndUpdatedCharms) {
  struct Case {
    const char* name;
    std::vector<FakeCharm> before;
    std::vector<FakeCharm> after;
    std::vector<std::string> new_charms;
    std::vector<std::string> updated;
  };
  // In the second case sun goes from version 1 to 2 and is updated, star was not listed before and
  // is new, and moon only changes its place in the list and is in neither result.
  const Case cases[] = {
      {"previous catalogue empty", {}, {charm("moon")}, {}, {}},
      {"one added, one changed",
       {charm("moon"), charm("sun")},
       {charm("sun", 2), charm("star"), charm("moon")},
       {"star"},
       {"sun"}},
      {"a new charm that does not register is not announced",
       {charm("moon")},
       {charm("moon"),
        FakeCharm{"odd", 1, {{"manifest.json", manifest_for("other")}}, std::nullopt}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache_);
    registry_.charms.clear();
    // The two publications carry different tags, so the second sync gets a full catalogue to
    // compare and not a "not modified".
    storage_.publish(c.before, "\"a\"");
    ASSERT_TRUE(sync());
    storage_.publish(c.after, "\"b\"");
    const auto outcome = sync();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->new_charms, c.new_charms);
    EXPECT_EQ(outcome->updated_charms, c.updated);
  }
}

TEST_F(CatalogSync, ACharmWhoseManifestNamesAnotherIsNotKept) {
  storage_.publish({FakeCharm{"moon", 1, {{"manifest.json", manifest_for("sun")}}, std::nullopt}});
  ASSERT_TRUE(sync());
  EXPECT_NE(printed_.find("[swaylet] catalogue entry moon contains charm sun; skipped"),
            std::string::npos);
  // The fake files a registered charm under the manifest's id, here sun. The map is empty at the
  // end only if the keep list that follows leaves that id out.
  EXPECT_TRUE(registry_.charms.empty());
}

TEST_F(CatalogSync, ACharmForANewerAppIsLeftAloneButNotPruned) {
  FakeCharm later = charm("comet");
  later.min_app_version = "1.3.0";
  FakeCharm now = charm("meteor");
  // Equal to the running version 1.2.0, so it still qualifies, while 1.3.0 above does not: the
  // minimum is inclusive.
  now.min_app_version = "1.2.0";
  write_file(cache_ / "comet" / "1" / "keep.txt", "mine");
  storage_.publish({later, now});
  ASSERT_TRUE(sync());
  for (const auto& r : storage_.relay_requests()) {
    EXPECT_EQ(r.target.find("/comet/"), std::string::npos);
  }
  // The planted file survives because comet is listed, even though this application cannot use it.
  // Pruning goes by what the catalogue names, not by what was registered.
  EXPECT_TRUE(fs::exists(cache_ / "comet" / "1" / "keep.txt"));
  EXPECT_EQ(registry_.charms.count("comet"), 0u);
  EXPECT_EQ(registry_.charms.count("meteor"), 1u);
}

// A failed download of a new version must not take the user's charm away.
TEST_F(CatalogSync, APreviousVersionStaysUntilTheNewOneIsComplete) {
  storage_.publish({charm("moon", 1)}, "\"a\"");
  ASSERT_TRUE(sync());
  FakeCharm next = charm("moon", 2);
  // Index 1 is art.svg, after the manifest. The damaged reply below has the same 19 bytes as this
  // text, so the length check passes and the digest has to catch it.
  next.files[1].content = "<svg>moon two</svg>";
  storage_.publish({next}, "\"b\"");
  storage_.set_fault([](bool, const HttpRequest& r) -> std::optional<HttpReply> {
    if (r.target.ends_with("/moon/2/art.svg")) {
      return HttpReply(200, "<svg>moon 2!!</svg>");
    }
    return std::nullopt;
  });
  auto outcome = sync();
  ASSERT_TRUE(outcome) << outcome.error();
  // Updated means that the catalogue's version went from 1 to 2. It is reported even though the
  // download failed and version 1 is what stays registered.
  EXPECT_EQ(outcome->updated_charms, std::vector<std::string>{"moon"});
  EXPECT_TRUE(fs::exists(cache_ / "moon" / "1" / "art.svg"));
  ASSERT_EQ(registry_.charms.count("moon"), 1u);
  // Its files in the order of the catalogue that listed them.
  EXPECT_EQ(registry_.charms["moon"][1].second, "<svg>moon</svg>");

  // Still failing on the next sync, when the cache's catalogue already names
  // version 2: version 1 still hangs.
  storage_.publish({next}, "\"c\"");
  ASSERT_TRUE(sync());
  EXPECT_TRUE(fs::exists(cache_ / "moon" / "1" / "art.svg"));
  EXPECT_EQ(registry_.charms.count("moon"), 1u);

  // Once version 2 is complete, version 1 goes.
  storage_.set_fault(nullptr);
  storage_.publish({next}, "\"d\"");
  ASSERT_TRUE(sync());
  EXPECT_FALSE(fs::exists(cache_ / "moon" / "1"));
  EXPECT_EQ(registry_.charms["moon"][1].second, "<svg>moon two</svg>");
}

// Only the version installed before stands in, only while the catalogue lists
// the charm for this application, and only with the files it was installed with.
TEST_F(CatalogSync, NothingTheCatalogueDoesNotVouchForIsRegistered) {
  // The returned function keeps its own copy of the suffix as a string, because it stays in
  // storage_ and is called long after this call has returned.
  auto failing_download = [](std::string_view suffix) {
    return [suffix = std::string(suffix)](bool, const HttpRequest& r) -> std::optional<HttpReply> {
      if (r.target.ends_with(suffix))
        return HttpReply(200, "<svg>damaged</svg>");
      return std::nullopt;
    };
  };
  storage_.publish({charm("moon", 4)}, "\"a\"");
  ASSERT_TRUE(sync());
  // The record written beside the version's folder once all its files were in place. Standing in
  // for a newer version depends on it, as the last part of this test shows.
  ASSERT_TRUE(fs::exists(cache_ / "moon" / "4.json"));

  // Version 4 is withdrawn: the catalogue goes back to 3, whose download
  // fails. Version 4 was installed, but it is newer than what is listed.
  storage_.set_fault(failing_download("/moon/3/art.svg"));
  storage_.publish({charm("moon", 3)}, "\"b\"");
  ASSERT_TRUE(sync());
  EXPECT_EQ(registry_.charms.count("moon"), 0u);
  EXPECT_FALSE(fs::exists(cache_ / "moon" / "4"));
  EXPECT_FALSE(fs::exists(cache_ / "moon" / "4.json"));

  // Version 3 arrives; then version 5 fails to download: 3 stands in.
  storage_.set_fault(nullptr);
  storage_.publish({charm("moon", 3)}, "\"c\"");
  ASSERT_TRUE(sync());
  storage_.set_fault(failing_download("/moon/5/art.svg"));
  storage_.publish({charm("moon", 5)}, "\"d\"");
  ASSERT_TRUE(sync());
  ASSERT_EQ(registry_.charms.count("moon"), 1u);
  EXPECT_EQ(registry_.charms["moon"][1].second, "<svg>moon</svg>");

  // Its files no longer match what they were installed with: it stands in no more.
  write_file(cache_ / "moon" / "3" / "art.svg", "<svg>moan</svg>");
  // "moan" is as long as "moon", so a comparison of sizes would miss the change; the content has
  // to be checked against the record.
  storage_.publish({charm("moon", 5)}, "\"e\"");
  ASSERT_TRUE(sync());
  EXPECT_EQ(registry_.charms.count("moon"), 0u);

  // A folder without a record was never known complete: it stands in for nothing.
  write_file(cache_ / "sun" / "1" / "manifest.json", manifest_for("sun"));
  // Both files have the right content. What keeps version 1 out is the absence of sun/1.json.
  write_file(cache_ / "sun" / "1" / "art.svg", "<svg>sun</svg>");
  storage_.set_fault(failing_download("/sun/2/art.svg"));
  storage_.publish({charm("sun", 2)}, "\"f\"");
  ASSERT_TRUE(sync());
  EXPECT_EQ(registry_.charms.count("sun"), 0u);
}

TEST_F(CatalogSync, ACharmWhoseNewVersionNeedsANewerAppIsNotOffered) {
  storage_.publish({charm("comet", 1)}, "\"a\"");
  ASSERT_TRUE(sync());
  ASSERT_EQ(registry_.charms.count("comet"), 1u);
  FakeCharm later = charm("comet", 2);
  // Far above 1.2.0. Version 2 is not downloaded, and unlike after a failed download, version 1
  // must not stand in either.
  later.min_app_version = "9.0.0";
  storage_.publish({later}, "\"b\"");
  ASSERT_TRUE(sync());
  // Version 1 is still on disk, but the catalogue lists the charm only for
  // a newer application.
  EXPECT_EQ(registry_.charms.count("comet"), 0u);
  // Start-up registers from the cache by the same rule.
  server::register_cached_charms("1.2.0", cache_, {server::CatalogCharm{"comet", 2, "9.0.0", {}}},
                                 registry_hooks_);
  EXPECT_EQ(registry_.charms.count("comet"), 0u);
}

TEST_F(CatalogSync, ACharmNoLongerListedIsRemoved) {
  storage_.publish({charm("moon"), charm("sun")}, "\"a\"");
  ASSERT_TRUE(sync());
  storage_.publish({charm("sun")}, "\"b\"");
  ASSERT_TRUE(sync());
  EXPECT_FALSE(fs::exists(cache_ / "moon"));
  // Both the folder and the registration have to go, otherwise the charm would stay usable until
  // the next start.
  EXPECT_EQ(registry_.charms.count("moon"), 0u);
  EXPECT_EQ(registry_.charms.count("sun"), 1u);
}

TEST_F(CatalogSync, TemporaryNamesOfOneCharmDoNotCollide) {
  // "art.download" is a file of its own and also the temporary name of
  // "art.svg": writing the second must not destroy the first.
  FakeCharm tricky{
      "moon",
      1,
      {{"manifest.json", manifest_for("moon")}, {"art.download", "first"}, {"art.svg", "second"}},
      std::nullopt};
  storage_.publish({tricky});
  ASSERT_TRUE(sync());
  // Listed before art.svg, so a temporary file named art.download for the second would have
  // overwritten it.
  EXPECT_EQ(read_file(cache_ / "moon" / "1" / "art.download"), "first");
  EXPECT_EQ(read_file(cache_ / "moon" / "1" / "art.svg"), "second");
  EXPECT_EQ(registry_.charms.count("moon"), 1u);
}

TEST(PruneCharmFolders, KeepsWhatTheCatalogueNamesAndNeverFollowsLinks) {
  char pattern[] = "/tmp/swaylet-prune-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path cache = root / "charms";
  const fs::path outside = root / "outside";
  write_file(outside / "precious.txt", "keep me");
  write_file(cache / "catalog.json", "{}");
  write_file(cache / "catalog.etag", "x");
  write_file(cache / "stale" / "1" / "a.svg", "old");
  write_file(cache / "moon" / "1" / "a.svg", "old version");
  write_file(cache / "moon" / "notes.txt", "a plain file");
  fs::create_directory_symlink(outside, cache / "linked");
  // Named like a version folder, so it is a candidate for removal one level further down than the
  // link above. In both places the link itself must go and its target must stay.
  fs::create_directory_symlink(outside, cache / "moon" / "7");
  // A charm whose id is the prompt pictures' folder: its pictures are plain
  // files there and stay.
  write_file(cache / "prompts" / std::string(64, 'a'), "picture");
  write_file(cache / "prompts" / "3" / "manifest.json", "{}");

  const std::string moon_manifest = manifest_for("moon");
  // The first entry has the real digest and size of its manifest, so the folder written below
  // counts as complete. The second lists version 5, which is never put on disk.
  const std::vector<server::CatalogCharm> charms{
      {"moon",
       2,
       std::nullopt,
       {{"manifest.json", server::sha256_hex(moon_manifest), moon_manifest.size()}}},
      {"prompts", 5, std::nullopt, {{"manifest.json", std::string(64, '0'), 2}}},
  };
  // No 2.json is written, and version 1 is still dropped: the listed version is judged by its
  // files against the catalogue, while an older one needs a record to stand in.
  write_file(cache / "moon" / "2" / "manifest.json", moon_manifest);
  server::prune_charm_folders(cache, charms);

  EXPECT_TRUE(fs::exists(cache / "catalog.json"));
  EXPECT_TRUE(fs::exists(cache / "catalog.etag"));
  EXPECT_FALSE(fs::exists(cache / "stale"));
  EXPECT_FALSE(fs::exists(cache / "moon" / "1"));  // version 2 is complete
  EXPECT_TRUE(fs::exists(cache / "moon" / "2" / "manifest.json"));
  EXPECT_TRUE(fs::exists(cache / "moon" / "notes.txt"));
  // is_symlink looks at the link itself, whereas exists would follow it and say something about
  // the target.
  EXPECT_FALSE(fs::is_symlink(cache / "linked"));
  EXPECT_FALSE(fs::is_symlink(cache / "moon" / "7"));
  EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
  EXPECT_EQ(read_file(cache / "prompts" / std::string(64, 'a')), "picture");
  // Version 5 is not cached, but version 3 has no record of having been
  // complete, so nothing stands in and it goes.
  EXPECT_FALSE(fs::exists(cache / "prompts" / "3"));
  fs::remove_all(root);
}

TEST(WriteViaTemp, NamesAndFailures) {
  // The last extension is replaced by .download, or added if there is none. catalog.json and
  // catalog.etag therefore map to the same name and must be written one after the other.
  EXPECT_EQ(server::temporary_sibling("/c/catalog.json"), fs::path("/c/catalog.download"));
  EXPECT_EQ(server::temporary_sibling("/c/catalog.etag"), fs::path("/c/catalog.download"));
  EXPECT_EQ(server::temporary_sibling("/c/README"), fs::path("/c/README.download"));
  EXPECT_EQ(server::temporary_sibling("/c/a.b.png"), fs::path("/c/a.b.download"));

  char pattern[] = "/tmp/swaylet-write-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  ASSERT_TRUE(server::write_via_temp(root / "art.svg", "new"));
  ASSERT_TRUE(server::write_via_temp(root / "art.svg", "newer"));
  EXPECT_EQ(read_file(root / "art.svg"), "newer");
  EXPECT_FALSE(fs::exists(root / "art.download"));
  // The parent folder is not created on the way; a caller has to make it first. The error is the
  // system's text for the failed call.
  const auto missing = server::write_via_temp(root / "no" / "art.svg", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  // A file that cannot be flushed to the disk never replaces the old one.
  const auto refused = server::write_via_temp(root / "art.svg", "lost", std::nullopt, [](int) {
    // Stands in for the flush call and fails the way a system call does, with -1 and errno set;
    // the expected message is the text for this errno.
    errno = EIO;
    return -1;
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Input/output error");
  EXPECT_EQ(read_file(root / "art.svg"), "newer");
  fs::remove_all(root);
}

// The empty input and "abc" are widely published SHA-256 examples. They also fix the format, 64
// lower-case hex digits, which the catalogue's digests are compared in.
TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(server::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(server::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
