/*
 * Handles UTF-8 text one code point at a time, for trimming, counting, cutting, escaping and
 * capitalizing. Nearly all of it rests on decode, which accepts only well-formed sequences.
 * Invalid input is no error for most callers: an undecodable byte counts as one character that is
 * not white space, and the scan moves on by one byte. Functions that return a string_view point
 * into the caller's text, which must outlive the result.
 */
#include "swaylet_core/text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace swaylet_core::text {

namespace {

// length is the number of bytes the sequence took in the source, which callers add to their
// position.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One UTF-8 sequence at the start of `s`, or nothing when it is invalid.
std::optional<Decoded> decode(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // Reads the first byte unchecked, so `s` must not be empty; callers test for that first.
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
  // to 0, which is below 0x80 and refused.
  char32_t min = 0;
  if (lead < 0x80) {
    return Decoded{lead, 1};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
  // the view.
  if (s.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 0x03, and (0x03 << 6) | 0x29
    // is 0xE9, "é".
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Besides overlong forms, this refuses values past the end of Unicode and the surrogates, which
  // UTF-8 may not encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{cp, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The length of the UTF-8 sequence that ends at `end`, if it is white space.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    if ((static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) {
      continue;  // a continuation byte: look further back
    }
    const auto d = decode(s.substr(start, end - start));
    // The sequence must reach exactly to `end`. A space followed by a stray continuation byte
    // decodes with length 1 where 2 is needed, so it gives 0.
    return d && d->length == length && is_white_space(d->code_point) ? length : 0;
  }
  return 0;
}

}  // namespace

// Trims the front first and never moves the end past it, so text of nothing but white space gives
// an empty view.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = decode(text.substr(begin));
    if (!d || !is_white_space(d->code_point)) {
      break;
    }
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = white_space_before(text, end);
    if (length == 0) {
      break;
    }
    end -= length;
  }
  return text.substr(begin, end - begin);
}

std::string_view first_word(std::string_view text) {
  const std::string_view t = trim(text);
  std::size_t end = 0;
  while (end < t.size()) {
    const auto d = decode(t.substr(end));
    if (d && is_white_space(d->code_point)) {
      break;
    }
    // An invalid byte becomes part of the word, and stepping by one keeps the loop moving.
    end += d ? d->length : 1;
  }
  return t.substr(0, end);
}

// The inverse of decode: 0xE9 becomes C3 A9. `cp` isn't checked, so the caller must pass a code
// point that UTF-8 can encode.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string single_spaced(std::string_view text) {
  std::string out;
  bool space_pending = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = decode(text.substr(i));
    const std::size_t length = d ? d->length : 1;
    if (d && is_white_space(d->code_point)) {
      // A space is only noted here and written before the next visible character. Leading and
      // trailing white space therefore vanish, and " a\t\tb " becomes "a b".
      space_pending = !out.empty();
    } else {
      if (space_pending)
        out.push_back(' ');
      space_pending = false;
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

// Counts code points, not visible glyphs: "e" with a combining accent is two. It steps exactly as
// first_chars does, which cut_chars in state_limits relies on.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = decode(text.substr(i));
    i += d ? d->length : 1;
    ++count;
  }
  return count;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = decode(text.substr(i));
    if (!d) {
      return false;
    }
    i += d->length;
  }
  return true;
}

// Cuts between sequences, so no valid character is split. Text shorter than `count` comes back
// whole.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t taken = 0; i < text.size() && taken < count; ++taken) {
    const auto d = decode(text.substr(i));
    i += d ? d->length : 1;
  }
  return text.substr(0, i);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = decode(text.substr(i));
    // Invalid bytes are copied unescaped, so the result is valid UTF-8 only if the input was.
    if (!d) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    const char32_t c = d->code_point;
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(i, d->length));
        }
    }
    i += d->length;
  }
  out.push_back('"');
  return out;
}

namespace {

// The capital of a small Latin letter; the letter itself for anything else.
char32_t latin_capital(char32_t c) {
  if (c >= U'a' && c <= U'z') {
    return c - 0x20;
  }
  // Stops before ÿ (0xFF), whose capital is not 0x20 below it; ÿ is returned unchanged.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {  // à … þ, not ÷
    return c - 0x20;
  }
  // Latin Extended-A pairs a capital with the small letter after it, except
  // for ĸ, ŉ and ſ, which have none here.
  const bool odd_small = (c >= 0x101 && c <= 0x137) || (c >= 0x14B && c <= 0x177);
  // In these stretches the small letters are even: ź (0x17A) gives 0x179, while in the odd ones ā
  // (0x101) gives 0x100.
  const bool even_small = (c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E);
  if ((odd_small && c % 2 == 1) || (even_small && c % 2 == 0)) {
    return c - 1;
  }
  return c;
}

}  // namespace

std::string sentence_start(std::string_view text) {
  // decode needs at least one byte, hence the test for empty text. Empty or badly encoded
  // beginnings return the text as it is.
  const auto first = text.empty() ? std::nullopt : decode(text);
  if (!first) {
    return std::string(text);
  }
  std::string out;
  // Only the first code point changes; leading white space isn't skipped, so " abc" stays " abc".
  append_utf8(out, latin_capital(first->code_point));
  out.append(text.substr(first->length));
  return out;
}

}  // namespace swaylet_core::text
