/*
 * Checks the WAV parser on files built in memory. Each test takes a valid 16-bit mono file from
 * the fixture, changes bytes at fixed header offsets and looks at the format, the sample range or
 * the error that parse returns. The samples are a view into the file's bytes and not a copy, so
 * the file must outlive the result.
 */
#include "swaylet_platform/wav.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sound_fixture.hpp"

namespace {

using swaylet_platform::wav::Encoding;
using swaylet_platform::wav::parse;
using swaylet_platform::wav::WavError;

using Bytes = std::vector<std::uint8_t>;

// Writes low byte first, as RIFF does, over bytes that must already exist: the index is not
// checked.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = v & 0xff;
  b[at + 1] = v >> 8;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}

TEST(Wav, ReadsTheSharedSoundLayout) {
  const Bytes file = swaylet_platform_test::struck_wav(1.1);
  // 1.1 s x 22050 = 24255 frames of 2 bytes, plus the 44-byte header.
  ASSERT_EQ(file.size(), 48554u);  // the size of the shared chime: same header, same length
  const auto pcm = parse(file);
  ASSERT_TRUE(pcm) << swaylet_platform::wav::message(pcm.error());
  EXPECT_EQ(pcm->encoding, Encoding::S16LE);
  EXPECT_EQ(pcm->channels, 1u);
  EXPECT_EQ(pcm->rate, 22050u);
  EXPECT_EQ(pcm->samples.data(), file.data() + 44);
  EXPECT_EQ(pcm->samples.size(), 24255u * 2);
}

TEST(Wav, SkipsOtherChunksWithTheirPadding) {
  Bytes file = swaylet_platform_test::struck_wav(0.01);
  // An odd-sized "LIST" chunk between "fmt " and "data" takes one pad byte.
  const Bytes list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is the end of "fmt ": 12 bytes of RIFF header, 8 of chunk header and 16 of format.
  // Without skipping the pad byte, the parser would look for "data" one byte too early.
  file.insert(file.begin() + 36, list.begin(), list.end());
  const auto pcm = parse(file);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->samples.data(), file.data() + 44 + list.size());
}

TEST(Wav, TruncatedDataPlaysTheWholeFramesThatArrived) {
  Bytes file = swaylet_platform_test::struck_wav(0.01);
  // The header still announces 440 bytes, so the length must be cut to what is there and then
  // rounded down to whole 2-byte frames.
  file.resize(44 + 101);  // 50 frames and half of one
  const auto pcm = parse(file);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->samples.size(), 100u);
}

TEST(Wav, ExtensibleFormatUsesItsSubFormat) {
  Bytes file = swaylet_platform_test::struck_wav(0.01);
  // Grow "fmt " to the 40-byte extensible form with a float sub-format.
  Bytes ext(24, 0);
  put16(ext, 0, 22);
  put16(ext, 8, 3);  // sub-format GUID starting with IEEE float
  // The 24 new bytes go in behind the 16 old ones, so the header offsets changed below stay the
  // same. The byte rate keeps its old value, and the parser accepts that.
  file.insert(file.begin() + 36, ext.begin(), ext.end());
  put32(file, 16, 40);
  put16(file, 20, 0xfffe);
  put16(file, 32, 4);   // block align
  put16(file, 34, 32);  // bits
  const auto pcm = parse(file);
  ASSERT_TRUE(pcm) << swaylet_platform::wav::message(pcm.error());
  EXPECT_EQ(pcm->encoding, Encoding::F32LE);
  EXPECT_EQ(pcm->frame_size(), 4u);
}

TEST(Wav, RefusesWhatCannotBePlayed) {
  struct Case {
    const char* name;
    void (*change)(Bytes&);
    WavError error;
  };
  // Offsets in the plain header: 16 size of "fmt ", 20 encoding, 22 channels, 24 rate, 32 block
  // align, 34 bits. One 16-bit channel needs a block align of 2, so 4 contradicts it. The huge
  // chunk size must end the search without wrapping the read position round to an earlier chunk.
  const Case cases[] = {
      {"not RIFF", [](Bytes& b) { b[0] = 'X'; }, WavError::NotWave},
      {"too short", [](Bytes& b) { b.resize(10); }, WavError::NotWave},
      {"data before fmt", [](Bytes& b) { std::copy_n("junk", 4, b.begin() + 12); },
       WavError::NoFormat},
      {"compressed", [](Bytes& b) { put16(b, 20, 2); }, WavError::UnsupportedEncoding},
      {"12-bit", [](Bytes& b) { put16(b, 34, 12); }, WavError::UnsupportedEncoding},
      {"no channels", [](Bytes& b) { put16(b, 22, 0); }, WavError::BadFormat},
      {"zero rate", [](Bytes& b) { put32(b, 24, 0); }, WavError::BadFormat},
      {"block align lies", [](Bytes& b) { put16(b, 32, 4); }, WavError::BadFormat},
      {"empty data", [](Bytes& b) { b.resize(44); }, WavError::NoSamples},
      {"fmt only", [](Bytes& b) { b.resize(36); }, WavError::NoSamples},
      {"huge chunk size", [](Bytes& b) { put32(b, 16, 0xffffffffu); }, WavError::NoSamples},
  };
  for (const Case& c : cases) {
    // A fresh file for each case keeps the changes from adding up.
    Bytes file = swaylet_platform_test::struck_wav(0.01);
    c.change(file);
    const auto pcm = parse(file);
    ASSERT_FALSE(pcm) << c.name;
    EXPECT_EQ(pcm.error(), c.error) << c.name;
  }
}

}  // namespace
