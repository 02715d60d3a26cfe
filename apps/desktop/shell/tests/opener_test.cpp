/*
 * Checks which addresses may be handed to the desktop for opening, and how notification text is
 * made fit for markup. The address table pairs each input with a verdict, and a refused one must
 * also come back inside the error message. The notification test compares complete output strings.
 */
#include "swaylet_shell/opener.hpp"

#include <gtest/gtest.h>

#include "swaylet_shell/notifications.hpp"

namespace swaylet_shell {
namespace {

struct UrlCase {
  std::string url;
  bool allowed;
};

class OpenableUrls : public testing::TestWithParam<UrlCase> {};

// The verdict and the error text are checked together, so a refusal with a vague message fails
// too.
TEST_P(OpenableUrls, OnlyWebAndMailAddresses) {
  auto checked = check_openable_url(GetParam().url);
  EXPECT_EQ(checked.has_value(), GetParam().allowed) << GetParam().url;
  if (!checked) {
    EXPECT_EQ(checked.error(),
              "only http, https and mailto addresses can be opened: " + GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenableUrls,
    testing::Values(UrlCase{"https://example.org/download?x=1#y", true},
                    UrlCase{"http://example.org", true}, UrlCase{"HTTPS://EXAMPLE.ORG/", true},
                    UrlCase{"mailto:someone@example.org?subject=Hi", true},
                    UrlCase{"file:///etc/passwd", false}, UrlCase{"swaylet://show", false},
                    UrlCase{"javascript:alert(1)", false}, UrlCase{"ftp://example.org/", false},
                    UrlCase{"https://", false}, UrlCase{"mailto:", false},
                    UrlCase{"/usr/bin/xterm", false}, UrlCase{"--help", false},
                    UrlCase{"https://example.org/ x", false},
                    UrlCase{"https://example.org/\nx", false}, UrlCase{"", false}));

TEST(Notifications, BodiesAreEscapedAsMarkup) {
  // The ampersand must not be escaped after the other characters: "<" would first become "&lt;"
  // and then "&amp;lt;".
  EXPECT_EQ(notification_body("Fish & <b>chips</b> \"now\""),
            "Fish &amp; &lt;b&gt;chips&lt;/b&gt; &quot;now&quot;");
  EXPECT_EQ(notification_body("plain"), "plain");
}

}  // namespace
}  // namespace swaylet_shell
