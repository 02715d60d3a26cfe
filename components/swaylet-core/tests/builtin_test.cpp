/*
 * Exercises the charm registry from outside: small charms are built in memory as lists of named
 * files, registered as downloaded or own, then read back with load_charm, charm_file and the
 * listings. The registry is shared by the whole process and charms stay in it after a test ends,
 * so tests use different ids and compare sizes loosely where leftovers may be present. The
 * built-in "lucky-star" serves as the fixed point that no registration or removal may change.
 */
#include "swaylet_core/builtin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

namespace builtin = swaylet_core::builtin;
using builtin::CharmFile;

builtin::Bytes bytes(std::string_view text) {
  return builtin::Bytes(text.begin(), text.end());
}

// The files of a small SVG charm; `extra` is spliced into its manifest.
std::vector<CharmFile> charm(const std::string& id, const std::string& extra = "") {
  // The id is spliced in without JSON escaping, so it must not contain quotes or backslashes.
  // `extra` is one or more whole members without a leading comma, which is added here only when
  // there is something to add.
  const std::string manifest = R"({"schemaVersion": 1, "id": ")" + id + R"(", "name": "Name of )" +
                               id +
                               R"(", "description": "", "origin": "",
      "artwork": {"kind": "svg", "path": "art.svg"}, "size": 40)" +
                               (extra.empty() ? "" : ", " + extra) + "}";
  // Tests rely on this order: the manifest is at index 0 and the artwork at index 1, so pop_back()
  // drops the artwork and [1] reaches it.
  return {{"manifest.json", bytes(manifest)}, {"art.svg", bytes("<svg/>")}};
}

// Keeps the listing's order and any repeats, so callers can check positions and count duplicates.
std::vector<std::string> ids(const std::vector<builtin::CharmEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.id);
  }
  return out;
}

TEST(Builtin, LuckyStarLoadsAndValidates) {
  const auto star = builtin::load_charm("lucky-star");
  ASSERT_TRUE(star) << star.error().message();
  EXPECT_EQ(star->manifest.name, "Lucky Star");
  EXPECT_EQ(star->manifest.size, 44.0f);
  EXPECT_EQ(star->manifest.category, std::optional<std::string>("luck"));
  ASSERT_TRUE(star->manifest.ritual);
  EXPECT_EQ(star->manifest.ritual->steps.size(), 4u);
  EXPECT_EQ(star->manifest.localized("ms").name, "Bintang Tuah");
  ASSERT_TRUE(star->artwork);
  const auto& svg = std::get<builtin::SvgPicture>(*star->artwork).text;
  EXPECT_NE(svg.find("viewBox=\"0 0 64 72\""), std::string_view::npos);
  EXPECT_FALSE(star->bead || star->top || star->end);
  // Ids must match exactly: a different case or a trailing space makes the charm unknown, and the
  // message quotes the id as it was asked for.
  for (const char* wrong : {"Lucky-star", "lucky-star ", "nobody-registered-this"}) {
    const auto r = builtin::load_charm(wrong);
    ASSERT_FALSE(r) << wrong;
    EXPECT_EQ(r.error().message(), "unknown charm \"" + std::string(wrong) + "\"");
  }
}

// Parses each WAV header by hand and then scans the samples. The sizes follow from the length:
// 48554 bytes less the 44-byte header is 24255 two-byte samples, or 1.1 seconds at 22050 Hz.
TEST(Builtin, SharedSoundsAreStruckMonoWaves) {
  const std::pair<const char*, std::size_t> expected[] = {{"chime.wav", 48554},
                                                          {"temple-bell.wav", 70604},
                                                          {"tiny-bell.wav", 26504},
                                                          {"wood.wav", 15478},
                                                          {"clink.wav", 22094}};
  const auto sounds = builtin::shared_sounds();
  // Must stop the test on a mismatch, since the loop indexes five entries by position.
  ASSERT_EQ(sounds.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& [name, size] = expected[i];
    const auto& b = sounds[i].bytes;
    EXPECT_EQ(sounds[i].name, name);
    ASSERT_EQ(b.size(), size) << name;
    const auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    // WAV numbers are little-endian. The upper half is widened to unsigned before the shift,
    // because a half of 0x8000 or more shifted by 16 would not fit in an int.
    const auto u32 = [&](std::size_t at) { return u16(at) | (std::uint32_t(u16(at + 2)) << 16); };
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 16u);     // fmt chunk size
    EXPECT_EQ(u16(20), 1);       // PCM
    EXPECT_EQ(u16(22), 1);       // mono
    EXPECT_EQ(u32(24), 22050u);  // rate
    EXPECT_EQ(u16(34), 16);      // bits
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(40), size - 44);
    int peak = 0;
    int tail = 0;
    for (std::size_t at = 44; at < b.size(); at += 2) {
      // The cast restores the sign, so the bytes ff ff give -1 and not 65535. Holding the result
      // in an int lets abs(-32768) fit.
      const int sample = static_cast<std::int16_t>(u16(at));
      peak = std::max(peak, std::abs(sample));
      // True for the last 200 bytes, which are 100 samples or about 4.5 ms of sound.
      if (at + 200 >= b.size()) {
        tail = std::max(tail, std::abs(sample));
      }
    }
    EXPECT_EQ(peak, 22936) << name;
    // Integer division makes the limit 22936 / 50 = 458, so a sound cut off while still ringing
    // fails here.
    EXPECT_LT(tail, peak / 50) << name << " should have decayed";
  }
}

// charm_file() prefers the charm's own file and falls back to the shared sound of that name. A
// name found in neither place gives no result.
TEST(Builtin, CharmFilesShadowSharedSounds) {
  const auto star = builtin::load_charm("lucky-star");
  ASSERT_TRUE(star);
  const auto chime = builtin::charm_file(*star, "chime.wav");
  ASSERT_TRUE(chime);
  EXPECT_EQ(chime->size(), 48554u);
  EXPECT_FALSE(builtin::charm_file(*star, "gong.wav"));

  auto files = charm("shadowing-charm");
  files.push_back({"chime.wav", bytes("own chime")});
  ASSERT_TRUE(builtin::register_downloaded(files));
  const auto own = builtin::load_charm("shadowing-charm");
  ASSERT_TRUE(own);
  const auto mine = builtin::charm_file(*own, "chime.wav");
  ASSERT_TRUE(mine);
  EXPECT_EQ(std::string(mine->begin(), mine->end()), "own chime");
  // Shadowing goes by file name: bringing its own chime does not cut this charm off from the other
  // shared sounds.
  EXPECT_EQ(builtin::charm_file(*own, "wood.wav")->size(), 15478u);
}

// Each case must be refused with its exact message, and a refused charm must leave no trace in the
// registry, which the checks after the loop confirm.
TEST(Builtin, RegistrationRefusesBadCharmsAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<CharmFile> files;
    std::string message;
  };
  auto no_art = charm("no-art");
  no_art.pop_back();
  auto bad_art = charm("bad-art");
  // The byte 0xff never occurs in UTF-8, so this artwork cannot be read as SVG text.
  bad_art[1].bytes = {0xff, 0xfe};
  // In the second case 0xc3 announces a two-byte character, but 0x28 is not a continuation byte.
  // The "bad-size" charm is refused for its sound path, which climbs out of the charm folder.
  const std::vector<Case> cases = {
      {"no manifest",
       {{"art.svg", bytes("<svg/>")}},
       "charm file \"manifest.json\" is not embedded"},
      {"manifest not UTF-8",
       {{"manifest.json", {0xc3, 0x28}}},
       "charm file \"manifest.json\" is not valid UTF-8"},
      {"missing artwork", no_art, "charm file \"art.svg\" is not embedded"},
      {"artwork not UTF-8", bad_art, "charm file \"art.svg\" is not valid UTF-8"},
      {"invalid manifest", charm("bad-size", R"("sound": "../x.wav")"),
       "unsafe asset path \"../x.wav\": must be relative and inside the charm folder"},
      {"built-in id", charm("lucky-star"),
       "unknown charm \"lucky-star (a built-in charm has that id)\""},
      {"own id downloaded", charm("own-sneaky"),
       "unknown charm \"own-sneaky (only an own charm may have that id)\""},
      {"missing bead",
       charm("no-bead", R"("cord": {"bead": {"path": "b.png", "size": 4, "spacing": 8}})"),
       "charm file \"b.png\" is not embedded"},
  };
  for (const Case& c : cases) {
    const auto r = builtin::register_downloaded(c.files);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
  }
  // "lucky-star" is left out because it still loads as the built-in charm.
  for (const char* id : {"no-art", "bad-art", "bad-size", "own-sneaky", "no-bead"}) {
    EXPECT_FALSE(builtin::load_charm(id)) << id;
  }
  // The refused copy would have been called "Name of lucky-star", so the name shows which of the
  // two is held.
  EXPECT_EQ(builtin::load_charm("lucky-star")->manifest.name, "Lucky Star");
}

// The extension is compared without regard to case, so BEAD.SVG becomes text. Anything else is
// kept as raw bytes and not decoded here: three arbitrary bytes pass as knot.webp.
TEST(Builtin, CordPicturesAreSvgByExtensionElseRaster) {
  auto files = charm("corded", R"("cord": {"bead": {"path": "BEAD.SVG", "size": 4, "spacing": 8},
                                           "end": {"path": "knot.webp", "size": 4}})");
  files.push_back({"BEAD.SVG", bytes("<svg/>")});
  files.push_back({"knot.webp", {1, 2, 3}});
  ASSERT_TRUE(builtin::register_downloaded(files));
  const auto loaded = builtin::load_charm("corded");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(std::get<builtin::SvgPicture>(*loaded->bead).text, "<svg/>");
  EXPECT_EQ(std::get<builtin::RasterPicture>(*loaded->end).bytes.size(), 3u);
  EXPECT_FALSE(loaded->top);
}

TEST(Builtin, ReplaceRetainForgetAndListing) {
  ASSERT_TRUE(builtin::register_downloaded(charm("list-a")));
  ASSERT_TRUE(builtin::register_downloaded(charm("list-b")));
  ASSERT_TRUE(builtin::register_own(charm("own-pic")));
  ASSERT_TRUE(builtin::register_own(charm("own-abc")));
  // Loaded before "list-a" is registered again with a category, to show that a replacement does
  // not reach into charms already handed out.
  const auto held = builtin::load_charm("list-a");
  ASSERT_TRUE(held);
  ASSERT_TRUE(builtin::register_downloaded(charm("list-a", R"("category": "moved")")));
  ASSERT_TRUE(builtin::register_downloaded(charm("list-buddy", R"("buddy": {
        "walk": {"sheet": "art.svg", "frames": 2, "columns": 2, "fps": 8, "width": 8, "height": 8, "bottom": 0},
        "talk": {"sheet": "art.svg", "frames": 2, "columns": 2, "fps": 8, "width": 8, "height": 8, "bottom": 0},
        "happy": {"sheet": "art.svg", "frames": 2, "columns": 2, "fps": 8, "width": 8, "height": 8, "bottom": 0},
        "wave": {"sheet": "art.svg", "frames": 2, "columns": 2, "fps": 8, "width": 8, "height": 8, "bottom": 0}},
        "sayingTemplate": {"color": "#000000", "maxChars": 20, "maxLines": 2})")));

  // The charm held before its replacement is still whole.
  EXPECT_FALSE(held->manifest.category);
  EXPECT_EQ(std::get<builtin::SvgPicture>(*held->artwork).text, "<svg/>");

  const auto all = ids(builtin::all_charms());
  // Five are certain: lucky-star, list-b, own-pic, own-abc and list-a. Charms left by other tests
  // may add to them.
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all.front(), "lucky-star");
  EXPECT_EQ(all.back(), "list-a");  // moved to the end by its replacement
  EXPECT_EQ(std::count(all.begin(), all.end(), "list-a"), 1);
  // A buddy charm appears only in the listings below. That is also why "list-a" is last above,
  // although "list-buddy" was registered after it.
  EXPECT_EQ(std::count(all.begin(), all.end(), "list-buddy"), 0);
  EXPECT_EQ(ids(builtin::buddy_characters()), std::vector<std::string>{"list-buddy"});
  EXPECT_EQ(ids(builtin::saying_templates()), std::vector<std::string>{"list-buddy"});

  builtin::forget_own("list-b");  // not an own id: ignored
  EXPECT_TRUE(builtin::load_charm("list-b"));
  builtin::forget_own("own-pic");
  EXPECT_FALSE(builtin::load_charm("own-pic"));

  const std::string keep[] = {"list-b"};
  // Drops downloaded charms whose ids are not in the list; own and built-in charms are not
  // affected. An empty list, as used below, keeps no downloaded charm.
  builtin::retain_downloaded(keep);
  EXPECT_TRUE(builtin::load_charm("list-b"));
  EXPECT_FALSE(builtin::load_charm("list-a"));
  EXPECT_TRUE(builtin::load_charm("own-abc"));
  builtin::retain_downloaded({});
  EXPECT_FALSE(builtin::load_charm("list-b"));
  EXPECT_TRUE(builtin::load_charm("own-abc"));
  EXPECT_TRUE(builtin::load_charm("lucky-star"));
  // Having "own" somewhere in the id is not enough to register as an own charm.
  EXPECT_FALSE(builtin::register_own(charm("not-own")));
  // retain_downloaded() leaves own charms alone, so this one has to be removed by id.
  builtin::forget_own("own-abc");
}

// Run under ThreadSanitizer to check the registry's locking:
//   cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_FLAGS=-fsanitize=thread
//     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DSWAYLET_DESKTOP=OFF   (one line)
//   cmake --build build-tsan --target swaylet_core_tests
//   build-tsan/components/swaylet-core/swaylet_core_tests --gtest_filter='Builtin.Readers*'
TEST(Builtin, ReadersAndAWriterAtOnce) {
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // The charm may be absent on any pass, which is fine. When it does load, it must be
        // complete, even while the writer replaces or removes it.
        if (auto c = builtin::load_charm("racing-charm")) {
          EXPECT_EQ(std::get<builtin::SvgPicture>(*c->artwork).text, "<svg/>");
          ++loads;
        }
        (void)builtin::all_charms();
      }
    });
  }
  // Every tenth round also clears the downloaded charms, so readers meet the charm as new,
  // replaced and missing.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(builtin::register_downloaded(charm("racing-charm")));
    if (i % 10 == 0) {
      builtin::retain_downloaded({});
    }
  }
  // Must come before the joins, as the readers loop until they see it.
  stop = true;
  for (auto& t : readers) {
    t.join();
  }
  // The last clearing in the loop is at i = 190, so the charm is registered again by now and would
  // remain for later tests.
  builtin::retain_downloaded({});
}

}  // namespace
