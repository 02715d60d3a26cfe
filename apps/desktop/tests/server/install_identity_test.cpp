/*
 * Checks how the app gets an install identifier and a readable computer name. The identifier is a
 * well-formed stored one, else one derived from the machine id file, else a random one. The name
 * comes from the first usable source and is tidied to a short single line.
 */
#include "server/install_identity.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "swaylet_core/install_id.hpp"

namespace {

namespace fs = std::filesystem;
using swaylet_desktop::ensure_install_id;

// Provides a machine id file in a fresh folder of its own and removes the folder at the end of the
// scope. Null content means that the file does not exist, which is a different case from an empty
// file.
class MachineIdFile {
 public:
  explicit MachineIdFile(const char* content) {
    std::string pattern = (fs::temp_directory_path() / "swaylet-id-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable buffer
    // and not a constant.
    folder_ = ::mkdtemp(pattern.data());
    if (content != nullptr) {
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before anyone reads it.
      std::ofstream(path()) << content;
    }
  }
  ~MachineIdFile() {
    // The error code overload is used because an exception must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path path() const { return folder_ / "machine-id"; }

 private:
  fs::path folder_;
};

TEST(InstallIdentity, AWellFormedStoredIdentifierIsKept) {
  const MachineIdFile machine("4c4c4544003e5a1080528cc04f4d3532\n");
  const std::string stored = "00000000-0000-0000-0000-000000000000";
  EXPECT_EQ(ensure_install_id(stored, machine.path()), stored);
}

// A missing, malformed or empty stored value gives way to the derived one. The upper-case row
// spells the same identifier, yet the result is in lower case, so a stored value in capitals is
// not returned as it stands.
TEST(InstallIdentity, OtherwiseTheMachineIdGivesTheSameIdentifierEveryTime) {
  const MachineIdFile machine("4c4c4544003e5a1080528cc04f4d3532\n");
  const std::optional<std::string> cases[] = {std::nullopt, "A4CEB9D0-8392-481B-B74B-FCBE3DCA5D67",
                                              "not an id", ""};
  for (const auto& stored : cases) {
    EXPECT_EQ(ensure_install_id(stored, machine.path()), "a4ceb9d0-8392-481b-b74b-fcbe3dca5d67");
  }
}

// A missing file, an empty one and two short texts are all refused as a source. Two calls on the
// same file differ, so nothing is derived from its content.
TEST(InstallIdentity, WithoutAUsableMachineIdARandomVersion4Identifier) {
  for (const char* content : {static_cast<const char*>(nullptr), "", "0000-0000\n", "1234567\n"}) {
    const MachineIdFile machine(content);
    const auto first = ensure_install_id(std::nullopt, machine.path());
    const auto second = ensure_install_id(std::nullopt, machine.path());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(swaylet_core::install_id::is_valid(*first)) << *first;
    // In the text form, index 14 is the version digit and index 19 carries the variant, which
    // limits it to 8, 9, a or b.
    EXPECT_EQ((*first)[14], '4');
    EXPECT_NE(std::string_view("89ab").find((*first)[19]), std::string_view::npos) << *first;
    EXPECT_NE(*first, *second);
  }
}

// COMPUTERNAME comes before HOSTNAME, and the host name is the last resort. Only the host name has
// its ".local" endings removed and hyphens turned into spaces in these rows: "my-box.local.local"
// gives "my box". With no source at all the result is empty.
TEST(ComputerName, TheFirstUsableSourceWins) {
  struct Case {
    std::optional<std::string_view> computername;
    std::optional<std::string_view> hostname;
    std::string_view host;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Priya's Laptop", "ignored", "box", "Priya's Laptop"},
      // A blank COMPUTERNAME skips HOSTNAME as well.
      {"  ", "ignored", "desk-top.local", "desk top"},
      {std::nullopt, "studio", "box", "studio"},
      {std::nullopt, " \t", "my-box.local.local", "my box"},
      {std::nullopt, std::nullopt, "", ""},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(swaylet_desktop::computer_name(row.computername, row.hostname, row.host),
              row.expected);
  }
}

// Runs of white space and control characters become one space, including the three-byte em space
// and the two-byte U+0085, and the ends are trimmed.
TEST(ComputerName, TidiedToOneShortLine) {
  using swaylet_desktop::clean_device_name;
  EXPECT_EQ(clean_device_name(" Priya's\tdesk \n\n  top\xE2\x80\x83! "), "Priya's desk top !");
  EXPECT_EQ(clean_device_name("bell\x07 and\xC2\x85next"), "bell and next");
  EXPECT_EQ(clean_device_name(std::string(80, 'x')), std::string(60, 'x'));
  // The limit of 60 counts code points, not bytes: 58 letters, a space and one three-byte letter
  // make 60, and the vowel sign after it is cut off.
  EXPECT_EQ(clean_device_name(std::string(58, 'x') + " \xE0\xAE\xA4\xE0\xAE\xBE"),
            std::string(58, 'x') + " \xE0\xAE\xA4");
  // A lone byte that is not valid UTF-8 becomes the replacement character U+FFFD, so the result is
  // always valid text here.
  EXPECT_EQ(clean_device_name("caf\xE9"), "caf\xEF\xBF\xBD");
}

}  // namespace
