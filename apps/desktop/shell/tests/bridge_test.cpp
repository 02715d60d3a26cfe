/*
 * Tests the text that passes between a web page and the shell: calls read from JSON, replies and
 * event scripts written back, the addresses of the application's own pages, and the policy tag put
 * into them. Many results are compared as full strings, so spacing and escaping count.
 */
#include "swaylet_shell/bridge.hpp"

#include <gtest/gtest.h>

namespace swaylet_shell {
namespace {

namespace json = swaylet_core::json;

TEST(BridgeMessage, ReadsCommandAndArguments) {
  auto message = read_bridge_message(R"({"cmd":"select_charm","args":{"id":"lucky-star"}})");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->command, "select_charm");
  EXPECT_EQ(json::write_compact(message->args), R"({"id":"lucky-star"})");
  // Missing or null arguments read as an empty object.
  for (std::string_view text : {R"({"cmd":"x"})", R"({"cmd":"x","args":null})"}) {
    auto bare = read_bridge_message(text);
    ASSERT_TRUE(bare.has_value()) << text;
    EXPECT_EQ(json::write_compact(bare->args), "{}");
  }
}

TEST(BridgeMessage, RefusesMalformedCalls) {
  // Ranges from empty text to valid JSON of the wrong shape: no command, a number as the command,
  // arguments that are an array or a string.
  for (std::string_view text : {"", "null", "[]", R"({"args":{}})", R"({"cmd":5})",
                                R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})"}) {
    EXPECT_FALSE(read_bridge_message(text).has_value()) << text;
  }
}

TEST(BridgeReply, WrapsValueOrError) {
  // A call without a result still answers with an explicit null under ok.
  EXPECT_EQ(reply_json(Json()), R"({"ok":null})");
  EXPECT_EQ(reply_json(Json(json::Object{{"a", {}, Json(1)}})), R"({"ok":{"a":1}})");
  EXPECT_EQ(reply_json(std::unexpected(std::string("say \"no\"\n"))),
            R"({"error":"say \"no\"\n"})");
}

TEST(BridgeEvents, EventScriptQuotesTheNameAndSplicesThePayload) {
  // The leading test of window.__SWAYLET__ makes the script do nothing in a page that lacks the
  // object.
  EXPECT_EQ(event_script("charms-changed", Json()),
            R"(window.__SWAYLET__ && window.__SWAYLET__.emit("charms-changed", null);)");
  // The quote in the name is escaped, so the rest stays inside the string and alert does not run.
  // The payload's closing tag goes in unchanged.
  EXPECT_EQ(event_script("x\");alert(1);//", Json("</script>")),
            R"(window.__SWAYLET__ && window.__SWAYLET__.emit("x\");alert(1);//", "</script>");)");
}

// ours and asset are separate answers: an address can be ours while its path yields no file, as
// with /../secret.
struct UrlCase {
  std::string url;
  bool ours;
  std::optional<std::string> asset;
};

class AppUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(AppUrls, OurPagesAndTheirFiles) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(is_app_url(c.url), c.ours) << c.url;
  EXPECT_EQ(origin_of_page(c.url).local, c.ours) << c.url;
  EXPECT_EQ(asset_path_of(c.url), c.asset) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppUrls,
    testing::Values(UrlCase{"swaylet-app://localhost/index.html?page=main", true, "index.html"},
                    UrlCase{"swaylet-app://localhost/", true, "index.html"},
                    UrlCase{"swaylet-app://localhost", true, "index.html"},
                    UrlCase{"swaylet-app://localhost/assets/app.js#x", true, "assets/app.js"},
                    UrlCase{"swaylet-app://localhost/../secret", true, std::nullopt},
                    UrlCase{"swaylet-app://localhost/a/./b", true, std::nullopt},
                    UrlCase{"swaylet-app://localhost/a//b", true, std::nullopt},
                    UrlCase{"swaylet-app://localhost/%2e%2e/x", true, std::nullopt},
                    UrlCase{"swaylet-app://localhost.evil.test/index.html", false, std::nullopt},
                    UrlCase{"swaylet-app://other/index.html", false, std::nullopt},
                    UrlCase{"https://localhost/index.html", false, std::nullopt},
                    UrlCase{"swaylet://show", false, std::nullopt},
                    UrlCase{"about:blank", false, std::nullopt}, UrlCase{"", false, std::nullopt}));

TEST(AppUrls, PagesAreAddressedUnderOurOrigin) {
  EXPECT_EQ(app_url("index.html?page=appearance"),
            "swaylet-app://localhost/index.html?page=appearance");
  // A leading slash is not doubled.
  EXPECT_EQ(app_url("/index.html"), "swaylet-app://localhost/index.html");
}

TEST(PolicyMeta, GoesFirstIntoTheHeadWithItsQuotesEscaped) {
  std::string policy = "default-src 'self'; img-src data:";
  std::string meta =
      R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src data:">)";
  // The tag is found in capitals and with attributes, and the meta goes right behind it, ahead of
  // the script.
  EXPECT_EQ(with_policy_meta("<html><HEAD lang=en><script></script></head></html>", policy),
            "<html><HEAD lang=en>" + meta + "<script></script></head></html>");
  // header begins with the same letters as head but is passed over.
  EXPECT_EQ(with_policy_meta("<header></header><head></head>", policy),
            "<header></header><head>" + meta + "</head>");
  EXPECT_EQ(with_policy_meta("<p>no head</p>", policy), meta + "<p>no head</p>");
  // An unescaped double quote would end the content attribute early.
  EXPECT_NE(with_policy_meta("<head>", "a\"b<c>").find(R"(content="a&quot;b&lt;c&gt;")"),
            std::string::npos);
}

}  // namespace
}  // namespace swaylet_shell
