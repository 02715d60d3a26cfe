/*
 * Checks the framing of messages between two processes and the picture answers carried in it. A
 * frame is "SWK1", a field count, and then each field with its length in front, the numbers as
 * four bytes with the lowest first. FrameReader takes the bytes in pieces of any size and ends up
 * complete or failed once end_of_input is called; take then hands over the message. svg_wire
 * builds on such messages and checks an answer's size and pixels before giving out a bitmap.
 */
#include "swaylet_platform/worker_frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "swaylet_platform/svg_wire.hpp"

namespace {

namespace worker_frame = swaylet_platform::worker_frame;
namespace svg_wire = swaylet_platform::svg_wire;
using worker_frame::FrameError;
using worker_frame::FrameReader;
using worker_frame::Message;

// Written by hand and not with encode, so that the tests can build counts and lengths that encode
// would not produce.
std::string u32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
  return out;
}

// Reads `bytes` fed in pieces of `piece` bytes, then the end of input.
FrameReader read_all(const std::string& bytes, std::size_t piece, worker_frame::Limits limits) {
  FrameReader reader(limits);
  // The last piece is cut to the bytes left. Empty input skips the loop, so the reader sees only
  // the end.
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    reader.feed(std::span<const char>(bytes.data() + at, std::min(piece, bytes.size() - at)));
  reader.end_of_input();
  return reader;
}

TEST(WorkerFrame, AMessageComesBackWholeHoweverItsBytesArrive) {
  // The length 8 is given because the text starts with a zero byte, where a plain C string would
  // end. The fields add up to 3 + 0 + 8 + 70,000 = 70,011 bytes, exactly the limit below, so both
  // limits include their own value.
  const Message message{"svg", "", std::string("\0\xff<svg/>", 8), std::string(70'000, 'x')};
  const std::string bytes = worker_frame::encode(message);
  // Pieces of 1 and 3 bytes split the magic and the lengths, so the reader must keep half-read
  // numbers between calls.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, bytes.size()}) {
    FrameReader reader = read_all(bytes, piece, {.max_fields = 4, .max_bytes = 70'011});
    ASSERT_EQ(reader.state(), FrameReader::State::complete) << piece;
    EXPECT_EQ(reader.take(), message) << piece;
  }
  FrameReader empty = read_all(worker_frame::encode({}), 1, {});
  EXPECT_EQ(empty.state(), FrameReader::State::complete);
}

TEST(WorkerFrame, DamagedFramesAreRefusedBeforeAnythingLargeIsKept) {
  const std::string good = worker_frame::encode({"ok", "abc"});
  struct Case {
    const char* what;
    std::string bytes;
    FrameError error;
  };
  // `good` is 21 bytes long: byte 6 lies in the field count and byte 10 in the first length. With
  // a limit of 100, the lengths 60 + 41 = 101 are refused as soon as the second is read, before
  // any of its bytes. The end of input that follows must not turn such an error into cut_short.
  const Case cases[] = {
      {"nothing", "", FrameError::cut_short},
      {"another protocol", "HTTP/1.1 200 OK\r\n", FrameError::bad_magic},
      {"wrong magic after a good start", "SWK2" + u32(0), FrameError::bad_magic},
      {"cut in the header", good.substr(0, 6), FrameError::cut_short},
      {"cut in a length", good.substr(0, 10), FrameError::cut_short},
      {"cut in a field", good.substr(0, good.size() - 1), FrameError::cut_short},
      {"a field missing", "SWK1" + u32(3) + u32(2) + "ok", FrameError::cut_short},
      {"a byte more", good + "x", FrameError::trailing_bytes},
      {"a second message", good + good, FrameError::trailing_bytes},
      {"too many fields", "SWK1" + u32(9), FrameError::too_many_fields},
      {"a field claiming 4 GiB", "SWK1" + u32(1) + u32(0xFFFFFFFFu), FrameError::too_long},
      {"fields together too long", "SWK1" + u32(2) + u32(60) + std::string(60, 'a') + u32(41),
       FrameError::too_long},
  };
  for (const Case& c : cases) {
    // Byte by byte, the extra byte arrives after the message is already complete, and it must
    // still make the reader fail.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      FrameReader reader = read_all(c.bytes, piece, {.max_fields = 8, .max_bytes = 100});
      ASSERT_EQ(reader.state(), FrameReader::State::failed) << c.what << " in pieces of " << piece;
      EXPECT_EQ(reader.error(), c.error) << c.what << " in pieces of " << piece;
      // After a failure not even the fields that had arrived whole are handed out.
      EXPECT_TRUE(reader.take().empty()) << c.what;
    }
  }
}

TEST(SvgWire, APictureComesBackOnlyWhenItFitsWhatWasAsked) {
  swaylet_render::svg::Bitmap picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {0xFF000000u, 1, 2, 3, 4, 0x80FFFFFFu};
  // The picture is 3 wide and 3 is asked for, so the limit itself is still allowed; a width of 4
  // is refused below.
  const auto back = svg_wire::read_answer(svg_wire::picture_answer(picture), 3);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, picture);
  // The drawing's own refusal lasts; a faulty answer may not come again.
  EXPECT_EQ(svg_wire::read_answer(svg_wire::error_answer("invalid SVG: x"), 3).error(),
            (svg_wire::DrawError{"invalid SVG: x", true}));

  // 3 x 2 pixels of 4 bytes each.
  const std::string six_pixels(24, '\0');
  struct Case {
    const char* what;
    Message answer;
  };
  // Each answer has a single fault: the 4 x 2 picture carries its full 32 bytes, so only its size
  // is wrong. 4294967299 is 2^32 + 3 and would become a fitting 3 if it were cut to 32 bits.
  const Case cases[] = {
      {"larger than asked", {"ok", "4", "2", std::string(32, '\0')}},
      {"no pixels", {"ok", "0", "0", ""}},
      {"a pixel short", {"ok", "3", "2", six_pixels.substr(4)}},
      {"a byte more", {"ok", "3", "2", six_pixels + "x"}},
      {"a size not a number", {"ok", "3x", "2", six_pixels}},
      {"a size past 32 bits", {"ok", "4294967299", "2", six_pixels}},
      {"an empty error", {"error", ""}},
      {"an unknown kind", {"fine"}},
  };
  for (const Case& c : cases) {
    const auto read = svg_wire::read_answer(c.answer, 3);
    ASSERT_FALSE(read) << c.what;
    // Every fault gives the same text, and the false flag sets it apart from a refusal by the
    // drawing itself.
    EXPECT_EQ(read.error(), (svg_wire::DrawError{"the helper's answer is not a picture", false}))
        << c.what;
  }
}

}  // namespace
