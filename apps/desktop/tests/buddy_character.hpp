#pragma once

// A downloaded buddy character for the buddy tests: its picture is the bytes
// "picture" and each clip sheet holds the clip's own name ("walk", "talk", …),
// so a data URL tells which file it came from. The walk sheet is a WebP, the
// others PNGs; a sheet named in `left_out` is not among the files.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "swaylet_core/builtin.hpp"

namespace test_support {

inline swaylet_core::builtin::Bytes text_bytes(std::string_view text) {
  return swaylet_core::builtin::Bytes(text.begin(), text.end());
}

inline void register_buddy_character(std::string_view id, std::string_view left_out = {}) {
  const std::string clip = R"({"sheet": "SHEET", "frames": 4, "columns": 2, "fps": 6,
                               "width": 32, "height": 48, "bottom": 3})";
  const auto with_sheet = [&](std::string_view sheet) {
    std::string c = clip;
    c.replace(c.find("SHEET"), 5, sheet);
    return c;
  };
  const std::string manifest = R"({"schemaVersion": 1, "id": ")" + std::string(id) +
                               R"(", "name": "Walker", "description": "", "origin": "",
      "artwork": {"kind": "png", "path": "artwork.png"}, "size": 40,
      "translations": {"ta": {"name": "Nadai"}},
      "buddy": {"walk": )" + with_sheet("walk.webp") +
                               ", \"talk\": " + with_sheet("talk.png") +
                               ", \"happy\": " + with_sheet("happy.png") +
                               ", \"wave\": " + with_sheet("wave.png") + "}}";
  std::vector<swaylet_core::builtin::CharmFile> files = {{"manifest.json", text_bytes(manifest)},
                                                         {"artwork.png", text_bytes("picture")}};
  for (std::string_view sheet : {"walk.webp", "talk.png", "happy.png", "wave.png"}) {
    if (sheet != left_out)
      files.push_back({std::string(sheet), text_bytes(sheet.substr(0, sheet.find('.')))});
  }
  auto registered = swaylet_core::builtin::register_downloaded(std::move(files));
  ASSERT_TRUE(registered) << registered.error().message();
}

}  // namespace test_support
