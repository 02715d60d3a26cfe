// The application's identity and the settings its shell is built with.
#include "swaylet_shell/app_context.hpp"

#include <fmt/format.h>

#include <cmath>

#include "swaylet_shell/permission_table.hpp"

namespace swaylet_shell {
namespace {

// Holds the shell's fixed settings, reads version texts, draws the window icon and joins the
// results into one AppContext. generated_context drives it: it takes the settings, parses their
// version text, and only then moves the caller's web assets in beside the icon, the package
// details and the authority from the permission table. A version that does not parse ends the work
// with an error text instead of a context. The functions share no changing state, so each call
// builds its result afresh.
constexpr std::string_view kVersion = "0.1.11";

ShellConfig shell_config() {
  ShellConfig config;
  config.product_name = "Swaylet";
  config.version = std::string(kVersion);
  config.identifier = "com.quillmarsh.swaylet";
  // The adjacent literals join into one policy, so the space after "media-src" has to stay. There
  // is no script-src, so scripts fall under default-src 'self'; only styles may be inline.
  config.content_security_policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; media-src "
      "'self' data:";
  config.development_url = "http://localhost:5173/";
  config.built_web_interface = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  // Filled by position in the order of the fields: minimum system, image 660 by 400, icon at (180,
  // 170), link at (480, 170). Reordering the integer fields of MacBundleDefaults would shift these
  // values without a compile error.
  config.mac_bundle = {"10.13", 660, 400, 180, 170, 480, 170};
  config.plugin_settings = {
      {"deep-link", R"({"desktop":{"schemes":["swaylet"]}})"},
      {"updater", R"({"endpoints":[],"pubkey":"","windows":{"installMode":"passive"}})"},
  };
  return config;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the loop below
  // cannot overflow. "0" passes, "01" does not.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty())
    return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    // Without a further dot the count is huge and substr cuts it at the end of the text. For "a."
    // the second part starts at the end, comes out empty and is refused.
    std::string_view part = text.substr(start, dot - start);
    if (part.empty())
      return false;
    for (char c : part) {
      bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok)
        return false;
    }
    if (dot == std::string_view::npos)
      return true;
    start = dot + 1;
  }
}

// Signed area test: which side of the edge a→b the point lies on.
double side(double px, double py, double ax, double ay, double bx, double by) {
  // Zero means on the line through a and b. For a = (0, 0), b = (1, 0) and the point (0, 1) the
  // result is 1.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

// Writes the parts in the order parse_semantic_version expects, and leaves out the "-" or "+" of
// an empty part.
std::string SemanticVersion::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre_release.empty())
    text += "-" + pre_release;
  if (!build_metadata.empty())
    text += "+" + build_metadata;
  return text;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is cut off first because it may hold hyphens: "1.2.3+a-b" has the build "a-b"
  // and no pre-release.
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata))
      return std::nullopt;
    text = text.substr(0, plus);
  }
  // Only the first hyphen separates, so "1.0.0-x-y" has the pre-release "x-y".
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release))
      return std::nullopt;
    text = text.substr(0, dash);
  }
  std::size_t first = text.find('.');
  if (first == std::string_view::npos)
    return std::nullopt;
  std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  auto major = parse_number(text.substr(0, first));
  auto minor = parse_number(text.substr(first + 1, second - first - 1));
  auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

WindowIcon star_icon() {
  // Ten corners: outer points every 72 degrees starting straight up, inner
  // corners between them.
  constexpr double kCentre = kWindowIconSize / 2.0;
  constexpr double kOuter = 15.0;
  constexpr double kInner = kOuter * 0.382;
  double xs[10];
  double ys[10];
  for (int i = 0; i < 10; ++i) {
    double radius = i % 2 == 0 ? kOuter : kInner;
    // Corners are 36 degrees apart. Rows count downwards, so the start at -90 degrees points up:
    // corner 0 lies at (16, 1.6).
    double angle = -M_PI / 2 + i * M_PI / 5;
    xs[i] = kCentre + radius * std::cos(angle);
    ys[i] = kCentre + 0.6 + radius * std::sin(angle);
  }
  // The star is the centre fan of ten triangles; a point is inside when it
  // lies in one of them.
  auto inside = [&](double px, double py) {
    for (int i = 0; i < 10; ++i) {
      int j = (i + 1) % 10;
      // The 0.6 shift of the corners has to be repeated for the centre here and in s3, or the
      // triangles would not meet in the star's middle.
      double s1 = side(px, py, kCentre, kCentre + 0.6, xs[i], ys[i]);
      double s2 = side(px, py, xs[i], ys[i], xs[j], ys[j]);
      double s3 = side(px, py, xs[j], ys[j], kCentre, kCentre + 0.6);
      // Either sign is accepted, so the winding of the corners does not matter. Zero counts as
      // inside, which leaves no gaps along the edges two triangles share.
      if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0))
        return true;
    }
    return false;
  };
  // Zeroed at the start, so the pixels skipped below stay fully transparent.
  WindowIcon pixels{};
  constexpr int kSamples = 4;
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sixteen samples per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 each way, smooth
          // the star's edges.
          if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples))
            ++covered;
        }
      }
      std::size_t at = static_cast<std::size_t>(y * kWindowIconSize + x) * 4;
      if (covered == 0)
        continue;
      // Gold, a little lighter towards the top.
      pixels[at] = 255;
      // Runs from 215 in row 0 to 153 in row 31, so it stays within a byte.
      pixels[at + 1] = static_cast<std::uint8_t>(215 - y * 2);
      pixels[at + 2] = static_cast<std::uint8_t>(40);
      // The covered share becomes the alpha: 8 of 16 samples give 127, all 16 give 255. The
      // colours are not scaled by it, as WindowIcon is straight RGBA.
      pixels[at + 3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
    }
  }
  return pixels;
}

std::expected<AppContext, std::string> generated_context(WebAssets assets) {
  ShellConfig config = shell_config();
  auto version = parse_semantic_version(config.version);
  if (!version)
    return std::unexpected("the version \"" + config.version + "\" does not parse");
  PackageInfo package{
      .name = "Swaylet",
      .version = *version,
      .authors = {},
      .description =
          "The Swaylet desktop shell: the status-bar and menu-bar presence, shortcuts, "
          "links, updates and hosting the overlay.",
      .package_name = "swaylet-desktop",
  };
  return AppContext{
      .config = std::move(config),
      .web_interface = std::move(assets),
      .default_window_icon = star_icon(),
      .package = std::move(package),
      .authority = application_authority(),
  };
}

}  // namespace swaylet_shell
