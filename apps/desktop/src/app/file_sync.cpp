/*
 * Wraps fsync and flushes a folder through a descriptor opened just for that.
 */
#include "app/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace swaylet_desktop::file_sync {

int system_flush(int fd) {
  return ::fsync(fd);
}

void flush_folder(const std::filesystem::path& folder, const Flush& flush) {
  // The parent_path() of a bare file name is empty and stands for the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)flush(fd);
    ::close(fd);
  }
}

}  // namespace swaylet_desktop::file_sync
