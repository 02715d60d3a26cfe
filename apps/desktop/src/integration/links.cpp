/*
 * Takes in links, limits how fast they may arrive, and turns each accepted one into a command for
 * the main thread. A report of opened URLs and a second launch's arguments both go through
 * on_deep_link_event, which hands each text to handle_link. There the gate, the UTF-8 check and
 * the parser may each drop it; what is left is posted and later reaches run_command, which picks
 * the action by the command's type. The gate keeps its token count under a mutex, since links may
 * come from more than one thread. Separately, keep_scheme_registered rewrites the scheme's handler
 * entry when the stored one differs.
 */
#include "integration/links.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <variant>

#include "controller.hpp"
#include "integration/menu.hpp"
#include "swaylet_core/text.hpp"
#include "swaylet_shell/desktop_entry.hpp"

namespace swaylet_desktop::links {

namespace command = swaylet_core::command;
namespace json = swaylet_core::json;
namespace text = swaylet_core::text;

// The steady clock does not jump when the system time is changed, so such a change can neither
// refill the bucket nor starve it.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- the gate ----------------------------------------------------------------

LinkGate::LinkGate(double start, MonotonicClock clock) : start_(start), clock_(std::move(clock)) {}

bool LinkGate::admit() {
  // A clock that reads earlier than the start counts as the start.
  return admit_at(std::max(0.0, clock_() - start_));
}

// Refills the bucket for the time since the last call, then tries to take one token. Five calls at
// second 0 bring 5 tokens down to 0 and a sixth is refused; at second 0.5 the refill is 0.5 * 2 =
// 1 token, so one more call passes.
bool LinkGate::admit_at(double seconds) {
  std::lock_guard lock(mutex_);
  if (last_use_) {
    const double quiet = std::max(0.0, seconds - *last_use_);
    tokens_ = std::min(kCapacity, tokens_ + quiet * kRefillPerSecond);
  }
  // A refused call moves the time on as well, but loses nothing: the part of a token it earned
  // stays in tokens_. After 0.25 seconds an empty bucket holds 0.5 and refuses; 0.25 seconds later
  // it holds 1 and admits.
  last_use_ = seconds;
  if (tokens_ < 1.0)
    return false;
  tokens_ -= 1.0;
  return true;
}

// ---- arguments ---------------------------------------------------------------

namespace {

bool starts_with_scheme(std::string_view text) {
  const std::string_view scheme = command::kScheme;
  // The size test must come first, as it makes the index of the colon valid. The scheme's name
  // without a colon is no link.
  if (text.size() <= scheme.size() || text[scheme.size()] != ':')
    return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // Only the argument is folded to lower case, so kScheme itself has to be written in lower case
    // to match.
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i])
      return false;
  }
  return true;
}

// What a URL reader takes for a URL: a scheme (a letter, then letters,
// digits, "+", "-" or "."), then a colon. The rest is the parser's to judge.
bool looks_like_url(std::string_view url) {
  url = text::trim(url);
  const std::size_t colon = url.find(':');
  // A colon must exist and have something before it, which also makes url[0] valid below. "a+b:x"
  // passes, while ":x" and "1a:x" do not.
  if (colon == 0 || colon == std::string_view::npos)
    return false;
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_letter(url[0]))
    return false;
  const std::string_view scheme = url.substr(0, colon);
  return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

bool is_link_argument(std::string_view argument) {
  // The parser forgives white space around a link; so does this test, so a
  // link it would run never opens the window instead.
  return starts_with_scheme(text::trim(argument));
}

// Starts at 1 to pass over the program's name; an empty argv simply gives an empty list. The texts
// are copied as they came, white space included.
std::vector<std::string> link_arguments(std::span<const std::string> argv) {
  std::vector<std::string> found;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (is_link_argument(argv[i]))
      found.push_back(argv[i]);
  }
  return found;
}

std::string printable(std::string_view line) {
  std::string kept;
  kept.reserve(line.size());
  while (!line.empty()) {
    const std::string_view unit = text::first_chars(line, 1);
    line.remove_prefix(unit.size());
    const auto lead = static_cast<unsigned char>(unit[0]);
    // A single-byte unit of 0x80 or above cannot be a whole UTF-8 character, so it is replaced
    // rather than copied.
    if (unit.size() == 1 && lead >= 0x80) {
      kept += "\xEF\xBF\xBD";
      continue;
    }
    const bool c0 = unit.size() == 1 && (lead < 0x20 || lead == 0x7F);
    // U+0080 to U+009F are control characters too, encoded as 0xC2 followed by 0x80 to 0x9F. From
    // 0xC2 0xA0 on the characters are kept.
    const bool c1 = unit.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(unit[1]) < 0xA0;
    if (!c0 && !c1)
      kept += unit;
  }
  return kept;
}

// ---- intake ------------------------------------------------------------------

void handle_link(controller::App& app, std::string_view link) {
  // The gate comes before every other check, so a malformed link costs a token too and a flood of
  // them cannot fill the diagnostics with parse errors.
  if (!app.link_gate.admit()) {
    std::cerr << "[swaylet] ignoring link: too many in a short time\n";
    return;
  }
  // Error texts repeat part of the link, and the parser's limits count
  // characters: neither is meaningful for bytes that are not UTF-8.
  if (!text::is_valid_utf8(link)) {
    std::cerr << "[swaylet] ignoring link: not UTF-8 text\n";
    return;
  }
  // The parsed command is moved into the posted closure, which therefore does not depend on the
  // caller's text. It does hold app by reference, so app must outlive the post.
  auto parsed = command::parse(link);
  if (!parsed) {
    std::cerr << "[swaylet] ignoring link: " << printable(parsed.error().message()) << "\n";
    return;
  }
  (void)app.desktop.post([&app, linked = std::move(*parsed)] { run_command(app, linked); });
}

namespace {

void toggle_charm(controller::App& app) {
  if (!app.overlay.installed())
    return;
  app.overlay.clear_auto_hide();
  app.overlay.set_visible(!app.overlay.visible());
}

void set_charm_visible(controller::App& app, bool visible) {
  if (!app.overlay.installed())
    return;
  app.overlay.clear_auto_hide();
  app.overlay.set_visible(visible);
}

// A link that is taken but does nothing says why, once.
void refused(std::string_view why) {
  std::cerr << "[swaylet] ignoring link: " << printable(why) << "\n";
}

// One overload for each kind of command, chosen by std::visit. A kind added to LinkCommand needs
// its overload here, or the visit does not compile.
struct Runner {
  controller::App& app;

  void operator()(const command::Bless&) const { app.overlay.bless(); }
  void operator()(const command::Ritual&) const {
    if (app.overlay.installed() && app.overlay.visible())
      app.overlay.perform_ritual();
    else
      refused("the charm is hidden");
  }
  void operator()(const command::Show&) const { set_charm_visible(app, true); }
  void operator()(const command::Hide&) const { set_charm_visible(app, false); }
  void operator()(const command::Toggle&) const { toggle_charm(app); }
  void operator()(const command::Next&) const { controller::run_menu_action(app, "next"); }
  void operator()(const command::Previous&) const { controller::run_menu_action(app, "previous"); }
  void operator()(const command::Charm& charm) const {
    // The reason is printed here because the menu action says nothing when a charm cannot be
    // selected.
    if (!controller::can_hang(app, charm.id))
      refused("no charm " + charm.id + " to hang");
    controller::run_menu_action(app, "charm:" + charm.id);
  }
  void operator()(const command::Emoji& emoji) const {
    // The emoji charm is selected before its emoji is set, and applied last so that the overlay
    // takes up both changes. A failed selection ends the command with the state's emoji untouched.
    if (!controller::select_charm(app, "emoji")) {
      refused("no emoji charm to hang");
      return;
    }
    // An emoji the overlay does not know leaves the emoji charm hanging with
    // the one it showed.
    if (auto set = controller::set_emoji(app, emoji.e); !set)
      std::cerr << "[swaylet] " << printable(set.error()) << "\n";
    controller::apply_current_charm(app);
  }
};

}  // namespace

// Show, hide and toggle change only the overlay, so the refresh here is what brings the menu's
// titles up to date after them.
void run_command(controller::App& app, const command::LinkCommand& linked) {
  std::visit(Runner{app}, linked);
  controller::refresh_tray(app);
}

void on_deep_link_event(controller::App& app, const json::Value& payload) {
  if (!payload.is_array())
    return;
  const json::Array& urls = payload.as_array();
  // The whole list is checked before the first link is handled: one entry that is no URL drops all
  // of them, and no token is spent.
  const bool all_urls = std::all_of(urls.begin(), urls.end(), [](const json::Value& url) {
    return url.is_string() && looks_like_url(url.as_string());
  });
  if (!all_urls)
    return;
  for (const json::Value& url : urls)
    handle_link(app, url.as_string());
}

void on_second_instance(controller::App& app, std::span<const std::string> argv) {
  const std::vector<std::string> found = link_arguments(argv);
  if (found.empty()) {
    controller::show_main_window(app, "appearance");
    return;
  }
  // Wrapped as a JSON list so that a second launch's links pass the same checks as reported ones.
  on_deep_link_event(app, json::Array(found.begin(), found.end()));
}

// ---- the scheme's handler entry ----------------------------------------------

std::expected<bool, std::string> keep_scheme_registered(const std::filesystem::path& data_dir,
                                                        std::string_view app_id,
                                                        std::string_view app_name,
                                                        const std::filesystem::path& program,
                                                        const RegisterScheme& register_scheme) {
  auto wanted = swaylet_shell::link_handler_entry(app_name, program);
  if (!wanted)
    return std::unexpected(wanted.error());
  const auto path = data_dir / "applications" / (std::string(app_id) + ".desktop");
  // Read as raw bytes, so the comparison is exact. A file that cannot be opened leaves the stream
  // failed, and the test below then goes on to register.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream current;
  current << file.rdbuf();
  // An unchanged entry is left alone, and so is the user's own choice of
  // handler made since.
  if (file && current.str() == *wanted)
    return false;
  if (auto registered = register_scheme(data_dir, app_id, app_name, program); !registered)
    return std::unexpected(registered.error());
  return true;
}

}  // namespace swaylet_desktop::links
