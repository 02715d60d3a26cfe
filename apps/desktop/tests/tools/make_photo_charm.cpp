// Makes a photo charm in this session's home as the create page does:
// through the command table, from a PNG file, hung as the current charm.
// Prints the new charm's id. For the desktop test that starts swaylet over
// that home afterwards.
//
//   swaylet_make_photo_charm PICTURE.png

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "app_fakes.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "swaylet_core/crypto.hpp"

namespace json = swaylet_core::json;
namespace controller = swaylet_desktop::controller;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: swaylet_make_photo_charm PICTURE.png\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  if (!in && !in.eof()) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  auto paths = swaylet_desktop::app_paths_from_environment();
  if (!paths) {
    std::cerr << paths.error() << "\n";
    return 1;
  }
  controller::AppOptions options;
  options.paths = *paths;
  options.version = "0.0.0";
  test_support::FakeOverlay overlay;
  test_support::FakeDesktop desktop;
  controller::App app(overlay, desktop, swaylet_desktop::builtin_charms(), options);
  if (auto ready = controller::setup(app); !ready) {
    std::cerr << ready.error() << "\n";
    return 1;
  }
  const json::Value args = json::Object{
      {"png", {}, "data:image/png;base64," + swaylet_core::crypto::base64_encode(png)},
      {"options",
       {},
       json::Object{{"name", {}, "Flat colour"},
                    {"effect", {}, "hop"},
                    {"sound", {}, "none"},
                    {"size", {}, "large"},
                    {"color", {}, "#000000"}}},
  };
  auto id = swaylet_desktop::commands::invoke(app, "make_photo_charm", args);
  if (!id) {
    std::cerr << id.error() << "\n";
    return 1;
  }
  std::cout << id->as_string() << "\n";
  return 0;
}
