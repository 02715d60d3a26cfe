/*
 * Checks the path from SVG text to a premultiplied 0xAARRGGBB bitmap, the cost estimate that
 * refuses expensive documents, and the search for the point where a picture hangs from its cord.
 * Documents come from fixture files or are built in place, and drawn pixels are sorted into a few
 * coarse colours so that results do not hang on exact values. The cost tests grow small documents
 * through nested uses, first counting the cost itself and then checking which documents
 * rasterize_svg still draws.
 */
#include "swaylet_render/svg.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using swaylet_render::svg::Bitmap;
using swaylet_render::svg::rasterize_svg;
using swaylet_render::svg::SvgError;

const std::string kDataDir = SWAYLET_TEST_DATA_DIR "/svg";

// The fixture's text, with DATA_DIR standing for the fixture folder (for the file references that
// must not be followed).
std::string fixture(const std::string& name) {
  std::ifstream in(kDataDir + "/" + name);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // EXPECT is used because ASSERT would need a function returning void. A missing fixture is
  // therefore reported here by name, and the test goes on with an empty text.
  EXPECT_FALSE(text.empty()) << name;
  // Each search starts again from the beginning, so the loop ends only if the fixture folder's own
  // path does not contain DATA_DIR. The 8 below is the length of that word.
  for (std::size_t at = text.find("DATA_DIR"); at != std::string::npos;
       at = text.find("DATA_DIR")) {
    text.replace(at, 8, kDataDir);
  }
  return text;
}

enum class Colour { Transparent, Red, Green, Blue, Other };

// The bounds of 16 and 240 allow for small rounding differences. Colours are premultiplied, so
// half-transparent red, 0x80800000, has a red of only 128 and counts as Other, not Red. Alpha is
// tested first, so a nearly invisible pixel is Transparent whatever its colour bits say.
Colour coarse(std::uint32_t pixel) {
  const std::uint32_t a = pixel >> 24;
  const std::uint32_t r = (pixel >> 16) & 0xFF;
  const std::uint32_t g = (pixel >> 8) & 0xFF;
  const std::uint32_t b = pixel & 0xFF;
  if (a < 16) {
    return Colour::Transparent;
  }
  if (a > 240 && r > 240 && g < 16 && b < 16) {
    return Colour::Red;
  }
  if (a > 240 && g > 240 && r < 16 && b < 16) {
    return Colour::Green;
  }
  if (a > 240 && b > 240 && r < 16 && g < 16) {
    return Colour::Blue;
  }
  return Colour::Other;
}

// Pixels are stored row by row; x and y must lie inside the bitmap, as nothing is checked here.
Colour at(const Bitmap& bitmap, std::uint32_t x, std::uint32_t y) {
  return coarse(bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x]);
}

// True for a bitmap without pixels, so it says something only together with a check that the
// bitmap has a size.
bool everywhere(const Bitmap& bitmap, Colour colour) {
  for (std::uint32_t pixel : bitmap.pixels) {
    if (coarse(pixel) != colour) {
      return false;
    }
  }
  return true;
}

TEST(RasterizeSvg, SizeFollowsTheLongestSide) {
  struct Case {
    const char* file;
    std::uint32_t longest;
    std::uint32_t width;
    std::uint32_t height;
    Colour colour;
  };
  // The longest side gets the requested length and the other follows the ratio: 200 x 100 at 64
  // becomes 64 x 32. With only a viewBox the same rule applies, and there the height is the longer
  // side.
  const Case cases[] = {
      {"size-200x100.svg", 64, 64, 32, Colour::Red},
      {"size-200x100.svg", 2048, 2048, 1024, Colour::Red},
      // The short side never drops to 0: the picture covers half of that one pixel.
      {"size-200x100.svg", 1, 1, 1, Colour::Other},
      {"viewbox-only.svg", 20, 10, 20, Colour::Blue},
      {"no-size.svg", 10, 10, 10, Colour::Blue},  // neither size nor viewBox: 100 x 100
  };
  for (const Case& c : cases) {
    const auto bitmap = rasterize_svg(fixture(c.file), c.longest);
    ASSERT_TRUE(bitmap.has_value()) << c.file << ": " << bitmap.error().text();
    EXPECT_EQ(bitmap->width, c.width) << c.file;
    EXPECT_EQ(bitmap->height, c.height) << c.file;
    EXPECT_TRUE(bitmap->is_consistent());
    EXPECT_TRUE(everywhere(*bitmap, c.colour)) << c.file;
  }
}

TEST(RasterizeSvg, BadTargetsFailBeforeParsing) {
  // The accepted range is 1 to 2048. The text is no SVG either, and by itself would give the
  // parser's message, so getting bad_size shows that the target is checked first.
  for (std::uint32_t n : {0U, 2049U}) {
    const auto bitmap = rasterize_svg("not even xml", n);
    ASSERT_FALSE(bitmap.has_value());
    EXPECT_EQ(bitmap.error(), SvgError::bad_size());
    EXPECT_EQ(bitmap.error().text(), "invalid SVG or target size");
  }
}

TEST(RasterizeSvg, TextThatIsNotSvgGivesTheParsersMessage) {
  for (const char* text : {"not even xml", "", "<svg xmlns=\"http://www.w3.org/2000/svg\""}) {
    const auto bitmap = rasterize_svg(text, 64);
    ASSERT_FALSE(bitmap.has_value()) << text;
    EXPECT_EQ(bitmap.error().kind, SvgError::Kind::Invalid);
    EXPECT_THAT(bitmap.error().text(), ::testing::StartsWith("invalid SVG: "));
    EXPECT_GT(bitmap.error().text().size(), std::string("invalid SVG: ").size());
  }
  // A width of 0 is well-formed SVG that leaves nothing to scale, so it gets the same error as a
  // bad target and not a parser message.
  const auto degenerate =
      rasterize_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)", 64);
  ASSERT_FALSE(degenerate.has_value());
  EXPECT_EQ(degenerate.error(), SvgError::bad_size());
}

// Red marks the content that must stay out. Such content is left out without failing the document:
// each fixture still has to give a bitmap of the requested width, just without a single red pixel.
// The text fixture has to come out entirely empty.
TEST(RasterizeSvg, DrawsNoTextNoRasterPicturesAndNothingFromOutside) {
  // The last three point `use`, a fill and a style sheet at another document (a data: URL that
  // would otherwise be drawn unfiltered).
  for (const char* file :
       {"text.svg", "png-image.svg", "file-image.svg", "fe-image.svg", "nested-svg-with-png.svg",
        "xinclude.svg", "use-outside.svg", "paint-outside.svg", "style-outside.svg",
        // the same references behind CSS escapes, in a style sheet and in a style attribute
        "style-escaped-url.svg", "attribute-escaped-url.svg", "style-escaped-import.svg"}) {
    const auto bitmap = rasterize_svg(fixture(file), 50);
    ASSERT_TRUE(bitmap.has_value()) << file << ": " << bitmap.error().text();
    EXPECT_EQ(bitmap->width, 50U) << file;
    for (std::uint32_t pixel : bitmap->pixels) {
      ASSERT_NE(coarse(pixel), Colour::Red) << file;
    }
    if (std::string(file) == "text.svg") {
      EXPECT_TRUE(everywhere(*bitmap, Colour::Transparent));
    }
  }
}

TEST(RasterizeSvg, DrawsNestedSvgPictures) {
  for (const char* file : {"nested-svg.svg", "nested-svg-percent.svg"}) {
    const auto bitmap = rasterize_svg(fixture(file), 40);
    ASSERT_TRUE(bitmap.has_value()) << file << ": " << bitmap.error().text();
    EXPECT_TRUE(everywhere(*bitmap, Colour::Green)) << file;
  }
}

TEST(RasterizeSvg, SystemLanguageIsEnglishWhateverTheLocale) {
  const auto bitmap = rasterize_svg(fixture("language.svg"), 100);
  ASSERT_TRUE(bitmap.has_value()) << bitmap.error().text();
  EXPECT_EQ(at(*bitmap, 50, 25), Colour::Red);          // "EN-gb" wins the switch
  EXPECT_EQ(at(*bitmap, 50, 75), Colour::Transparent);  // "de" alone is not drawn
}

TEST(RasterizeSvg, InternalEntitiesExpandAndOutsideOnesAreNeverRead) {
  const auto internal = rasterize_svg(fixture("internal-entity.svg"), 20);
  ASSERT_TRUE(internal.has_value()) << internal.error().text();
  EXPECT_TRUE(everywhere(*internal, Colour::Red));

  // Both outcomes are accepted: the parser may refuse the document, or it may draw it with the
  // outside entity left empty. What must not happen is that something from outside shows up as a
  // visible pixel.
  for (const char* file :
       {"external-entity.svg", "external-parameter-entity.svg", "external-dtd.svg"}) {
    const auto bitmap = rasterize_svg(fixture(file), 20);
    if (bitmap.has_value()) {
      EXPECT_TRUE(everywhere(*bitmap, Colour::Transparent)) << file;
    } else {
      EXPECT_EQ(bitmap.error().kind, SvgError::Kind::Invalid) << file;
    }
  }
}

TEST(RasterizeSvg, EntityExpansionBombIsRefused) {
  const auto bitmap = rasterize_svg(fixture("entity-bomb.svg"), 20);
  // The document has to fail while it is parsed; a bitmap of any kind, even an empty one, would
  // mean that the expansion was let through.
  ASSERT_FALSE(bitmap.has_value());
  EXPECT_EQ(bitmap.error().kind, SvgError::Kind::Invalid);
}

TEST(RasterizeSvg, TurbulenceOctavesAreCappedSoAHugeCountStillDraws) {
  // The 216 bytes that would draw for ever with a billion octaves.
  const auto bitmap = rasterize_svg(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><filter id="t">)svg"
      R"svg(<feTurbulence baseFrequency="0.05" numOctaves="1000000000"/></filter>)svg"
      R"svg(<rect width="100" height="100" filter="url(#t)"/></svg>)svg",
      100);
  ASSERT_TRUE(bitmap.has_value()) << bitmap.error().text();
  EXPECT_FALSE(everywhere(*bitmap, Colour::Transparent)) << "the noise is drawn";
}

TEST(RasterizeSvg, FiltersBeyondTheDrawingBudgetAreRefused) {
  // Builds a document with a single filter made of the given primitive and as many full-size
  // rectangles using it as asked for, so the cost of one use and the number of uses can be varied
  // separately.
  const auto filtered = [](const std::string& primitive, int uses) {
    std::string svg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><filter id="f">)svg" +
        primitive + "</filter>";
    for (int i = 0; i < uses; ++i) {
      svg += R"svg(<rect width="100" height="100" fill="red" filter="url(#f)"/>)svg";
    }
    return svg + "</svg>";
  };
  struct Case {
    std::string svg;
    std::uint32_t size;
    bool drawn;
  };
  // The budget weighs the primitive, the number of uses and the picture's size together. A 3 x 3
  // convolution passes where order 300 does not; eight octaves at 512 pass once but not 200 times;
  // a small blur passes even 200 times at 100.
  const std::vector<Case> cases{
      {filtered(R"svg(<feConvolveMatrix order="3" kernelMatrix="0 0 0 0 1 0 0 0 0"/>)svg", 1), 100,
       true},
      {filtered(R"svg(<feConvolveMatrix order="300"/>)svg", 1), 100, false},
      {filtered(R"svg(<feMorphology radius="1000000"/>)svg", 1), 100, false},
      {filtered(R"svg(<feTurbulence numOctaves="8"/>)svg", 1), 512, true},
      {filtered(R"svg(<feTurbulence numOctaves="8"/>)svg", 200), 512, false},
      {filtered(R"svg(<feGaussianBlur stdDeviation="2"/>)svg", 200), 100, true},
  };
  for (const Case& c : cases) {
    const auto bitmap = rasterize_svg(c.svg, c.size);
    // The opening shared by all the documents is 80 characters long, so this cut shows its tail
    // and then the primitive under test.
    EXPECT_EQ(bitmap.has_value(), c.drawn) << c.svg.substr(70, 60);
    if (!bitmap) {
      EXPECT_EQ(bitmap.error().text(), "invalid SVG: filters too costly to draw");
    }
  }
}

// A document drawing `shape` through `levels` nested groups of `fan_out` uses each.
std::string fanned_out(const std::string& shape, int levels, int fan_out) {
  // Group l0 holds the shape and each further group uses the one below it fan_out times, so the
  // text grows with levels * fan_out while the shape is drawn fan_out to the power of levels
  // times. The groups sit inside defs, so they are drawn only through the last use. The filter f
  // is there for shapes that refer to it and costs nothing otherwise.
  std::string svg =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")svg"
      R"svg( width="100" height="100"><defs><filter id="f"><feGaussianBlur stdDeviation="2"/>)svg"
      R"svg(</filter><g id="l0">)svg" +
      shape + "</g>";
  for (int level = 1; level <= levels; ++level) {
    svg += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < fan_out; ++i) {
      svg += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    }
    svg += "</g>";
  }
  return svg + "</defs><use xlink:href=\"#l" + std::to_string(levels) + "\"/></svg>";
}

TEST(DrawingCost, CountsWhatIsDrawnAsOftenAsItIsDrawn) {
  const std::string plain = R"svg(<rect width="10" height="10"/>)svg";
  const std::string filtered = R"svg(<rect width="10" height="10" filter="url(#f)"/>)svg";
  const std::string styled = R"svg(<rect width="10" height="10" style="filter:url(#f)"/>)svg";
  struct Case {
    std::string name;
    std::string svg;
    // Every element each time it is drawn, the document's svg, defs and use among them.
    double elements;
    double filter_weight;
  };
  // One shape counts 5: svg, defs, the last use, group l0 and the shape. With ten uses, l0 counts
  // 2, so l1 counts 1 + 10 * (1 + 2) = 31, and the svg, defs and last use bring it to 34. One more
  // level gives 1 + 10 * (1 + 31) = 321, so 324. In the pattern case svg, defs and two rectangles
  // make 4, and each fill adds the pattern with its three shapes: 4 + 2 * 4 = 12.
  const std::vector<Case> cases{
      {"one shape", fanned_out(plain, 0, 1), 5, 0},
      {"ten uses", fanned_out(plain, 1, 10), 34, 0},
      {"uses of uses multiply", fanned_out(plain, 3, 10), 3224, 0},
      {"a filtered shape drawn once", fanned_out(filtered, 0, 1), 5, 1},
      {"filters under uses", fanned_out(filtered, 2, 10), 324, 100},
      {"filters set by style under uses", fanned_out(styled, 2, 10), 324, 100},
      {"ten thousand filtered drawings", fanned_out(filtered, 4, 10), 32224, 10000},
      // A pattern is drawn again by each shape it fills.
      {"paint servers",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg"><defs><pattern id="p">)svg"
       R"svg(<rect/><rect/><rect/></pattern></defs><rect fill="url(#p)"/>)svg"
       R"svg(<rect style="fill: url('#p')"/></svg>)svg",
       12, 0},
      // A use of itself draws nothing more.
      {"a cycle",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg"><g id="a"><use href="#a"/></g></svg>)svg", 3,
       0},
      // A CSS filter function costs a few primitives.
      {"filter functions",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg"><rect filter="blur(2) drop-shadow(1 1 2)"/>)svg"
       R"svg(</svg>)svg",
       2, 10},
  };
  for (const Case& c : cases) {
    const auto cost = swaylet_render::svg::drawing_cost(c.svg);
    ASSERT_TRUE(cost.has_value()) << c.name << ": " << cost.error().text();
    EXPECT_EQ(cost->elements, c.elements) << c.name;
    EXPECT_EQ(cost->filter_weight, c.filter_weight) << c.name;
  }
}

TEST(DrawingCost, NestedPicturesCountWhereTheyAreDrawn) {
  // A nested picture drawing a filtered shape, drawn 100 times by uses.
  const std::string inner =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><filter id="g">)svg"
      R"svg(<feGaussianBlur stdDeviation="1"/></filter><rect width="9" height="9" filter="url(#g)"/>)svg"
      R"svg(</svg>)svg";
  std::string encoded;
  for (const char c : inner) {
    // Inside the attribute a quote would end the value and a < is not allowed, while a # would
    // start the URL's fragment and cut the picture off. A percent sign would need the same
    // treatment, but the inner document has none.
    encoded += c == '<'   ? "%3C"
               : c == '>' ? "%3E"
               : c == '"' ? "%22"
               : c == '#' ? "%23"
                          : std::string(1, c);
  }
  const std::string image =
      R"svg(<image width="10" height="10" xlink:href="data:image/svg+xml,)svg" + encoded + "\"/>";
  const auto cost = swaylet_render::svg::drawing_cost(fanned_out(image, 2, 10));
  ASSERT_TRUE(cost.has_value()) << cost.error().text();
  // Two levels of ten uses draw the image 100 times, and each time its one filtered shape counts
  // 1.
  EXPECT_EQ(cost->filter_weight, 100);
}

TEST(RasterizeSvg, APictureDrawingOneFilteredShapeTenThousandTimesIsRefusedAtOnce) {
  // About 1 KB: ten levels of ten uses, four deep.
  const std::string heavy =
      fanned_out(R"svg(<circle cx="50" cy="50" r="30" fill="red" filter="url(#f)"/>)svg", 4, 10);
  ASSERT_LT(heavy.size(), 1500u);
  // Even a picture one pixel wide is refused, so a small target does not make up for ten thousand
  // drawings.
  for (const std::uint32_t side : {1u, 62u, 2048u}) {
    const auto bitmap = rasterize_svg(heavy, side);
    ASSERT_FALSE(bitmap.has_value()) << side;
    EXPECT_EQ(bitmap.error().kind, SvgError::Kind::Invalid);
  }
  struct Case {
    std::string name;
    std::string svg;
    std::uint32_t side;
    std::string refusal;  // empty: drawn
  };
  const std::string circle = R"svg(<circle cx="50" cy="50" r="30" fill="red"/>)svg";
  const std::string blurred =
      R"svg(<circle cx="50" cy="50" r="30" fill="red" filter="url(#f)"/>)svg";
  // The hundred filtered drawings pass at 64 and fail at 512, where the picture has 64 times as
  // many pixels. The unfiltered shapes meet a separate limit on the element count, which does not
  // trip at 324 elements but does at 32224.
  const std::vector<Case> cases{
      {"a hundred shapes through uses", fanned_out(circle, 2, 10), 64, ""},
      {"ten thousand shapes through uses", fanned_out(circle, 4, 10), 64,
       "invalid SVG: too many elements to draw"},
      {"ten filtered shapes through uses", fanned_out(blurred, 1, 10), 64, ""},
      {"a thousand filtered shapes through uses", fanned_out(blurred, 3, 10), 64,
       "invalid SVG: filters too costly to draw"},
      // The same hundred filtered drawings cost more on a larger picture.
      {"a hundred filtered shapes, small", fanned_out(blurred, 2, 10), 64, ""},
      {"a hundred filtered shapes, large", fanned_out(blurred, 2, 10), 512,
       "invalid SVG: filters too costly to draw"},
  };
  for (const Case& c : cases) {
    const auto bitmap = rasterize_svg(c.svg, c.side);
    if (c.refusal.empty()) {
      ASSERT_TRUE(bitmap.has_value()) << c.name << ": " << bitmap.error().text();
      // The circle's radius of 30 is far larger than the blur's deviation of 2, so the middle
      // stays plain red with or without the filter.
      EXPECT_EQ(at(*bitmap, bitmap->width / 2, bitmap->height / 2), Colour::Red) << c.name;
    } else {
      ASSERT_FALSE(bitmap.has_value()) << c.name;
      EXPECT_EQ(bitmap.error().text(), c.refusal) << c.name;
    }
  }
}

TEST(RasterizeSvg, StyleSheetInstructionsAreIgnored) {
  // The instruction neither fails the document nor changes its colour.
  const auto bitmap = rasterize_svg(fixture("stylesheet-pi.svg"), 20);
  ASSERT_TRUE(bitmap.has_value()) << bitmap.error().text();
  EXPECT_TRUE(everywhere(*bitmap, Colour::Blue));
}

Bitmap blank(std::uint32_t w, std::uint32_t h) {
  // Without a fill value the pixels start at 0, which is fully transparent.
  return Bitmap{std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h), w, h};
}

// The ranges exclude x1 and y1, so columns 30 to 70 have their middle at exactly 50. The default
// pixel has alpha 0x60 = 96, the lowest that still counts as solid.
void solid_block(Bitmap& bitmap, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                 std::uint32_t y1, std::uint32_t pixel = 0x60000000) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      bitmap.pixels[y * bitmap.width + x] = pixel;
    }
  }
}

TEST(AttachPoint, Cases) {
  using Point = std::pair<float, float>;
  Bitmap centred = blank(100, 100);
  solid_block(centred, 30, 70, 10, 91);
  Bitmap outside_band = blank(100, 100);
  solid_block(outside_band, 0, 20, 0, 100, 0xFFFFFFFF);
  Bitmap faint = blank(100, 100);
  solid_block(faint, 30, 70, 10, 91, 0x5FFFFFFF);  // alpha 95: not solid
  Bitmap tie = blank(100, 100);
  solid_block(tie, 30, 40, 20, 30);  // middle 35, 15 from the centre
  solid_block(tie, 60, 70, 20, 30);  // middle 65, also 15 away
  Bitmap nearer = blank(100, 100);
  solid_block(nearer, 22, 30, 5, 6);  // middle 26
  solid_block(nearer, 45, 60, 5, 6);  // middle 52.5: nearest the centre
  Bitmap too_low = blank(100, 100);
  solid_block(too_low, 30, 70, 40, 100);  // starts below the top two fifths
  Bitmap one_row = blank(10, 1);
  solid_block(one_row, 3, 5, 0, 1);

  // For a picture 100 high the point lies 1.5 below the first solid row: row 10 gives 11.5. On the
  // picture one row high the drop is raised to a whole pixel, giving 1. Across, it is the middle
  // of the chosen run. When no run qualifies, or the size and pixel count do not fit together, the
  // result is half the width at the top edge: 9 wide gives (4.5, 0).
  const struct {
    const char* name;
    // Some cases bind this reference to a temporary. Brace initialisation of a plain struct keeps
    // such a temporary alive as long as the array; giving the struct a constructor would end that
    // and leave the reference dangling.
    const Bitmap& bitmap;
    Point expected;
  } cases[] = {
      {"transparent", blank(100, 100), {50.0F, 0.0F}},
      {"centred block", centred, {50.0F, 11.5F}},
      {"outside the band", outside_band, {50.0F, 0.0F}},
      {"alpha below 96", faint, {50.0F, 0.0F}},
      {"tie keeps the left run", tie, {35.0F, 21.5F}},
      {"nearest run wins", nearer, {52.5F, 6.5F}},
      {"below the searched rows", too_low, {50.0F, 0.0F}},
      {"one row, at least one pixel down", one_row, {4.0F, 1.0F}},
      {"no width", Bitmap{{}, 0, 5}, {0.0F, 0.0F}},
      {"no height", Bitmap{{}, 8, 0}, {4.0F, 0.0F}},
      {"too few pixels", Bitmap{{0xFFFFFFFF}, 9, 9}, {4.5F, 0.0F}},
  };
  for (const auto& c : cases) {
    const Point point = c.bitmap.attach_point();
    EXPECT_FLOAT_EQ(point.first, c.expected.first) << c.name;
    EXPECT_FLOAT_EQ(point.second, c.expected.second) << c.name;
  }
}

}  // namespace
