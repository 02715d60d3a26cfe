/*
 * Maps size choices to their words and back; the reverse lookup tries `key` on each choice, so the
 * spellings live in one switch.
 */
#include "swaylet_core/appearance.hpp"

namespace swaylet_core::appearance {

std::string_view key(SizeChoice choice) {
  switch (choice) {
    case SizeChoice::small:
      return "small";
    case SizeChoice::medium:
      return "medium";
    case SizeChoice::large:
      return "large";
    case SizeChoice::extra_large:
      return "extra-large";
  }
  // Reached only by a value that is none of the enumerators.
  return "medium";
}

std::optional<SizeChoice> from_key(std::string_view text) {
  for (const SizeChoice choice : kSizeChoices) {
    if (key(choice) == text) {
      return choice;
    }
  }
  return std::nullopt;
}

}  // namespace swaylet_core::appearance
