#pragma once

// Reading a com.canonical.dbusmenu layout (the "(ia{sv}av)" node that
// GetLayout answers) as the tests compare it: one line of labels, depth
// first, with the state a user would see beside each.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace swaylet_test_tools::dbusmenu {

// "[Hide charm,-,Display[Left(on),Right(unchecked)],No update(off)]": a
// separator is "-", a disabled item gets "(off)", a check item "(on)" or
// "(unchecked)", and a submenu's children follow it in brackets.
std::string labels(GVariant* node);

// The dbusmenu id of the first item, depth first, whose label is `wanted`.
std::optional<gint32> find_id(GVariant* node, std::string_view wanted);

}  // namespace swaylet_test_tools::dbusmenu
