#pragma once

// What the web engine leaves in this process once it is let go. Its
// libraries stay loaded (they register GLib types that cannot be taken back),
// but nothing of them runs until the next web view, so their pages need not
// stay resident: dropped, they are read back from the page cache as they are
// used again.
//
// The kernel's reclaim advice (MADV_PAGEOUT) pages out a library's pages only
// for a process that owns the file or may write it, so never for a user's
// process and a system library. Instead the mappings whose every page is the
// file's own (read-only, none changed in place, none swapped) are dropped
// from the process, which is exact: a later access maps the same bytes again.
// Mappings holding relocated data are left alone.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace swaylet_platform::x11::engine_memory {

enum class Error {
  maps_unreadable,  // /proc/self/maps or smaps could not be read
};

std::string_view message(Error error);

// Files mapped into a process, by path.
using MappedFiles = std::set<std::string, std::less<>>;

// The files a /proc/<pid>/maps (or smaps) text maps: paths only, never the
// kernel's pseudo-mappings ([heap], [stack]) or anonymous memory.
MappedFiles mapped_files_in(std::string_view maps_text);

// The files mapped into this process now.
std::expected<MappedFiles, Error> mapped_files();

// The files in `after` that are not in `before`: what a load brought.
MappedFiles brought(const MappedFiles& before, const MappedFiles& after);

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::string path;
  std::size_t resident_kb = 0;
};

// The mappings in a /proc/<pid>/smaps text of the files in `engine_files`
// whose pages may be dropped: not writable, with no page changed in place
// (Anonymous) or swapped out, and with pages resident.
std::vector<Mapping> droppable_mappings(std::string_view smaps_text,
                                        const MappedFiles& engine_files);

struct Handback {
  std::size_t mappings = 0;     // mappings dropped
  std::size_t resident_kb = 0;  // what they held resident before
};

// Drops the resident pages of this process's mappings of `engine_files`,
// then gives back the free memory malloc keeps and the X shared memory that
// cairo keeps for drawing windows no longer there. Main thread, with no web
// view left. A mapping the kernel refuses is skipped.
std::expected<Handback, Error> hand_back(const MappedFiles& engine_files);

}  // namespace swaylet_platform::x11::engine_memory
