/*
 * Checks the embedded web interface by looking files up by path: those the page needs must be
 * present, not empty and of the right media type, and index.html must refer to its script and
 * style sheet where they are served.
 */
#include "swaylet_web/assets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using swaylet_core::find_embedded;

TEST(WebAssets, ServesThePageItsScriptStyleSheetAndIcon) {
  struct Expected {
    std::string_view path;
    std::string_view media_type;
  };
  for (const Expected& file :
       {Expected{"index.html", "text/html"}, Expected{"assets/index.js", "text/javascript"},
        Expected{"assets/index.css", "text/css"}, Expected{"icon.svg", "image/svg+xml"}}) {
    const auto* found = find_embedded(swaylet_web::assets(), file.path);
    // Ends the test here on a missing file, since the checks below dereference the pointer.
    ASSERT_NE(found, nullptr) << file.path;
    EXPECT_EQ(found->media_type, file.media_type) << file.path;
    EXPECT_FALSE(found->bytes.empty()) << file.path;
  }
}

TEST(WebAssets, PageLoadsTheBundleFromTheAssetsFolderIntoRoot) {
  const auto* page = find_embedded(swaylet_web::assets(), "index.html");
  ASSERT_NE(page, nullptr);
  const std::string text(page->text());
  EXPECT_NE(text.find(R"(<html lang="en">)"), std::string::npos);
  EXPECT_NE(text.find("<title>Swaylet</title>"), std::string::npos);
  // The page's URL starts with a slash, while the embedded path "assets/index.js" has none.
  EXPECT_NE(text.find(R"(<script type="module" src="/assets/index.js">)"), std::string::npos);
  EXPECT_NE(text.find(R"(href="/assets/index.css")"), std::string::npos);
  EXPECT_NE(text.find(R"(<div id="root"></div>)"), std::string::npos);
}

}  // namespace
