/*
 * Covers how a display name is cut out of a GECOS field, and how KeptName serves that name while a
 * slow lookup is still running on another thread.
 */
#include "app/user_name.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using swaylet_desktop::user_name::from_gecos;
using swaylet_desktop::user_name::KeptName;

TEST(UserName, TheFullNameIsTheCommentFieldBeforeItsFirstComma) {
  // Trimming includes Unicode spaces such as U+00A0 and U+2003. Invalid UTF-8 gives an empty name
  // rather than a repaired one.
  const std::pair<const char*, const char*> rows[] = {
      {"Priya Raman,Room 4,555-0100,,", "Priya Raman"},
      {"  Sam  ", "Sam"},
      {"\u00a0Anjali\u2003", "Anjali"},
      {"   ", ""},
      {",Room 4", ""},
      {"", ""},
      {"Kavitha Subramanian Venkataraman Iyer", "Kavitha Subramanian Venkataraman Iyer"},
      {"Bad \xff name", ""},
  };
  for (const auto& [gecos, name] : rows)
    EXPECT_EQ(from_gecos(gecos), name) << gecos;
}

TEST(KeptName, AskingNeverWaitsForTheLookupWhichRunsOnce) {
  KeptName kept;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> lookups{0};
  const auto slow_directory = [&] {
    ++lookups;
    answered.wait();
    return std::string("Priya Raman");
  };
  std::thread reader([&] { kept.read(slow_directory); });
  // While the directory keeps the lookup waiting, the name is empty at once.
  EXPECT_EQ(kept.get(), "");
  // A zero timeout only asks whether the lookup has finished, so it returns at once.
  EXPECT_FALSE(kept.wait_read(std::chrono::milliseconds(0)));
  answer.set_value();
  EXPECT_TRUE(kept.wait_read(std::chrono::seconds(30)));
  reader.join();
  EXPECT_EQ(kept.get(), "Priya Raman");
  // The name is already kept, so this call must return without running the function again; the
  // count stays at 1.
  kept.read(slow_directory);
  EXPECT_EQ(lookups.load(), 1);
}

}  // namespace
