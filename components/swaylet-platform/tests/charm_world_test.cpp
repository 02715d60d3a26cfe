/*
 * Checks what build_world makes of a parsed charm manifest and two scale factors: the measures it
 * reports, the config of the world it builds, and the error it gives for a scale that is not
 * positive. The manifests go through CharmManifest::from_json, so the parser is exercised along
 * with the builder. Radius and rope length are compared both in the measures and in the world's
 * config, because the two have to agree.
 */
#include "swaylet_platform/charm_world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace swaylet_platform {
namespace {

using swaylet_core::manifest::CharmManifest;

// `extra` is raw JSON for further members, without a leading comma or outer braces. The closing
// brace is added last, so `extra` lands in the top-level object.
CharmManifest manifest(float size, const std::string& extra = "") {
  std::string text = R"({"schemaVersion": 1, "id": "star", "name": "Star", "description": "A star.",
    "origin": "Hand drawn", "artwork": {"kind": "svg", "path": "star.svg"}, "size": )" +
                     std::to_string(size);
  // JSON allows no trailing comma, so the separator is written only when a member follows.
  if (!extra.empty()) {
    text += ", " + extra;
  }
  auto m = CharmManifest::from_json(text + "}");
  EXPECT_TRUE(m.has_value()) << (m ? "" : m.error().message());
  return std::move(*m);
}

struct ScaleCase {
  float size_scale;
  float cord_scale;
  float radius;
  float rope_length;
  float drawn_size;
};

class BuildWorldScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(BuildWorldScales, ScalesRadiusBySizeAndCordBySquareRootTimesCordScale) {
  const ScaleCase& c = GetParam();
  auto built = build_world(manifest(64.0f), c.size_scale, c.cord_scale, {300.0f, 0.0f}, 1);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_FLOAT_EQ(built->measures.charm_radius, c.radius);
  EXPECT_FLOAT_EQ(built->world.config().charm.radius, c.radius);
  EXPECT_FLOAT_EQ(built->world.config().charm.attachment_offset, c.radius);
  EXPECT_FLOAT_EQ(built->measures.rope_length, c.rope_length);
  EXPECT_FLOAT_EQ(built->world.config().rope.length, c.rope_length);
  EXPECT_FLOAT_EQ(built->measures.charm_size, c.drawn_size);
  EXPECT_FLOAT_EQ(built->measures.rope_thickness, 1.5f) << "thickness is not scaled";
  EXPECT_EQ(built->world.config().rope.segments, 14u);
  EXPECT_EQ(built->world.anchor(), (Vec2{300.0f, 0.0f}));
}

// In the second row 64 * 2.25 gives a drawn size of 144 and a radius of half that, 72. The cord
// grows with sqrt(2.25) = 1.5, so its length is 120 * 1.5 * 0.5 = 90.
INSTANTIATE_TEST_SUITE_P(Scales, BuildWorldScales,
                         testing::Values(ScaleCase{1.0f, 1.0f, 32.0f, 120.0f, 64.0f},
                                         ScaleCase{2.25f, 0.5f, 72.0f, 90.0f, 144.0f}));

TEST(BuildWorld, RopeColourAndThicknessComeFromTheManifest) {
  auto plain = build_world(manifest(44.0f), 1.0f, 1.0f, {}, 1);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->measures.cord_color, (std::array<std::uint8_t, 3>{140, 106, 63}));
  auto coloured = build_world(manifest(44.0f, R"("rope": {"color": "#10a0Ff", "thickness": 3})"),
                              2.0f, 1.0f, {}, 1);
  ASSERT_TRUE(coloured.has_value());
  EXPECT_EQ(coloured->measures.cord_color, (std::array<std::uint8_t, 3>{0x10, 0xa0, 0xff}));
  EXPECT_FLOAT_EQ(coloured->measures.rope_thickness, 3.0f);
}

// A size scale of zero would spoil the radius too. Expecting "rope.length" fixes which error is
// reported first.
TEST(BuildWorld, ZeroScaleFailsOnTheRopeLengthFirst) {
  for (const auto& [size_scale, cord_scale] :
       {std::pair{0.0f, 1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 0.0f}}) {
    auto built = build_world(manifest(44.0f), size_scale, cord_scale, {}, 1);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().field, "rope.length");
    EXPECT_EQ(built.error().reason, "must be > 0");
  }
}

}  // namespace
}  // namespace swaylet_platform
