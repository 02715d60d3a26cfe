#include "app/user_name.hpp"

#include <gtest/gtest.h>

namespace {

using swaylet_desktop::user_name::from_gecos;

TEST(UserName, TheFullNameIsTheCommentFieldBeforeItsFirstComma) {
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

}  // namespace
