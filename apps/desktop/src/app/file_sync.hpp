#pragma once

// Getting what was written onto the disk before it replaces anything: a file
// is flushed before the rename that puts it in place, and its folder after,
// so a power cut leaves either the old file or the whole new one.

#include <filesystem>
#include <functional>

namespace swaylet_desktop::file_sync {

// Flushes one open file or folder to the disk: 0, or -1 with errno set.
// The program's is fsync(2); tests hand in one that watches.
using Flush = std::function<int(int fd)>;

int system_flush(int fd);

// Flushes a folder, so that a rename or a creation inside it lasts. A folder
// that cannot be opened for this is no reason to call a write failed.
void flush_folder(const std::filesystem::path& folder, const Flush& flush = system_flush);

}  // namespace swaylet_desktop::file_sync
