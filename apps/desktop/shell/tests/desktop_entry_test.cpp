/*
 * Exercises the text and files that hook a program into the desktop: quoted Exec lines, an
 * autostart entry switched on and off, whole-file writes and a link handler entry. Exec quoting
 * runs from a table of inputs. The file tests share a fixture that gives each test its own scratch
 * folder, and they check the result on disk as well as the returned value.
 */
#include "swaylet_shell/desktop_entry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace swaylet_shell {
namespace {

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // root_ is taken from it only afterwards.
    char pattern[] = "/tmp/swaylet-entry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

struct ExecCase {
  std::string program;
  std::vector<std::string> args;
  // Empty means the program or its arguments must be refused.
  std::optional<std::string> exec;
};

class DesktopExec : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, QuotesEveryPart) {
  const ExecCase& c = GetParam();
  auto exec = desktop_exec(c.program, c.args);
  if (c.exec) {
    // The assert stops the test here on an error, before the next line dereferences a result that
    // holds no value.
    ASSERT_TRUE(exec.has_value()) << exec.error();
    EXPECT_EQ(*exec, *c.exec);
  } else {
    EXPECT_FALSE(exec.has_value());
  }
}

// Backslashes in the raw strings count as written. A $ gets one backslash for the Exec quoting,
// and that backslash is doubled because the entry file escapes its string values too, giving \\$.
// A backslash in a path therefore goes from one to two to four. A percent sign becomes %%, since a
// single one would start a field code. Relative paths and line breaks are errors.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopExec,
    testing::Values(ExecCase{"/usr/bin/swaylet", {}, R"("/usr/bin/swaylet")"},
                    ExecCase{
                        "/opt/My Apps/swaylet", {"--flag"}, R"("/opt/My Apps/swaylet" "--flag")"},
                    // Shell and field-code characters stay literal.
                    ExecCase{"/tmp/a$b`c\"d", {"100%"}, R"("/tmp/a\\$b\\`c\\"d" "100%%")"},
                    ExecCase{"/tmp/back\\slash", {}, R"("/tmp/back\\\\slash")"},
                    ExecCase{"relative/swaylet", {}, std::nullopt},
                    ExecCase{"/tmp/new\nline", {}, std::nullopt}));

TEST_F(TempFolder, AutostartOnAndOff) {
  // The config folder does not exist yet, so enabling also has to create it and its autostart
  // subfolder.
  Autostart autostart(root_ / "config", "com.quillmarsh.swaylet", "Swaylet",
                      "/opt/swaylet dir/swaylet");
  EXPECT_EQ(autostart.entry_path(), root_ / "config/autostart/com.quillmarsh.swaylet.desktop");
  EXPECT_FALSE(autostart.is_enabled());

  ASSERT_TRUE(autostart.enable().has_value());
  EXPECT_TRUE(autostart.is_enabled());
  std::string entry = read(autostart.entry_path());
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Swaylet\n"), std::string::npos);
  // The line breaks on both sides pin a whole line, and the space in the folder name shows that
  // the path went through the quoting.
  EXPECT_NE(entry.find("\nExec=\"/opt/swaylet dir/swaylet\"\n"), std::string::npos);
  // Enabling twice keeps one entry and leaves no temporary file behind.
  ASSERT_TRUE(autostart.enable().has_value());
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(root_ / "config/autostart")) {
    files.push_back(file.path());
  }
  // Comparing the full listing catches a second entry as well as a stray temporary file.
  EXPECT_EQ(files, std::vector<std::filesystem::path>{autostart.entry_path()});

  ASSERT_TRUE(autostart.disable().has_value());
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
  // Disabling what is not there is no failure.
  EXPECT_TRUE(autostart.disable().has_value());
}

TEST_F(TempFolder, AutostartEntrySwitchedOffByTheDesktopCountsAsOff) {
  Autostart autostart(root_, "app", "App", "/usr/bin/app");
  // Both writes go to the same path and the second replaces the first, so each key is tested
  // alone. The file exists both times, which shows that is_enabled looks at the content and not
  // just at presence.
  for (std::string_view off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
    ASSERT_TRUE(
        write_file_atomically(autostart.entry_path(),
                              "[Desktop Entry]\nType=Application\nExec=app\n" + std::string(off))
            .has_value());
    EXPECT_FALSE(autostart.is_enabled()) << off;
  }
}

TEST_F(TempFolder, AtomicWriteReplacesWholeAndReportsFailures) {
  // Neither parent folder exists, so the first write must create both.
  std::filesystem::path file = root_ / "deep/er/file.txt";
  ASSERT_TRUE(write_file_atomically(file, "first").has_value());
  ASSERT_TRUE(write_file_atomically(file, "second").has_value());
  EXPECT_EQ(read(file), "second");
  // A folder in the way of the file.
  std::filesystem::create_directories(root_ / "taken");
  auto failed = write_file_atomically(root_ / "taken", "x");
  ASSERT_FALSE(failed.has_value());
  // The error has to name the path that could not be written.
  EXPECT_NE(failed.error().find("taken"), std::string::npos);
  std::size_t count = 0;
  // The iterator does not descend, so this counts only direct children of the root, where the
  // failed target also lies.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_))
    ++count;
  EXPECT_EQ(count, 2u);  // "deep" and "taken": no temporary left
}

TEST(LinkHandlerEntry, DeclaresTheSchemeAndPassesTheLink) {
  auto entry = link_handler_entry("Swaylet", "/usr/bin/swaylet");
  ASSERT_TRUE(entry.has_value());
  // The field code stands outside the quotes and keeps its single percent sign. Passed as an
  // ordinary argument to desktop_exec it would come out as "%%u" and no link would be filled in.
  EXPECT_NE(entry->find("\nExec=\"/usr/bin/swaylet\" %u\n"), std::string::npos);
  EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/swaylet;\n"), std::string::npos);
}

}  // namespace
}  // namespace swaylet_shell
