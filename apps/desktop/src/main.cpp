// The process entry: one running instance, the shell with the embedded web
// interface, then setup on the main loop.

#include <fmt/format.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/app_paths.hpp"
#include "app/start_trace.hpp"
#include "app/user_name.hpp"
#include "charm/charms.hpp"
#include "charm/x11_overlay.hpp"
#include "commands.hpp"
#include "controller.hpp"
#include "entry.hpp"
#include "integration/links.hpp"
#include "integration/menu.hpp"
#include "integration/shell_desktop.hpp"
#include "integration/shortcuts.hpp"
#include "server/install_identity.hpp"
#include "server/server.hpp"
#include "swaylet_shell/app_context.hpp"
#include "swaylet_shell/desktop_entry.hpp"
#include "swaylet_shell/main_loop.hpp"
#include "swaylet_shell/shell.hpp"
#include "swaylet_shell/single_instance.hpp"
#include "swaylet_web/assets.hpp"

namespace {

using namespace swaylet_desktop;

constexpr std::size_t kContextStackBytes = 8u << 20;

struct ContextJob {
  std::expected<swaylet_shell::AppContext, std::string> result =
      std::unexpected(std::string("not built"));
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = swaylet_shell::generated_context({swaylet_web::assets(), {}});
  return nullptr;
}

// The shell's context is built on a thread with an 8 MiB stack, as the
// generated tables are deep.
std::expected<swaylet_shell::AppContext, std::string> context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    return std::unexpected(std::string("unable to create thread with 8MiB stack"));
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

std::int64_t utc_offset_now() {
  // localtime_r alone keeps the zone it first read: a zone changed while the
  // program runs counts from the next call only after tzset.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// What the process said on the session bus last (the tray leaving, the answer
// to the menu click that quit) goes out before the process ends with it.
void flush_session_bus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr)
    return;
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

std::string host_computer_name() {
  char name[257] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    name[0] = '\0';
  }
  return computer_name(environment("COMPUTERNAME"), environment("HOSTNAME"), name);
}

}  // namespace

int main(int argc, char** argv) {
  start_trace::mark("main");
  const std::vector<std::string> args(argv, argv + argc);

  // A second launch hands its arguments over and ends before anything else.
  auto instance = swaylet_shell::SingleInstance::claim(kAppIdentifier, args);
  if (instance.handed_over()) {
    return 0;
  }
  start_trace::mark("single instance claimed");

  if (auto desktop = swaylet_shell::init_desktop(&argc, &argv); !desktop) {
    fmt::print(stderr, "[swaylet] {}\n", desktop.error());
    return 1;
  }
  start_trace::mark("display open");

  auto context = context_on_large_stack();
  if (!context) {
    fmt::print(stderr, "[swaylet] error while running the application: {}\n", context.error());
    return 101;
  }
  start_trace::mark("context built");
  auto shell = swaylet_shell::Shell::create(std::move(*context));
  if (!shell) {
    fmt::print(stderr, "[swaylet] error while running the application: {}\n", shell.error());
    return 101;
  }
  auto paths = app_paths_from_environment();
  if (!paths) {
    fmt::print(stderr, "[swaylet] {}\n", paths.error());
    return 1;
  }

  start_trace::mark("shell made");
  ShellDesktop desktop(**shell, paths->folder / "icons");
  X11Overlay overlay(paths->folder / "pictures");
  controller::AppOptions options;
  options.debug_physics =
      entry::debug_physics_requested(args, environment("SWAYLET_DEBUG_PHYSICS"));
  options.paths = *paths;
  options.version = (*shell)->context().package.version.to_string();
  options.endpoints = server::configured_endpoints();
  options.utc_offset = utc_offset_now;
  options.computer_name = host_computer_name;
  options.user_name = user_name::account_full_name;
  options.launch_links = entry::launch_links(args);
  controller::App app(overlay, desktop, builtin_charms(), std::move(options));

  commands::register_all(**shell, app);
  desktop.set_menu_handler([&app](const std::string& id) { controller::run_menu_action(app, id); });
  desktop.set_hot_key_handler([&app](const std::string& accelerator) {
    shortcuts::on_global_shortcut(app, accelerator, shortcuts::KeyState::pressed);
  });
  instance.start((*shell)->loop(),
                 [&app](std::vector<std::string> later) { links::on_second_instance(app, later); });
  // Browsers reach the program that the scheme's entry names: keep it ours.
  const auto& config = (*shell)->context().config;
  if (auto kept = links::keep_scheme_registered(
          paths->folder.parent_path(), config.identifier, config.product_name,
          swaylet_shell::current_program(), swaylet_shell::register_link_scheme);
      !kept) {
    fmt::print(stderr, "[swaylet] could not register swaylet links: {}\n", kept.error());
  }

  start_trace::mark("links kept");
  (*shell)->loop().post([&app, &shell] {
    start_trace::mark("setup");
    if (auto ready = controller::setup(app); !ready) {
      fmt::print(stderr, "[swaylet] could not start: {}\n", ready.error());
      (*shell)->request_exit(1);
    }
    start_trace::mark("setup's first part done");
  });
  const int code = (*shell)->run();
  // A launch from now on must start a program of its own, not be handed to
  // this one, which would take it and drop it: before anything slow.
  instance.stop();
  // The user asked to quit: nothing of the program stays on screen while
  // it writes and its threads wind down.
  overlay.set_visible(false);
  desktop.hide_status_icon();
  gdk_display_flush(gdk_display_get_default());
  flush_session_bus();
  // A quit before start-up's saves were let go still leaves the state on disk.
  if (app.ready())
    controller::release_saves(app);
  // Transfers in flight give up at once, so no join below waits for a server.
  app.threads.abandon();
  // Commands still running use the application object, which goes before the
  // shell: let them finish first.
  (*shell)->tasks().stop();
  app.threads.stop();
  return code;
}
