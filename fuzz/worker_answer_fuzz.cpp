// Fuzzes what the helper process sends back: the frame reader, fed the bytes
// in pieces whose sizes come from the input, then the readers of a drawing's
// and a transfer's answer. The reader must keep no more than its limits, and
// a message it completes must encode back to the bytes it was read from;
// a picture read must fit the size asked and hold its pixels, and a
// transfer's body must stay within the request's limit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "server/http_wire.hpp"
#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_platform/worker_frame.hpp"

namespace {

namespace worker_frame = swaylet_platform::worker_frame;
using fuzz_support::check;

constexpr std::uint32_t kSide = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  // The first byte sets the size of the pieces the rest arrives in.
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::span<const char> bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const worker_frame::Limits limits{.max_fields = 16, .max_bytes = 4096};
  worker_frame::FrameReader reader(limits);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    reader.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)));
  reader.end_of_input();
  if (reader.state() != worker_frame::FrameReader::State::complete)
    return 0;
  const worker_frame::Message message = reader.take();
  check(message.size() <= limits.max_fields);
  std::size_t kept = 0;
  for (const std::string& field : message)
    kept += field.size();
  check(kept <= limits.max_bytes);
  check(worker_frame::encode(message) == std::string(bytes.data(), bytes.size()));

  if (const auto picture = swaylet_platform::svg_wire::read_answer(message, kSide)) {
    check(picture->width >= 1 && picture->width <= kSide);
    check(picture->height >= 1 && picture->height <= kSide);
    check(picture->is_consistent());
  }
  server::Request request;
  request.max_body_bytes = 100;
  const server::Outcome outcome = server::http_wire::read_outcome(message, request);
  const server::Response& response = outcome ? *outcome : outcome.error().response;
  check(response.body.size() <= 100);
  return 0;
}
