/*
 * Turns accelerator strings into system-wide X11 key grabs made through keybinder, and calls the
 * owner's handler once for each time a key goes down. Registering builds a Binding whose address
 * keybinder passes back to on_key, which marks the key as held, notes the press time, starts a
 * timer that looks for the release and queues the handler on an idle callback. Unregistering takes
 * the grab away before it frees the Binding, and the Binding's destructor removes its timers, so
 * no callback outlives its data. Nothing is locked: callbacks and methods share the bindings on
 * the GTK main thread.
 */
#include "swaylet_shell/global_shortcuts.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <vector>

#include "swaylet_shell/accelerator.hpp"

namespace swaylet_shell {

// Keybinder and both GLib sources hold this object's raw address, so it must stay where it is
// while registered; the map therefore keeps a pointer to it, not the object.
struct GlobalShortcuts::Binding {
  const Handler* handler = nullptr;                         // the owner's
  std::optional<std::uint32_t>* last_press_time = nullptr;  // the owner's
  std::string accelerator;                                  // as registered
  std::string x_form;                                       // as keybinder knows it
  // A key symbol can sit on several keys; one of them being down is enough to count as held.
  std::vector<KeyCode> keycodes;
  bool held = false;
  // This id and the next are zero when nothing is scheduled. Each callback zeroes its own before
  // it ends, or the destructor would remove a source that is already gone.
  guint release_watch = 0;
  guint pending_action = 0;

  ~Binding() {
    if (release_watch != 0)
      g_source_remove(release_watch);
    if (pending_action != 0)
      g_source_remove(pending_action);
  }
};

namespace {

// The server answers with one bit for each of 256 key codes. Code 38 is bit 6 of byte 4, since 38
// / 8 is 4 and 38 % 8 is 6.
bool key_is_down(Display* display, const std::vector<KeyCode>& keycodes) {
  char keys[32];
  XQueryKeymap(display, keys);
  for (KeyCode code : keycodes) {
    if (keys[code / 8] & (1 << (code % 8)))
      return true;
  }
  return false;
}

// Polls until the main key is up. Modifiers are not looked at, so letting go of Ctrl alone does
// not end the press.
gboolean watch_release(gpointer data) {
  auto* binding = static_cast<GlobalShortcuts::Binding*>(data);
  if (key_is_down(gdk_x11_get_default_xdisplay(), binding->keycodes))
    return G_SOURCE_CONTINUE;
  binding->held = false;
  binding->release_watch = 0;
  return G_SOURCE_REMOVE;
}

gboolean run_action(gpointer data) {
  auto* binding = static_cast<GlobalShortcuts::Binding*>(data);
  // Cleared before the handler runs, because the binding may be freed by the time the handler
  // returns.
  binding->pending_action = 0;
  // The handler may unregister this very binding: keep what it needs.
  std::string accelerator = binding->accelerator;
  // Points at the owner's member, so a handler set after registration reaches older bindings too.
  const GlobalShortcuts::Handler* handler = binding->handler;
  if (handler && *handler)
    (*handler)(accelerator);
  return G_SOURCE_REMOVE;
}

// Called inside keybinder's X event filter on every key press, auto-repeats
// included: a press counts once until the key is released, and the work runs
// later from an idle callback.
void on_key(const char*, void* data) {
  auto* binding = static_cast<GlobalShortcuts::Binding*>(data);
  if (binding->held)
    return;
  binding->held = true;
  // Only here is the press's own time known; the action runs later, and a
  // window it opens asks for the focus with this time.
  if (binding->last_press_time)
    *binding->last_press_time = keybinder_get_current_event_time();
  if (!binding->keycodes.empty())
    binding->release_watch = g_timeout_add(30, watch_release, binding);
  else
    binding->held = false;
  // A second press that comes before the idle callback has run adds no second action.
  if (binding->pending_action == 0)
    binding->pending_action = g_idle_add(run_action, binding);
}

}  // namespace

GlobalShortcuts::GlobalShortcuts() {
  // Keybinder's set-up belongs to the process, so further instances must not repeat it.
  static bool initialised = false;
  if (!initialised) {
    keybinder_init();
    initialised = true;
  }
}

GlobalShortcuts::~GlobalShortcuts() {
  unregister_all();
}

void GlobalShortcuts::set_handler(Handler handler) {
  handler_ = std::move(handler);
}

// A string already registered is a success and keeps its binding. Text that cannot be parsed, or a
// key absent from the keyboard, is invalid; a grab that keybinder cannot make is taken.
std::expected<void, ShortcutError> GlobalShortcuts::register_shortcut(
    std::string_view accelerator) {
  if (bindings_.contains(accelerator))
    return {};
  auto x_form = to_x_accelerator(accelerator);
  if (!x_form)
    return std::unexpected(ShortcutError::invalid);
  guint keyval = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(x_form->c_str(), &keyval, &modifiers);
  if (keyval == 0)
    return std::unexpected(ShortcutError::invalid);

  auto binding = std::make_unique<Binding>();
  binding->handler = &handler_;
  binding->last_press_time = &last_press_time_;
  binding->accelerator = std::string(accelerator);
  binding->x_form = *x_form;
  Display* display = gdk_x11_get_default_xdisplay();
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count)) {
    for (gint i = 0; i < count; ++i)
      binding->keycodes.push_back(static_cast<KeyCode>(keys[i].keycode));
    g_free(keys);
  }
  // Xlib is asked when GDK's keymap knows no key for the symbol.
  if (binding->keycodes.empty()) {
    if (KeyCode code = XKeysymToKeycode(display, keyval))
      binding->keycodes.push_back(code);
  }
  if (binding->keycodes.empty())
    return std::unexpected(ShortcutError::invalid);
  if (!keybinder_bind(binding->x_form.c_str(), on_key, binding.get())) {
    return std::unexpected(ShortcutError::taken);
  }
  // Only the pointer moves: the Binding stays at the address keybinder was given.
  bindings_.emplace(binding->accelerator, std::move(binding));
  return {};
}

void GlobalShortcuts::unregister(std::string_view accelerator) {
  auto found = bindings_.find(accelerator);
  if (found == bindings_.end())
    return;
  // The grab goes first, as keybinder still holds the pointer that the erase frees.
  keybinder_unbind(found->second->x_form.c_str(), on_key);
  bindings_.erase(found);
}

void GlobalShortcuts::unregister_all() {
  for (auto& [accelerator, binding] : bindings_)
    keybinder_unbind(binding->x_form.c_str(), on_key);
  bindings_.clear();
}

// Takes the path of a real press, so a second delivery before the first release poll, 30 ms later,
// is swallowed as a repeat.
void GlobalShortcuts::deliver_press(std::string_view accelerator) {
  auto found = bindings_.find(accelerator);
  if (found != bindings_.end())
    on_key(found->second->x_form.c_str(), found->second.get());
}

bool GlobalShortcuts::is_registered(std::string_view accelerator) const {
  return bindings_.contains(accelerator);
}

std::optional<std::uint32_t> GlobalShortcuts::last_press_time() const {
  return last_press_time_;
}

}  // namespace swaylet_shell
