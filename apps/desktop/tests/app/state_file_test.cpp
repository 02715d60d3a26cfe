/*
 * Exercises loading, saving and holding of the state file on a real temporary folder, and the
 * rules that pick the application's folder. Saves go through a Saver, which writes a `.tmp`
 * sibling and renames it over the real name; the before-rename hook lets a test look at, count or
 * interrupt that moment. Loading gives back the stored state, or defaults when there is no usable
 * file, and sets a malformed one aside as `.bad`. The folder tests cover the lookup, the private
 * mode and the agreement with the shell's own function.
 */
#include "app/state_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/app_paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace state_file = swaylet_desktop::state_file;
using swaylet_core::app_state::AppState;

// Each object has a new folder and removes it with its content at the end of its scope, so no test
// or loop pass meets files of another. Declare it before the Saver that writes there, as locals
// are destroyed in reverse order.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "swaylet-state-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload reports instead of throwing; an exception leaving a destructor would
    // end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode gives the bytes as they are on disk. A file that cannot be opened reads as an empty
// text.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

AppState with_charm(std::string charm) {
  AppState s;
  s.charm = std::move(charm);
  return s;
}

// getline drops the line ends, and a last line without one still counts: "a\nb" and "a\nb\n" both
// give two entries.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

// Having no file is an ordinary case, so nothing is logged and nothing is set aside, unlike the
// malformed texts of the next test.
TEST(StateFile, MissingFileGivesDefaultsQuietly) {
  TempFolder dir;
  std::ostringstream log;
  EXPECT_EQ(state_file::load(dir.path() / "state.json", log), AppState{});
  EXPECT_EQ(log.str(), "");
  EXPECT_FALSE(fs::exists(dir.path() / "state.json.bad"));
}

TEST(StateFile, AnUnreadableFileIsKeptAsideWithOneLine) {
  // One bad part rejects the whole file: in the fourth row the favorites are well formed, yet the
  // result is plain defaults, and they survive only in the `.bad` copy. A repeated key and bytes
  // that are not UTF-8 count as malformed too.
  const std::string_view cases[] = {
      "",
      "[1]",
      "{\"charm\": \"a\"} trailing",
      "{\"charm\": 5, \"favorites\": [\"lucky-star\"]}",
      "{\"preferences\": {\"motion\": \"calm\"}, \"favorites\": [\"x\"]}",
      "{\"placement\": {\"display\": \"a\"}}",
      "{\"charm\": \"a\", \"charm\": \"b\"}",
      "{\"charm\": \"\xff\xfe\"}",
  };
  for (const std::string_view text : cases) {
    // A new folder for each text, so that a `.bad` file from one row cannot satisfy the checks of
    // the next.
    TempFolder dir;
    const fs::path path = dir.path() / "state.json";
    write(path, text);
    std::ostringstream log;
    EXPECT_EQ(state_file::load(path, log), AppState{}) << text;
    EXPECT_FALSE(fs::exists(path)) << text;
    EXPECT_EQ(read(dir.path() / "state.json.bad"), text);
    const auto logged = lines(log.str());
    ASSERT_EQ(logged.size(), 1u) << log.str();
    EXPECT_TRUE(logged[0].starts_with("[swaylet] ")) << logged[0];
    EXPECT_NE(logged[0].find("state.json.bad"), std::string::npos) << logged[0];
  }
}

TEST(StateFile, AReadableFileLoadsAndStaysWhereItIs) {
  TempFolder dir;
  const fs::path path = dir.path() / "state.json";
  // The unknown key "extra" does not make a file malformed, and what the text leaves out keeps its
  // default. 0.5 has an exact float value, so comparing with == holds.
  write(path, R"({"charm": "lucky-star", "preferences": {"volume": 0.5}, "extra": true})");
  AppState expected = with_charm("lucky-star");
  expected.preferences.volume = 0.5f;
  std::ostringstream log;
  EXPECT_EQ(state_file::load(path, log), expected);
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(fs::exists(path));
}

TEST(StateFile, SaveWritesThePrettyFileThroughTheTemporarySibling) {
  TempFolder dir;
  // Neither "data" nor the folder below it exists yet, so the save has to create both levels.
  const fs::path folder = dir.path() / "data" / "com.quillmarsh.swaylet";
  state_file::Saver saver(folder / "state.json");
  bool temporary_seen = false;
  // The hook runs when the temporary file is written and the rename is still to come. Seeing only
  // the `.tmp` name here shows that the content was not first written under the final name.
  saver.set_before_rename([&] {
    temporary_seen = fs::exists(folder / "state.json.tmp") && !fs::exists(folder / "state.json");
  });
  const AppState state = with_charm("lucky-star");
  std::ostringstream log;
  ASSERT_TRUE(saver.save([&] { return state; }, log));
  EXPECT_TRUE(temporary_seen);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(read(folder / "state.json"), swaylet_core::app_state::write(state));
  EXPECT_FALSE(fs::exists(folder / "state.json.tmp"));
  // The folder did not exist: it is made private to the user.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(state_file::load(folder / "state.json", log), state);
}

TEST(StateFile, AFailedSaveReportsAndLeavesTheOldFile) {
  TempFolder dir;
  const fs::path path = dir.path() / "state.json";
  state_file::Saver saver(path);
  ASSERT_TRUE(saver.save([] { return with_charm("old"); }));
  const std::string old_text = read(path);
  // A folder where the temporary file should go makes the write fail the
  // same way for every user, root included.
  fs::create_directory(dir.path() / "state.json.tmp");
  std::ostringstream log;
  const auto saved = saver.save([] { return with_charm("new"); }, log);
  ASSERT_FALSE(saved);
  EXPECT_EQ(lines(log.str()),
            std::vector<std::string>{"[swaylet] could not save state: " + saved.error()});
  // This is the system's own text for EISDIR: the reported error must carry the cause, not just
  // say that saving failed.
  EXPECT_NE(saved.error().find("Is a directory"), std::string::npos) << saved.error();
  EXPECT_EQ(read(path), old_text);
}

TEST(StateFile, AWriterKilledBeforeTheRenameLeavesTheOldStateIntact) {
  TempFolder dir;
  const fs::path path = dir.path() / "state.json";
  {
    // The inner scope ends this Saver before the fork, so the child does not inherit a copy of it.
    state_file::Saver saver(path);
    ASSERT_TRUE(saver.save([] { return with_charm("old"); }));
  }
  const std::string old_text = read(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    state_file::Saver saver(path);
    // SIGKILL cannot be caught, so no destructor or cleanup runs in the child. The disk stays as
    // it was between the finished temporary file and the rename.
    saver.set_before_rename([] { ::kill(::getpid(), SIGKILL); });
    (void)saver.save([] { return with_charm("new"); });
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that got past the hook would exit normally with 0 and fail here, so the checks below
  // cannot pass without the kill having happened.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  EXPECT_EQ(read(path), old_text);
  std::ostringstream log;
  EXPECT_EQ(state_file::load(path, log), with_charm("old"));
  EXPECT_EQ(log.str(), "");
  // What the killed writer left behind is complete but never read; the next
  // save writes over it.
  EXPECT_EQ(read(dir.path() / "state.json.tmp"), swaylet_core::app_state::write(with_charm("new")));
  state_file::Saver saver(path);
  ASSERT_TRUE(saver.save([] { return with_charm("newer"); }));
  EXPECT_EQ(state_file::load(path, log), with_charm("newer"));
  EXPECT_FALSE(fs::exists(dir.path() / "state.json.tmp"));
}

// Each save raises in_flight when it asks for the state and lowers it just before its rename. If a
// second save could ask in between, the counter would reach 2, and most_in_flight would show it.
TEST(StateFile, SavesFromManyThreadsNeverOverlapAndEndWithTheNewestState) {
  TempFolder dir;
  state_file::Saver saver(dir.path() / "state.json");
  std::mutex state_lock;
  AppState state;
  std::atomic<int> in_flight = 0;
  std::atomic<int> most_in_flight = 0;
  saver.set_before_rename([&] {
    // Still inside the save that counted itself in below.
    most_in_flight = std::max(most_in_flight.load(), in_flight.load());
    --in_flight;
  });

  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        {
          // The lock must be dropped before save(), because the function passed to it takes the
          // same non-recursive mutex on this thread and would otherwise deadlock.
          const std::lock_guard lock(state_lock);
          state.preferences.news_read.push_back(std::to_string(t) + "-" + std::to_string(round));
        }
        ASSERT_TRUE(saver.save([&] {
          ++in_flight;
          const std::lock_guard lock(state_lock);
          return state;
        }));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(most_in_flight.load(), 1);
  std::ostringstream log;
  const AppState on_disk = state_file::load(dir.path() / "state.json", log);
  // 8 threads with 20 rounds each add 160 entries. Every save reads the state during its own turn
  // and after its own entry was added, so the last one to run has them all.
  EXPECT_EQ(on_disk.preferences.news_read.size(), std::size_t{kThreads * kRounds});
  EXPECT_EQ(on_disk, state);
}

TEST(StateFile, HeldSavesBecomeOneWriteOfTheNewestStateAtTheRelease) {
  TempFolder dir;
  const fs::path path = dir.path() / "state.json";
  state_file::Saver saver(path);
  int writes = 0;
  saver.set_before_rename([&] { ++writes; });
  AppState state = with_charm("first");

  // While held, save() reports success without writing; it only leaves a write owed.
  saver.hold();
  ASSERT_TRUE(saver.save([&] { return state; }));
  state = with_charm("second");
  ASSERT_TRUE(saver.save([&] { return state; }));
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(fs::exists(path));

  // Changed after the last held save, so the file shows whose state is written: the one that
  // release() asks for, not one remembered from a save.
  state = with_charm("third");
  ASSERT_TRUE(saver.release([&] { return state; }));
  EXPECT_EQ(writes, 1);
  std::ostringstream log;
  EXPECT_EQ(state_file::load(path, log), with_charm("third"));

  // Released, saves write at once; a release with no save owed writes nothing.
  ASSERT_TRUE(saver.save([] { return with_charm("fourth"); }));
  EXPECT_EQ(writes, 2);
  // No save falls between this hold and its release, so nothing is owed and the count stays at 2.
  saver.hold();
  ASSERT_TRUE(saver.release([] { return with_charm("never written"); }));
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(state_file::load(path, log), with_charm("fourth"));
}

TEST(StateFile, AReleaseThatCannotWriteReportsLikeASave) {
  TempFolder dir;
  const fs::path path = dir.path() / "state.json";
  fs::create_directory(dir.path() / "state.json.tmp");
  state_file::Saver saver(path);
  saver.hold();
  // The blocked temporary name does not matter yet, since a held save touches no file. The failure
  // comes out at the release.
  ASSERT_TRUE(saver.save([] { return with_charm("held"); }));
  std::ostringstream log;
  const auto released = saver.release([] { return with_charm("held"); }, log);
  ASSERT_FALSE(released);
  EXPECT_EQ(lines(log.str()),
            std::vector<std::string>{"[swaylet] could not save state: " + released.error()});
}

TEST(AppPaths, FollowTheXdgDataFolder) {
  struct Case {
    std::optional<std::string_view> xdg;
    std::optional<std::string_view> home;
    const char* folder;  // nullptr: no folder
  };
  // An XDG value counts only when it is an absolute path; missing, empty or relative, it gives way
  // to `.local/share` under home. Home must be absolute as well, so "data" with "home" ends in the
  // error.
  const Case cases[] = {
      {"/data", "/home/u", "/data/com.quillmarsh.swaylet"},
      {std::nullopt, "/home/u", "/home/u/.local/share/com.quillmarsh.swaylet"},
      {"", "/home/u", "/home/u/.local/share/com.quillmarsh.swaylet"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.quillmarsh.swaylet"},
      {"/data", std::nullopt, "/data/com.quillmarsh.swaylet"},
      {std::nullopt, std::nullopt, nullptr},
      {std::nullopt, "", nullptr},
      {"data", "home", nullptr},
  };
  for (const Case& c : cases) {
    const auto paths = swaylet_desktop::app_paths(c.xdg, c.home);
    if (c.folder == nullptr) {
      ASSERT_FALSE(paths);
      EXPECT_EQ(paths.error(), "no home folder");
      continue;
    }
    ASSERT_TRUE(paths) << c.folder;
    EXPECT_EQ(paths->folder, fs::path(c.folder));
    EXPECT_EQ(paths->state_file, fs::path(c.folder) / "state.json");
    EXPECT_EQ(paths->charms, fs::path(c.folder) / "charms");
    EXPECT_EQ(paths->own_charms, fs::path(c.folder) / "own-charms");
  }
}

TEST(AppPaths, PrivateFolderIsCreatedOnceAndAFileInTheWayIsAnError) {
  TempFolder dir;
  const fs::path folder = dir.path() / "a" / "b";
  ASSERT_TRUE(swaylet_desktop::create_private_folder(folder));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder that is already there is a success, so callers need not check first.
  EXPECT_TRUE(swaylet_desktop::create_private_folder(folder));

  write(dir.path() / "file", "x");
  EXPECT_FALSE(swaylet_desktop::create_private_folder(dir.path() / "file"));

  // A folder an earlier version left open keeps its content and is closed.
  const fs::path open = dir.path() / "open";
  fs::create_directories(open);
  write(open / "state.json", "{}");
  // The mode is set explicitly because the one create_directories gives depends on the umask of
  // whoever runs the test.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ASSERT_TRUE(swaylet_desktop::create_private_folder(open));
  ASSERT_EQ(::stat(open.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(open / "state.json"));
}

TEST(AppPaths, TheShellAndTheApplicationAgreeOnTheFolder) {
  TempFolder dir;
  const std::string data = (dir.path() / "data").string();
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied into a string, because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const auto made = swaylet_shell::create_app_folder(swaylet_desktop::kAppIdentifier);
  const auto paths = swaylet_desktop::app_paths_from_environment();
  // Put back before the first ASSERT, which returns from the test on failure and would leave the
  // changed variable to later tests in this process.
  if (kept)
    ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(made) << made.error();
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(*made, paths->folder);
  struct stat info {};
  ASSERT_EQ(::stat(made->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
