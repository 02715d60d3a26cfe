/*
 * Pins down what generated_context gives the application: its names, version, plugin settings and
 * grants table. It also checks the star icon and the version parser. Many of these tests compare
 * with literal values, so a change to the built-in configuration has to be made here too.
 */
#include "swaylet_shell/app_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "swaylet_core/json.hpp"

namespace swaylet_shell {
namespace {

AppContext context() {
  auto built = generated_context({});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns one.
  EXPECT_TRUE(built.has_value());
  return std::move(*built);
}

TEST(AppContext, IdentityAndPolicy) {
  AppContext ctx = context();
  EXPECT_EQ(ctx.config.product_name, "Swaylet");
  EXPECT_EQ(ctx.config.identifier, "com.quillmarsh.swaylet");
  EXPECT_EQ(ctx.config.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "media-src 'self' data:");
  EXPECT_EQ(ctx.config.built_web_interface, "../dist");
  EXPECT_EQ(
      ctx.config.bundle_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  // The two ends alone are fixed, so the host and port between them may vary.
  EXPECT_TRUE(ctx.config.development_url.starts_with("http://"));
  EXPECT_TRUE(ctx.config.development_url.ends_with("/"));
}

TEST(AppContext, VersionTextAndPackageVersionAgree) {
  AppContext ctx = context();
  // The version stands here twice, as text and as numbers, and is then compared through to_string,
  // so a raised version changes both literals.
  EXPECT_EQ(ctx.config.version, "0.1.11");
  EXPECT_EQ(ctx.package.version, (SemanticVersion{0, 1, 11, "", ""}));
  EXPECT_EQ(ctx.package.version.to_string(), ctx.config.version);
  EXPECT_EQ(ctx.package.name, "Swaylet");
  EXPECT_EQ(ctx.package.package_name, "swaylet-desktop");
  EXPECT_TRUE(ctx.package.authors.empty());
  EXPECT_FALSE(ctx.package.description.empty());
}

TEST(AppContext, PluginSettingsHoldTheLinkSchemeAndNoUpdateFeed) {
  AppContext ctx = context();
  ASSERT_EQ(ctx.config.plugin_settings.size(), 2u);
  // Compared as text: key order and spacing count as well as the values.
  EXPECT_EQ(ctx.config.plugin_settings.at("deep-link"), R"({"desktop":{"schemes":["swaylet"]}})");
  EXPECT_EQ(ctx.config.plugin_settings.at("updater"),
            R"({"endpoints":[],"pubkey":"","windows":{"installMode":"passive"}})");
}

TEST(AppContext, PluginSettingsAreJsonObjectsWithSortedKeys) {
  namespace json = swaylet_core::json;
  AppContext ctx = context();
  for (const auto& [plugin, text] : ctx.config.plugin_settings) {
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed.has_value()) << plugin;
    // A std::function, so that the lambda can call itself through the captured reference. It goes
    // into arrays as well as objects, which brings nested keys under the check.
    std::function<void(const json::Value&)> sorted = [&](const json::Value& value) {
      if (value.is_array()) {
        for (const json::Value& element : value.as_array())
          sorted(element);
      }
      if (!value.is_object())
        return;
      const json::Object& members = value.as_object();
      for (std::size_t i = 1; i < members.size(); ++i) {
        // Strictly less, so a repeated key fails as well.
        EXPECT_LT(members[i - 1].key, members[i].key) << plugin;
      }
      for (const json::Member& member : members)
        sorted(member.value);
    };
    sorted(*parsed);
  }
  auto updater = json::parse(ctx.config.plugin_settings.at("updater"));
  ASSERT_TRUE(updater.has_value());
  EXPECT_EQ(updater->as_object().size(), 3u);
  EXPECT_TRUE(updater->find("endpoints")->as_array().empty());
  auto schemes = json::parse(ctx.config.plugin_settings.at("deep-link"));
  ASSERT_TRUE(schemes.has_value());
  const json::Value* list = schemes->find("desktop")->find("schemes");
  // Must hold before the [0] below is read.
  ASSERT_EQ(list->as_array().size(), 1u);
  EXPECT_EQ(list->as_array()[0].as_string(), "swaylet");
}

TEST(AppContext, CarriesTheGrantsTable) {
  AppContext ctx = context();
  // An exact count: adding or removing a grant has to be matched here.
  EXPECT_EQ(ctx.authority.allowed().size(), 111u);
  EXPECT_TRUE(ctx.authority.denied().empty());
  EXPECT_FALSE(ctx.authority.app_commands_in_table());
}

TEST(StarIcon, IsAnUprightGoldenStarOnTransparency) {
  WindowIcon icon = star_icon();
  // 32 by 32 pixels of four bytes. ASSERT, since the lambdas below index with no check of their
  // own.
  ASSERT_EQ(icon.size(), 4096u);
  // Rows follow one another and alpha is the fourth byte: pixel (16, 16) is number 528, so its
  // alpha is at 528 * 4 + 3 = 2115.
  auto alpha = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  auto px = [&](int x, int y, int c) { return icon[(y * 32 + x) * 4 + c]; };
  // Corners and the notch between the two lower points are empty.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {16, 26}, {16, 0}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  // The middle, the upper point and the two lower points are filled gold.
  for (auto [x, y] : {std::pair{16, 16}, {15, 6}, {16, 6}, {9, 25}, {22, 25}, {4, 12}, {27, 12}}) {
    EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    EXPECT_EQ(px(x, y, 0), 255);
    EXPECT_GT(px(x, y, 1), 150);
    EXPECT_LT(px(x, y, 2), 80);
  }
  // Left and right halves mirror each other.
  for (int y = 0; y < 32; ++y) {
    // Column x is held against 31 - x, so 0 pairs with 31 and 15 with 16. Alpha may differ by up
    // to 16.
    for (int x = 0; x < 16; ++x)
      EXPECT_LE(std::abs(alpha(x, y) - alpha(31 - x, y)), 16);
  }
}

TEST(SemanticVersion, ParsesOnlyTheDottedForm) {
  EXPECT_EQ(parse_semantic_version("1.2.3-beta.1+build.5"),
            (SemanticVersion{1, 2, 3, "beta.1", "build.5"}));
  // Covers too few and too many parts, a leading zero, letters, an empty part and a dash with
  // nothing after it.
  for (std::string_view bad :
       {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1..3", "v1.2.3"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace swaylet_shell
