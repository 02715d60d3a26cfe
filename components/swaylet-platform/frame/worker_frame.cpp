/*
 * Packs a list of byte strings into one framed message and rebuilds it from input that arrives in
 * pieces of whatever size. A frame is the magic, a field count, then each field behind its own
 * length. The reader keeps partial headers, lengths and fields between calls, checks its limits as
 * soon as a count or length is known, and needs end_of_input to tell a cut message from a slow
 * one.
 */
#include "swaylet_platform/worker_frame.hpp"

#include <algorithm>

namespace swaylet_platform::worker_frame {

namespace {

constexpr std::size_t kHeaderBytes = 8;

// Lowest byte first, whatever the machine: 258 goes out as 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Starts from the highest byte; the unsigned cast keeps bytes of 128 and above from
  // sign-extending over the rest.
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::string encode(const Message& message) {
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(message.size()));
  for (const std::string& field : message) {
    put_u32(out, static_cast<std::uint32_t>(field.size()));
    out += field;
  }
  return out;
}

std::string_view error_text(FrameError error) {
  switch (error) {
    case FrameError::bad_magic:
      return "the helper's answer is not a message";
    case FrameError::too_many_fields:
      return "the helper's answer has too many parts";
    case FrameError::too_long:
      return "the helper's answer is too long";
    case FrameError::cut_short:
      return "the helper's answer was cut short";
    case FrameError::trailing_bytes:
      return "the helper sent more than one answer";
  }
  return "the helper's answer is not a message";
}

// Drops the fields read so far, so a failed reader holds no partial message; later bytes cannot
// revive it.
FrameReader::State FrameReader::fail(FrameError error) {
  error_ = error;
  state_ = State::failed;
  fields_.clear();
  return state_;
}

FrameReader::State FrameReader::feed(std::span<const char> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (state_ == State::failed)
      return state_;
    // Reached only while bytes remain, so even one byte after a whole message turns success into
    // failure.
    if (state_ == State::complete)
      return fail(FrameError::trailing_bytes);
    if (header_.size() < kHeaderBytes) {
      const std::size_t n = std::min(kHeaderBytes - header_.size(), bytes.size() - at);
      header_.append(bytes.data() + at, n);
      at += n;
      // Rejects a wrong start from its first few bytes instead of waiting for a full header.
      if (header_.size() < kMagic.size() && !kMagic.starts_with(std::string_view(header_)))
        return fail(FrameError::bad_magic);
      if (header_.size() < kHeaderBytes)
        continue;
      if (!std::string_view(header_).starts_with(kMagic))
        return fail(FrameError::bad_magic);
      field_count_ = get_u32(std::string_view(header_).substr(kMagic.size()));
      if (field_count_ > limits_.max_fields)
        return fail(FrameError::too_many_fields);
      // A message without fields ends with its header, as no field will come along to complete it.
      if (field_count_ == 0)
        state_ = State::complete;
      continue;
    }
    if (length_.size() < 4) {
      const std::size_t n = std::min(4 - length_.size(), bytes.size() - at);
      length_.append(bytes.data() + at, n);
      at += n;
      if (length_.size() < 4)
        continue;
      field_length_ = get_u32(length_);
      // total_ never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 60
      // already announced, a length of 41 fails before any of its bytes are stored.
      if (field_length_ > limits_.max_bytes - total_)
        return fail(FrameError::too_long);
      total_ += field_length_;
      fields_.emplace_back();
    }
    // Runs on even when no bytes are left, so an empty field completes here at once rather than
    // waiting for more input.
    std::string& field = fields_.back();
    const std::size_t n = std::min<std::size_t>(field_length_ - field.size(), bytes.size() - at);
    field.append(bytes.data() + at, n);
    at += n;
    if (field.size() == field_length_) {
      // An empty length_ makes the next round read a new length; until then, later calls go on
      // filling the current field.
      length_.clear();
      if (fields_.size() == field_count_)
        state_ = State::complete;
    }
  }
  return state_;
}

FrameReader::State FrameReader::end_of_input() {
  if (state_ == State::reading)
    return fail(FrameError::cut_short);
  return state_;
}

}  // namespace swaylet_platform::worker_frame
