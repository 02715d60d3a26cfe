#pragma once

// The user's full name as the computer account gives it, for greetings and
// the pages that address the user. Read when needed, never stored or sent.

#include <string>
#include <string_view>

namespace swaylet_desktop::user_name {

// The full name in a password-database comment field: the text before its
// first comma, trimmed; empty when nothing is left.
std::string from_gecos(std::string_view gecos);

// The full name of the account this process runs as; empty when the
// password database has none.
std::string account_full_name();

}  // namespace swaylet_desktop::user_name
