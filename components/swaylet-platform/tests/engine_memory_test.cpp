#include "swaylet_platform/x11/engine_memory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_memory = swaylet_platform::x11::engine_memory;

namespace {

// A process's memory map after the web engine was let go, cut down to the
// kinds of mapping that matter: the engine's library (its code and read-only
// data, its relocated data now read-only, its data), GTK's library, a file
// whose name holds spaces, X shared memory, the heap and anonymous memory.
constexpr std::string_view kSmaps =
    "7f0000000000-7f0000700000 r--p 00000000 08:01 1001                       "
    "/usr/lib/libwebkit2gtk-4.1.so.0\n"
    "Size:               7168 kB\n"
    "Rss:                7200 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "VmFlags: rd mr mw me sd\n"
    "7f0000700000-7f0001400000 r-xp 00700000 08:01 1001                       "
    "/usr/lib/libwebkit2gtk-4.1.so.0\n"
    "Rss:               10972 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "7f0001400000-7f0001700000 r--p 01400000 08:01 1001                       "
    "/usr/lib/libwebkit2gtk-4.1.so.0\n"
    "Rss:                2940 kB\n"
    "Anonymous:          2940 kB\n"
    "Swap:                  0 kB\n"
    "7f0001700000-7f0001740000 rw-p 01700000 08:01 1001                       "
    "/usr/lib/libwebkit2gtk-4.1.so.0\n"
    "Rss:                 244 kB\n"
    "Anonymous:           244 kB\n"
    "Swap:                  0 kB\n"
    "7f0002000000-7f0002100000 r--p 00000000 08:01 1002                       "
    "/usr/lib/libflite_cmu_us_slt.so.1\n"
    "Rss:                   0 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "7f0002100000-7f0002200000 r--p 00100000 08:01 1002                       "
    "/usr/lib/libflite_cmu_us_slt.so.1\n"
    "Rss:                 100 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  8 kB\n"
    "7f0003000000-7f0003400000 r-xp 00000000 08:01 1003                       "
    "/usr/lib/libgtk-3.so.0\n"
    "Rss:                6368 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "7f0004000000-7f0004010000 r--p 00000000 08:01 1004                       "
    "/opt/engine data/voices.bin\n"
    "Rss:                  64 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "7f0005000000-7f0007000000 rw-s 00000000 00:01 3801138                    "
    "/SYSV00000000 (deleted)\n"
    "Rss:                6680 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "55dd17315000-55dd17846000 rw-p 00000000 00:00 0                          [heap]\n"
    "Rss:                4820 kB\n"
    "Anonymous:          4820 kB\n"
    "Swap:                  0 kB\n"
    "7f0008000000-7f0008100000 r--p 00000000 00:00 0 \n"
    "Rss:                  12 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n";

const engine_memory::MappedFiles kEngineFiles{
    "/usr/lib/libwebkit2gtk-4.1.so.0",
    "/usr/lib/libflite_cmu_us_slt.so.1",
    "/opt/engine data/voices.bin",
    "/SYSV00000000 (deleted)",
};

std::vector<std::uintptr_t> starts(const std::vector<engine_memory::Mapping>& mappings) {
  std::vector<std::uintptr_t> found;
  for (const auto& mapping : mappings)
    found.push_back(mapping.start);
  return found;
}

}  // namespace

TEST(EngineMemory, OnlyTheEngineFilesUnchangedReadOnlyResidentMappingsAreDropped) {
  const auto dropped = engine_memory::droppable_mappings(kSmaps, kEngineFiles);
  // The engine's code and read-only data, and the file with spaces in its
  // name. Not: its relocated data (changed in place), its data (writable),
  // flite's empty mapping and its mapping with a swapped page, GTK (not the
  // engine's), shared memory (writable), the heap, anonymous memory.
  EXPECT_EQ(starts(dropped),
            (std::vector<std::uintptr_t>{0x7f0000000000, 0x7f0000700000, 0x7f0004000000}));
  ASSERT_EQ(dropped.size(), 3u);
  EXPECT_EQ(dropped[0].end, 0x7f0000700000u);
  EXPECT_EQ(dropped[0].resident_kb, 7200u);
  EXPECT_EQ(dropped[2].path, "/opt/engine data/voices.bin");
}

TEST(EngineMemory, WhatALoadBroughtIsTheFilesMappedAfterItAndNotBefore) {
  const std::string before_text =
      "55dd17315000-55dd17846000 rw-p 00000000 00:00 0                          [heap]\n"
      "7f0003000000-7f0003400000 r-xp 00000000 08:01 1003    /usr/lib/libgtk-3.so.0\n"
      "7f0003400000-7f0003500000 r--p 00400000 08:01 1003    /usr/lib/libgtk-3.so.0\n"
      "7f0009000000-7f0009400000 rw-s 00000000 00:01 3801137 /SYSV00000000 (deleted)\n";
  const auto before = engine_memory::mapped_files_in(before_text);
  EXPECT_EQ(before,
            (engine_memory::MappedFiles{"/SYSV00000000 (deleted)", "/usr/lib/libgtk-3.so.0"}));
  // The engine's load maps its libraries; GTK was there before.
  const auto after = engine_memory::mapped_files_in(kSmaps);
  EXPECT_EQ(engine_memory::brought(before, after),
            (engine_memory::MappedFiles{"/opt/engine data/voices.bin",
                                        "/usr/lib/libflite_cmu_us_slt.so.1",
                                        "/usr/lib/libwebkit2gtk-4.1.so.0"}));
}

namespace {

// The resident kB of this process's mapping that starts at `start`.
std::size_t resident_kb(const void* start) {
  std::ifstream file("/proc/self/smaps");
  std::ostringstream text;
  text << file.rdbuf();
  std::istringstream lines(text.str());
  std::string line;
  bool in = false;
  char head[32];
  std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
  while (std::getline(lines, line)) {
    if (line.find('-') != std::string::npos && line.find(':') > line.find(' '))
      in = line.starts_with(head);
    else if (in && line.starts_with("Rss:"))
      return std::strtoul(line.c_str() + 4, nullptr, 10);
  }
  return 0;
}

}  // namespace

TEST(EngineMemory, HandingBackDropsUnchangedPagesAndKeepsChangedOnes) {
  char path[] = "/tmp/swaylet-engine-memory-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::size_t size = 64 * 1024;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
  // Read-only as the file is; and a copy changed in place, then made read-only
  // as the loader does with relocated data.
  auto* clean = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
  auto* changed =
      static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  close(fd);
  ASSERT_NE(clean, MAP_FAILED);
  ASSERT_NE(changed, MAP_FAILED);
  long sum = 0;
  for (std::size_t i = 0; i < size; i += 4096) {
    sum += clean[i];
    changed[i] = '#';
  }
  ASSERT_EQ(mprotect(changed, size, PROT_READ), 0);
  ASSERT_GT(resident_kb(clean), 0u);

  auto handback = engine_memory::hand_back({path});
  ASSERT_TRUE(handback.has_value());
  EXPECT_EQ(handback->mappings, 1u);
  EXPECT_EQ(resident_kb(clean), 0u);
  EXPECT_EQ(resident_kb(changed), size / 1024);
  // The dropped pages read back as the file's; the changed copy keeps its change.
  EXPECT_EQ(std::string(clean, size), bytes);
  for (std::size_t i = 0; i < size; i += 4096)
    EXPECT_EQ(changed[i], '#') << i;
  EXPECT_GT(sum, 0);
  munmap(const_cast<char*>(clean), size);
  munmap(changed, size);
  unlink(path);
}
