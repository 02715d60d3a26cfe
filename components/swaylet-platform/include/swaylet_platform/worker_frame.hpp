#pragma once

// The framing between the program and its helper process (swaylet-worker):
// each message is a list of byte strings, sent as the magic "SWK1", the
// number of fields, then each field's length and bytes (numbers as 32-bit
// little-endian). What arrives from the other side is outside input: every
// count and length is checked against the reader's limits before anything
// is kept, and memory grows only with the bytes that actually arrive.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_platform::worker_frame {

using Message = std::vector<std::string>;

inline constexpr std::string_view kMagic = "SWK1";

// The message as bytes to send.
std::string encode(const Message& message);

struct Limits {
  std::size_t max_fields = 64;
  // The sum of the fields' lengths.
  std::size_t max_bytes = std::size_t{1} << 20;
};

enum class FrameError { bad_magic, too_many_fields, too_long, cut_short, trailing_bytes };

// "the helper's answer …": a fixed text for each error.
std::string_view error_text(FrameError error);

// Reads one message from bytes fed as they arrive.
class FrameReader {
 public:
  explicit FrameReader(Limits limits) : limits_(limits) {}

  enum class State { reading, complete, failed };

  // Takes the next bytes; returns where the reading stands. Bytes past a
  // complete message are an error (one message is one answer).
  State feed(std::span<const char> bytes);
  // The input ended: a message not complete is cut short.
  State end_of_input();

  State state() const { return state_; }
  FrameError error() const { return error_; }
  // The message, once complete.
  Message take() { return std::move(fields_); }

 private:
  State fail(FrameError error);
  Limits limits_;
  State state_ = State::reading;
  FrameError error_ = FrameError::cut_short;
  std::string header_;  // the magic and the field count
  std::uint32_t field_count_ = 0;
  std::string length_;              // the current field's length bytes
  std::uint32_t field_length_ = 0;  // the current field's declared length
  std::size_t total_ = 0;           // declared bytes so far
  Message fields_;
};

}  // namespace swaylet_platform::worker_frame
