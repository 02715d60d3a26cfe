#include "swaylet_platform/x11/engine_memory.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <malloc.h>
#include <sys/mman.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace swaylet_platform::x11::engine_memory {

namespace {

// One mapping's line of a maps text: "start-end perms offset dev inode  path".
struct Header {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::string_view perms;
  std::string_view path;  // empty for anonymous memory
};

std::string_view next_field(std::string_view& line) {
  const auto begin = line.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(begin);
  const auto end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

std::optional<std::uintptr_t> hex(std::string_view text) {
  std::uintptr_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

std::optional<Header> read_header(std::string_view line) {
  const std::string_view range = next_field(line);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  auto start = hex(range.substr(0, dash));
  auto end = hex(range.substr(dash + 1));
  if (!start || !end)
    return std::nullopt;
  Header header{*start, *end, next_field(line), {}};
  for (int skipped = 0; skipped < 3; ++skipped)  // offset, device, inode
    next_field(line);
  const auto path = line.find_first_not_of(' ');
  if (path != std::string_view::npos)
    header.path = line.substr(path);
  return header;
}

bool is_file(std::string_view path) {
  return path.starts_with('/');
}

// The kB of a field line such as "Anonymous:      12 kB" when it is `key`.
std::optional<std::size_t> field_kb(std::string_view line, std::string_view key) {
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
    return std::nullopt;
  line.remove_prefix(key.size() + 1);
  const std::string_view number = next_field(line);
  std::size_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  return value;
}

template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    visit(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

std::expected<std::string, Error> read_proc(const char* path) {
  std::ifstream file(path);
  if (!file)
    return std::unexpected(Error::maps_unreadable);
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad())
    return std::unexpected(Error::maps_unreadable);
  return std::move(text).str();
}

// Cairo sends pictures to the X server through shared memory pools it makes
// as windows need them (tens of megabytes for a large window) and frees a
// pool that is all free only when it next hands out or takes back a piece.
// After the last large window closed nothing may do so for hours; one small
// picture made and dropped lets it free them.
void let_go_of_free_drawing_pools() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  // Cairo frees only what the server is done with.
  XSync(xdisplay, False);
  const int screen = DefaultScreen(xdisplay);
  cairo_surface_t* root = cairo_xlib_surface_create(xdisplay, DefaultRootWindow(xdisplay),
                                                    DefaultVisual(xdisplay, screen), 1, 1);
  cairo_surface_t* picture = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(root);
}

}  // namespace

std::string_view message(Error error) {
  switch (error) {
    case Error::maps_unreadable:
      return "this process's memory map could not be read";
  }
  return "unknown error";
}

MappedFiles mapped_files_in(std::string_view maps_text) {
  MappedFiles files;
  for_each_line(maps_text, [&](std::string_view line) {
    if (auto header = read_header(line); header && is_file(header->path))
      files.emplace(header->path);
  });
  return files;
}

std::expected<MappedFiles, Error> mapped_files() {
  auto text = read_proc("/proc/self/maps");
  if (!text)
    return std::unexpected(text.error());
  return mapped_files_in(*text);
}

MappedFiles brought(const MappedFiles& before, const MappedFiles& after) {
  MappedFiles added;
  for (const auto& path : after) {
    if (!before.contains(path))
      added.insert(path);
  }
  return added;
}

std::vector<Mapping> droppable_mappings(std::string_view smaps_text,
                                        const MappedFiles& engine_files) {
  std::vector<Mapping> found;
  // The mapping being read: its fields follow its header line.
  struct Current {
    Mapping mapping;
    bool candidate = false;
    bool changed = false;  // a page changed in place or swapped out
  } current;
  auto finish = [&] {
    if (current.candidate && !current.changed && current.mapping.resident_kb > 0)
      found.push_back(current.mapping);
    current = {};
  };
  for_each_line(smaps_text, [&](std::string_view line) {
    if (auto header = read_header(line)) {
      finish();
      current.mapping = {header->start, header->end, std::string(header->path), 0};
      // Writable pages may hold what was written; a mapping of a file that
      // is gone stays out too.
      current.candidate = header->perms.size() == 4 && header->perms[1] != 'w' &&
                          is_file(header->path) && engine_files.contains(header->path);
      return;
    }
    if (auto rss = field_kb(line, "Rss"))
      current.mapping.resident_kb = *rss;
    else if (auto anonymous = field_kb(line, "Anonymous"); anonymous && *anonymous > 0)
      current.changed = true;
    else if (auto swapped = field_kb(line, "Swap"); swapped && *swapped > 0)
      current.changed = true;
  });
  finish();
  return found;
}

std::expected<Handback, Error> hand_back(const MappedFiles& engine_files) {
  auto text = read_proc("/proc/self/smaps");
  if (!text)
    return std::unexpected(text.error());
  Handback handback;
  for (const auto& mapping : droppable_mappings(*text, engine_files)) {
    // Every page is the file's own, so the next access reads the same bytes
    // back; a mapping the kernel refuses (locked) keeps its pages.
    if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                MADV_DONTNEED) == 0) {
      handback.mappings += 1;
      handback.resident_kb += mapping.resident_kb;
    }
  }
  // The engine's views freed most of what they held in malloc's heap.
  malloc_trim(0);
  let_go_of_free_drawing_pools();
  return handback;
}

}  // namespace swaylet_platform::x11::engine_memory
