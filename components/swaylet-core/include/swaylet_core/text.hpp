#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swaylet_core::text {

// `text` without Unicode White_Space at either end. Invalid UTF-8 is kept.
std::string_view trim(std::string_view text);

// The first run of characters without Unicode White_Space; empty when the
// text is blank.
std::string_view first_word(std::string_view text);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t cp);

// The words of `text` (runs without Unicode White_Space) joined by single
// spaces: no space at either end, never two in a row. Invalid UTF-8 is kept.
std::string single_spaced(std::string_view text);

// A text counts as blank when nothing is left after trimming.
bool is_blank(std::string_view text);

// The number of Unicode scalar values; each byte of an invalid sequence
// counts as one.
std::size_t count_chars(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The value of an ASCII hexadecimal digit of either case, or -1.
int hex_digit(char c);

// The first `count` scalar values of `text` (all of it when shorter); never
// cuts a UTF-8 sequence, and an invalid byte counts as one value.
std::string_view first_chars(std::string_view text, std::size_t count);

// `text` as the start of a sentence: its first character in capitals when it
// is a small letter of the Latin alphabets (ASCII, Latin-1 and Latin
// Extended-A); any other text unchanged, scripts without capitals among it.
std::string sentence_start(std::string_view text);

// A value quoted the way error texts show it: in double quotes, with quotes,
// backslashes and control characters escaped (\", \\, \n, \r, \t, \0,
// \u{1b}); everything else unchanged.
std::string quoted(std::string_view text);

}  // namespace swaylet_core::text
