/*
 * Looks up embedded files by path and checks that their media type and bytes are unchanged,
 * including for binary data.
 */
#include "swaylet_core/embedded.hpp"

#include <gtest/gtest.h>

namespace swaylet_core_test_support {
std::span<const swaylet_core::EmbeddedFile> embedded_fixture();
}

namespace {

using swaylet_core::find_embedded;
using swaylet_core_test_support::embedded_fixture;

TEST(Embedded, FilesKeepTheirPathMediaTypeAndExactBytes) {
  const auto files = embedded_fixture();
  ASSERT_EQ(files.size(), 2u);

  const auto* text = find_embedded(files, "hello.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->media_type, "text/plain");
  EXPECT_EQ(text->text(), "hello, charm\n");

  // Binary content with a NUL inside and no terminator of its own.
  const auto* png = find_embedded(files, "dir/pixel.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->media_type, "image/png");
  // The length 10 is explicit because a view made from the literal alone would stop at the NUL,
  // after 8 bytes.
  EXPECT_EQ(png->text(), std::string_view("\x89PNG\r\n\x1a\n\x00\x01", 10));
}

TEST(Embedded, UnknownPathIsNotFound) {
  EXPECT_EQ(find_embedded(embedded_fixture(), "missing.txt"), nullptr);
  // A directory prefix of a stored path doesn't match.
  EXPECT_EQ(find_embedded(embedded_fixture(), "dir"), nullptr);
}

}  // namespace
