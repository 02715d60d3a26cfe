/*
 * Checks the update notice, the about links, the download page and the installation of a pending
 * update, with everything that would reach outside passed in as callbacks. The notice is computed
 * from the catalogue applied last, which is shared state, so the helper that applies one also
 * clears it. Link tests hand over an opener that records addresses. Install tests supply their own
 * installer, task runner and refresh counter, so they can stop between scheduling and running.
 * JSON results are compared as compact text, which makes the order of members part of what is
 * expected.
 */
#include "catalogue/updates.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace catalog = swaylet_core::catalog;
namespace json = swaylet_core::json;
using namespace swaylet_desktop::updates;

// Sets only the Linux version and the note. The other fields keep their defaults, so a notice in
// these tests can come from nothing but the Linux value.
catalog::LatestVersions linux_latest(std::optional<std::string> version,
                                     std::optional<std::string> note = std::nullopt) {
  catalog::LatestVersions latest;
  latest.linux_version = std::move(version);
  latest.note = std::move(note);
  return latest;
}

// The notice reads the catalogue the application applied last.
std::optional<catalog::NewVersion> notice_for(std::optional<catalog::LatestVersions> latest) {
  catalog::Catalog applied;
  applied.latest_versions = std::move(latest);
  applied.apply();
  // Only the running version is passed in; the offered one comes from the catalogue just applied,
  // so apply() has to come first.
  auto notice = catalog_new_version("0.1.11");
  // An empty catalogue replaces the one above, or its versions would still be in force for the
  // next case or test.
  catalog::Catalog{}.apply();
  return notice;
}

TEST(VersionNotice, OnlyAStrictlyNewerLinuxVersionCounts) {
  struct Case {
    std::optional<catalog::LatestVersions> latest;
    std::optional<std::string> want;
  };
  catalog::LatestVersions mac_only;
  mac_only.mac = "9.9.9";
  // The running version is 0.1.11. Parts compare as numbers: 0.1.9 is older, although as text "9"
  // sorts after "11". Surrounding blanks are trimmed from the reported version, and text that is
  // no version, such as "soon", gives no notice.
  const Case cases[] = {
      {linux_latest("0.1.12"), "0.1.12"},
      {linux_latest(" 0.2.0 "), "0.2.0"},
      {linux_latest("0.1.11"), std::nullopt},
      {linux_latest("0.1.9"), std::nullopt},
      {linux_latest("0.1"), std::nullopt},
      {linux_latest("soon"), std::nullopt},
      {linux_latest(std::nullopt), std::nullopt},
      {mac_only, std::nullopt},  // another system's release is no notice here
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = notice_for(c.latest);
    EXPECT_EQ(got ? std::optional(got->version) : std::nullopt, c.want)
        << (c.latest && c.latest->linux_version ? *c.latest->linux_version : "(none)");
  }
}

TEST(VersionNotice, ReplyCarriesTheNoteTrimmedCutTo120CharactersAndBlankAsNull) {
  const std::string long_note(200, 'n');
  struct Case {
    std::optional<std::string> note;
    // A JSON value and not a string, so that nullptr can stand for the null that a blank or absent
    // note becomes.
    json::Value want_note;
  };
  // In UTF-8 this letter takes two bytes, so 130 of them are 260 bytes. The expected 120 letters
  // are 240 bytes; a cut at 120 bytes would leave only 60 letters.
  std::string e_acute_130;
  for (int i = 0; i < 130; ++i)
    e_acute_130 += "é";
  std::string e_acute_120;
  for (int i = 0; i < 120; ++i)
    e_acute_120 += "é";
  const Case cases[] = {
      {long_note, std::string(120, 'n')},
      {"  Faster charms.\n", "Faster charms."},
      {"   \t ", nullptr},
      {std::nullopt, nullptr},
      {e_acute_130, e_acute_120},  // characters, not bytes
  };
  for (const auto& c : cases) {
    const auto got = notice_for(linux_latest("0.1.12", c.note));
    ASSERT_TRUE(got);
    const json::Value want = json::Object{{"version", {}, "0.1.12"}, {"note", {}, c.want_note}};
    EXPECT_EQ(json::write_compact(new_version_json(got)), json::write_compact(want));
  }
  // Without a notice the whole reply is null, not an object with empty members.
  EXPECT_EQ(json::write_compact(new_version_json(std::nullopt)), "null");
}

TEST(WhatsNew, PendingFromAnUpdateUntilSeen) {
  // A fresh state has no seen version. That counts as nothing pending, so a new user isn't told
  // about changes.
  swaylet_core::app_state::AppState state;
  EXPECT_EQ(whats_new_pending(state, "0.1.11"), std::nullopt) << "no seen version yet";
  state.seen_version = "0.1.11";
  EXPECT_EQ(whats_new_pending(state, "0.1.11"), std::nullopt) << "first start sets both";
  // Seen 0.1.10 while running 0.1.11: the versions differ, so the running one is returned as
  // pending.
  state.seen_version = "0.1.10";
  state.announced_version = "0.1.10";
  EXPECT_EQ(whats_new_pending(state, "0.1.11"), "0.1.11");
  // Marking moves both the seen and the announced version to the running one, which ends the
  // pending state.
  mark_whats_new_seen(state, "0.1.11");
  EXPECT_EQ(state.seen_version, "0.1.11");
  EXPECT_EQ(state.announced_version, "0.1.11");
  EXPECT_EQ(whats_new_pending(state, "0.1.11"), std::nullopt);
}

// The second link has spaces around it and the third is empty, so that trimming and skipping of
// blanks are exercised by the tests that use this.
AboutConfig full_config() {
  return AboutConfig{"Swaylet", "0.1.11",
                     MakerLinks{"https://maker.example", " https://photos.example/maker ", "",
                                "https://video.example/maker", "help@maker.example"}};
}

// The website entry is the configured site with "/swaylet" appended, the email is listed as a bare
// address without "mailto:", and a link of nothing but spaces is left out like an empty one.
TEST(About, InfoListsNonBlankLinksInTableOrder) {
  auto config = full_config();
  config.links.youtube = "   ";
  const json::Value want = json::Object{
      {"name", {}, "Swaylet"},
      {"version", {}, "0.1.11"},
      {"publisher", {}, "quillmarsh"},
      {"links",
       {},
       json::Array{json::Array{"website", "https://maker.example/swaylet"},
                   json::Array{"instagram", "https://photos.example/maker"},
                   json::Array{"email", "help@maker.example"}}},
  };
  EXPECT_EQ(json::write_compact(about_info_json(config)), json::write_compact(want));
}

TEST(About, LinkKindsMapToAddressesAndEverythingElseIsUnknown) {
  const auto config = full_config();
  struct Case {
    const char* kind;
    std::expected<std::string, std::string> want;
  };
  const auto unknown = std::unexpected(std::string("unknown link"));
  // Kinds match exactly: case and a trailing space matter. The legal pages are built from the
  // website address, and the mail subject is name and version with the space encoded, "Swaylet
  // 0.1.11" becoming "Swaylet%200.1.11".
  const Case cases[] = {
      {"website", "https://maker.example/swaylet"},
      {"instagram", "https://photos.example/maker"},
      {"youtube", "https://video.example/maker"},
      {"email", "mailto:help@maker.example?subject=Swaylet%200.1.11"},
      {"privacy", "https://maker.example/privacy"},
      {"terms", "https://maker.example/terms"},
      {"refunds", "https://maker.example/refunds"},
      {"facebook", unknown},
      {"", unknown},
      {"Website", unknown},
      {"website ", unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(about_link_address(config, c.kind), c.want) << '"' << c.kind << '"';
  }
  // With no links configured, even "privacy" is unknown, since there is no site to build its
  // address from.
  AboutConfig bare{"Swaylet", "0.1.11", {}};
  for (const char* kind : {"website", "instagram", "youtube", "email", "privacy"}) {
    EXPECT_EQ(about_link_address(bare, kind), unknown) << kind;
  }
  EXPECT_EQ(json::write_compact(about_info_json(bare)),
            R"({"name":"Swaylet","version":"0.1.11","publisher":"quillmarsh","links":[]})");
}

// Records what was opened; fails addresses listed in `refuse`.
struct FakeOpener {
  std::vector<std::string> opened;
  std::vector<std::string> refuse;
  // The returned callback holds a pointer to this object, so the FakeOpener must outlive it.
  Opener fn() {
    return [this](std::string_view address) -> std::expected<void, std::string> {
      // Recorded before the refusal check, so `opened` lists failed attempts too.
      opened.emplace_back(address);
      for (const auto& r : refuse) {
        if (r == address)
          return std::unexpected("refused " + r);
      }
      return {};
    };
  }
};

TEST(About, OpeningALinkReportsTheOpenersError) {
  FakeOpener opener;
  opener.refuse = {"https://maker.example/terms"};
  EXPECT_TRUE(open_about_link(full_config(), "privacy", opener.fn()));
  EXPECT_EQ(
      open_about_link(full_config(), "terms", opener.fn()),
      std::unexpected(std::string("Couldn't open the link: refused https://maker.example/terms")));
  EXPECT_EQ(open_about_link(full_config(), "facebook", opener.fn()),
            std::unexpected(std::string("unknown link")));
  // The refused address is here because it was tried; "facebook" left no trace because an unknown
  // kind fails before the opener is called.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://maker.example/privacy",
                                                     "https://maker.example/terms"}));
}

TEST(DownloadPage, FallsBackToTheProductPageAndReportsTheSecondError) {
  const std::string platforms = "https://maker.example/swaylet#platforms";
  const std::string product = "https://maker.example/swaylet";
  struct Case {
    std::vector<std::string> refuse;
    std::vector<std::string> opened;
    std::optional<std::string> error;
  };
  // The page with the "#platforms" fragment is tried first and the plain product page only after a
  // refusal. When both fail, the message carries the second error, so it names the address without
  // the fragment.
  const Case cases[] = {
      {{}, {platforms}, std::nullopt},
      {{platforms}, {platforms, product}, std::nullopt},
      {{platforms, product},
       {platforms, product},
       "Couldn't open the update page: refused https://maker.example/swaylet"},
  };
  for (const auto& c : cases) {
    FakeOpener opener;
    opener.refuse = c.refuse;
    const auto result = open_download_page(full_config(), opener.fn());
    EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.error);
    EXPECT_EQ(opener.opened, c.opened);
  }
  FakeOpener opener;
  EXPECT_FALSE(open_download_page(AboutConfig{"Swaylet", "0.1.11", {}}, opener.fn()));
  EXPECT_TRUE(opener.opened.empty()) << "nothing to open without a configured site";
}

TEST(UpdateStatusJson, VariantsAreTaggedByState) {
  // The tag is always "state"; the payload's key depends on the variant, "version" for an
  // available update and "message" for a failure.
  const std::pair<UpdateStatus, const char*> cases[] = {
      {{UpdateStatus::NotConfigured{}}, R"({"state":"notConfigured"})"},
      {{UpdateStatus::Checking{}}, R"({"state":"checking"})"},
      {{UpdateStatus::UpToDate{}}, R"({"state":"upToDate"})"},
      {{UpdateStatus::Available{"0.2.0"}}, R"({"state":"available","version":"0.2.0"})"},
      {{UpdateStatus::Failed{"disk full"}}, R"({"state":"failed","message":"disk full"})"},
  };
  for (const auto& [status, want] : cases) {
    EXPECT_EQ(json::write_compact(to_json(status)), want);
  }
}

TEST(UpdateInstall, NothingPendingDoesNothingAtAll) {
  UpdateState state;
  int refreshes = 0, spawned = 0;
  std::ostringstream diag;
  install_pending(
      &state, [](const PendingUpdate&) -> std::expected<void, std::string> { return {}; },
      [&](std::function<void()> task) {
        ++spawned;
        task();
      },
      [&] { ++refreshes; }, diag);
  EXPECT_FALSE(state.status());
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(spawned, 0);
  // A null state is accepted too. The installer and the task runner are empty here, so the call
  // must return before using either.
  install_pending(
      nullptr, {}, {}, [&] { ++refreshes; }, diag);
  EXPECT_EQ(refreshes, 0);
}

TEST(UpdateInstall, AFailedInstallIsPrintedKeptAsFailedAndTheUpdateIsGone) {
  UpdateState state;
  state.set_pending({"0.2.0", "https://updates.example/0.2.0", "sig"});
  int refreshes = 0;
  std::ostringstream diag;
  // Keeps the task instead of running it, so the state can be examined while the installation is
  // still waiting.
  std::function<void()> queued;
  std::string installing_version;
  install_pending(
      &state,
      [&](const PendingUpdate& u) -> std::expected<void, std::string> {
        installing_version = u.version;
        return std::unexpected("signature mismatch");
      },
      [&](std::function<void()> task) { queued = std::move(task); }, [&] { ++refreshes; }, diag);
  ASSERT_TRUE(state.status());
  // Installing is set before the task runs, so the interface can show it during the work.
  EXPECT_TRUE(std::holds_alternative<UpdateStatus::Installing>(state.status()->value));
  ASSERT_TRUE(queued);
  queued();
  EXPECT_EQ(installing_version, "0.2.0");
  const auto status = state.status();
  ASSERT_TRUE(status && std::holds_alternative<UpdateStatus::Failed>(status->value));
  EXPECT_EQ(std::get<UpdateStatus::Failed>(status->value).message, "signature mismatch");
  EXPECT_EQ(diag.str(), "[swaylet] update failed: signature mismatch\n");
  // Two status changes, Installing and then Failed, and two refreshes.
  EXPECT_EQ(refreshes, 2);
  // The failed update isn't put back: another attempt needs set_pending again.
  EXPECT_FALSE(state.take_pending());
}

TEST(UpdateStatusSetter, PostsTheRefreshEvenWithoutState) {
  int refreshes = 0;
  // Unlike install_pending, which does nothing on a null state, the setter still calls the
  // refresh.
  set_status(nullptr, {UpdateStatus::Idle{}}, [&] { ++refreshes; });
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
