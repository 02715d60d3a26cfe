/*
 * Checks to_x_accelerator against a table of inputs, each with the expected text or a mark that it
 * must be refused. The test body runs once for a row of the table, so a new case is one more row.
 */
#include "swaylet_shell/accelerator.hpp"

#include <gtest/gtest.h>

namespace swaylet_shell {
namespace {

struct Translation {
  std::string accelerator;
  std::optional<std::string> x_form;  // nullopt: invalid
};

class Accelerators : public testing::TestWithParam<Translation> {};

TEST_P(Accelerators, TranslateToTheXForm) {
  const Translation& t = GetParam();
  auto translated = to_x_accelerator(t.accelerator);
  if (t.x_form) {
    // ASSERT ends the case here, since the next line reads a value that does not exist after an
    // error.
    ASSERT_TRUE(translated.has_value()) << t.accelerator << ": " << translated.error();
    EXPECT_EQ(*translated, *t.x_form);
  } else {
    // The streamed text is evaluated when the check fails, which is when there is a value to
    // print.
    EXPECT_FALSE(translated.has_value()) << t.accelerator << " gave " << *translated;
  }
}

// The accepted rows fix the output order as Control, Alt, Shift, Super and turn single letters
// into lower case: Super+Alt+Control+Shift+Q comes out with Control first, Super last and a small
// q. The function-key rows mark out the range: F5 and F12 pass, while F0, F25 and the padded F01
// do not. A repeated modifier, an unknown word or a modifier after the key makes the whole text
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, Accelerators,
    testing::Values(
        // The six defaults.
        Translation{"CommandOrControl+Alt+H", "<Control><Alt>h"},
        Translation{"CommandOrControl+Alt+R", "<Control><Alt>r"},
        Translation{"CommandOrControl+Alt+Right", "<Control><Alt>Right"},
        Translation{"CommandOrControl+Alt+Left", "<Control><Alt>Left"},
        Translation{"CommandOrControl+Alt+B", "<Control><Alt>b"},
        Translation{"CommandOrControl+Alt+T", "<Control><Alt>t"},
        // What the recorder produces: digits, function keys, named keys, Shift.
        Translation{"CommandOrControl+Shift+7", "<Control><Shift>7"},
        Translation{"Alt+Shift+F12", "<Alt><Shift>F12"},
        Translation{"CommandOrControl+Space", "<Control>space"},
        Translation{"CommandOrControl+PageUp", "<Control>Page_Up"},
        Translation{"CommandOrControl+PageDown", "<Control>Page_Down"},
        Translation{"Alt+Home", "<Alt>Home"}, Translation{"Alt+End", "<Alt>End"},
        Translation{"Alt+Up", "<Alt>Up"}, Translation{"Alt+Down", "<Alt>Down"},
        // Modifier order and case do not matter; the output order is fixed.
        Translation{"shift+ctrl+x", "<Control><Shift>x"},
        Translation{"Super+Alt+Control+Shift+Q", "<Control><Alt><Shift><Super>q"},
        Translation{" Ctrl + Alt + H ", "<Control><Alt>h"}, Translation{"F5", "F5"},
        // Not one key with modifiers.
        Translation{"", std::nullopt}, Translation{"   ", std::nullopt},
        Translation{"CommandOrControl+Alt", std::nullopt},
        Translation{"CommandOrControl+Alt+", std::nullopt}, Translation{"+H", std::nullopt},
        Translation{"Ctrl++H", std::nullopt}, Translation{"Ctrl+H+J", std::nullopt},
        Translation{"H+Ctrl", std::nullopt}, Translation{"Ctrl+Ctrl+H", std::nullopt},
        Translation{"Ctrl+Hyper+H", std::nullopt}, Translation{"Ctrl+F0", std::nullopt},
        Translation{"Ctrl+F25", std::nullopt}, Translation{"Ctrl+F01", std::nullopt},
        Translation{"Ctrl+Bogus", std::nullopt}, Translation{"Ctrl+é", std::nullopt},
        Translation{"<Control>h", std::nullopt}));

}  // namespace
}  // namespace swaylet_shell
