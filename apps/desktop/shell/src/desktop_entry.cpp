/*
 * Writes desktop entry files that start the program at login or make it the handler of its link
 * scheme. Both kinds build their command line through desktop_exec, which quotes every part, and
 * reach the disk through write_file_atomically, which swaps a finished file into place. Autostart
 * keeps no state about being on or off: the entry file itself is the answer. Registering a link
 * scheme writes the entry first and then asks GIO to make it the default.
 */
#include "swaylet_shell/desktop_entry.hpp"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace swaylet_shell {
namespace {

std::string quote_argument(std::string_view arg) {
  // Inside double quotes, ", `, $ and \ take a backslash; then the string
  // escape of the value doubles every backslash; % is the field-code sign.
  std::string quoted = "\"";
  // The order of the two passes matters, as the second must also double the backslashes added
  // here. a$b becomes "a\$b" and then "a\\$b", and one backslash in the argument ends up as four.
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

// A line break would end the value and start a new line of the entry. The unsigned type keeps
// UTF-8 bytes from looking negative and being refused.
bool fits_desktop_entry(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

std::string entry_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> desktop_exec(const std::filesystem::path& program,
                                                     std::span<const std::string> args) {
  if (!program.is_absolute()) {
    return std::unexpected("the program path is not absolute: " + program.string());
  }
  std::string exec;
  // The views point into program and args, which outlive this call. The program comes first and is
  // quoted like any argument.
  std::vector<std::string_view> parts = {program.native()};
  for (const std::string& arg : args)
    parts.push_back(arg);
  for (std::string_view part : parts) {
    if (!fits_desktop_entry(part)) {
      return std::unexpected(std::string("a control character cannot stand in a desktop entry"));
    }
    if (!exec.empty())
      exec += ' ';
    exec += quote_argument(part);
  }
  return exec;
}

// Readers see either the old file or the complete new one. The temporary file sits beside the
// target because a rename cannot cross file systems.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return std::unexpected("cannot create " + path.parent_path().string() + ": " + error.message());
  std::string temporary = path.string() + ".XXXXXX";
  // mkstemp writes the chosen name over the X's, so temporary holds the real path from here on.
  int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return std::unexpected("cannot write " + path.string() + ": " + std::strerror(errno));
  auto fail = [&](const std::string& what) {
    // close and unlink may change errno, so the cause is kept first.
    int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(what + " " + path.string() + ": " + std::strerror(saved));
  };
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail("cannot write");
    // A write may take only part of the data; the loop goes on with what is left.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // mkstemp creates the file for its owner alone, so reading is opened up here. The sync comes
  // before the rename, so that after a crash the final name does not stand for data that was not
  // yet stored.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
    return fail("cannot write");
  // fail is not used from here on, since it would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return std::unexpected("cannot replace " + path.string() + ": " + std::strerror(saved));
  }
  return {};
}

Autostart::Autostart(std::filesystem::path config_dir, std::string app_id, std::string app_name,
                     std::filesystem::path program)
    : config_dir_(std::move(config_dir)),
      app_id_(std::move(app_id)),
      app_name_(std::move(app_name)),
      program_(std::move(program)) {}

std::filesystem::path Autostart::entry_path() const {
  return config_dir_ / "autostart" / (app_id_ + ".desktop");
}

// A missing or unreadable entry counts as off.
bool Autostart::is_enabled() const {
  GKeyFile* file = g_key_file_new();
  bool enabled = g_key_file_load_from_file(file, entry_path().c_str(), G_KEY_FILE_NONE, nullptr);
  if (enabled) {
    // An entry the user switched off in the desktop's settings stays, hidden.
    if (g_key_file_get_boolean(file, "Desktop Entry", "Hidden", nullptr))
      enabled = false;
    GError* error = nullptr;
    gboolean gnome =
        g_key_file_get_boolean(file, "Desktop Entry", "X-GNOME-Autostart-enabled", &error);
    // A missing key sets error and leaves the entry on; an explicit false switches it off.
    if (!error && !gnome)
      enabled = false;
    g_clear_error(&error);
  }
  g_key_file_free(file);
  return enabled;
}

// The whole file is replaced, so a Hidden=true left by the desktop's settings disappears and
// autostart is on again.
std::expected<void, std::string> Autostart::enable() const {
  auto exec = desktop_exec(program_, {});
  if (!exec)
    return std::unexpected(exec.error());
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + entry_value(app_name_) +
                      "\nExec=" + *exec +
                      "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  return write_file_atomically(entry_path(), entry);
}

std::expected<void, std::string> Autostart::disable() const {
  std::error_code error;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry_path(), error);
  if (error)
    return std::unexpected("cannot remove " + entry_path().string() + ": " + error.message());
  return {};
}

std::filesystem::path user_config_dir() {
  return g_get_user_config_dir();
}

// The empty path returned on failure is not absolute, so desktop_exec refuses it later.
std::filesystem::path current_program() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::expected<std::string, std::string> link_handler_entry(std::string_view app_name,
                                                           const std::filesystem::path& program) {
  auto exec = desktop_exec(program, {});
  if (!exec)
    return std::unexpected(exec.error());
  // The launcher puts the link in place of %u. It is added after quoting, because as an argument
  // it would turn into %%u and lose its meaning.
  return "[Desktop Entry]\nType=Application\nName=" + entry_value(app_name) + "\nExec=" + *exec +
         " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" +
         std::string(kLinkScheme) + ";\n";
}

std::expected<void, std::string> register_link_scheme(const std::filesystem::path& data_dir,
                                                      std::string_view app_id,
                                                      std::string_view app_name,
                                                      const std::filesystem::path& program) {
  auto entry = link_handler_entry(app_name, program);
  if (!entry)
    return std::unexpected(entry.error());
  std::filesystem::path path = data_dir / "applications" / (std::string(app_id) + ".desktop");
  if (auto written = write_file_atomically(path, *entry); !written)
    return written;
  // By its id, so that the user's mimeapps.list can name it.
  std::string desktop_id = std::string(app_id) + ".desktop";
  GDesktopAppInfo* info = g_desktop_app_info_new(desktop_id.c_str());
  // The lookup by id may not find the entry, so the file just written is then loaded directly.
  if (!info)
    info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info)
    return std::unexpected("cannot read back " + path.string());
  std::string type = "x-scheme-handler/" + std::string(kLinkScheme);
  GError* error = nullptr;
  bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error);
  // Released before the result is checked, so both outcomes free it.
  g_object_unref(info);
  if (!ok) {
    // The message is copied because clearing the error frees it.
    std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected("cannot make Swaylet the handler of swaylet links: " + why);
  }
  return {};
}

}  // namespace swaylet_shell
