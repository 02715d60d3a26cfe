/*
 * Shows desktop notifications through libnotify, which is set up at the first showing instead of
 * at construction and shut down with the Notifier. Failures come back as text for the caller.
 */
#include "swaylet_shell/notifications.hpp"

#include <libnotify/notify.h>

namespace swaylet_shell {

// The body is read as markup by servers that support it, so characters such as the ampersand are
// escaped to appear as typed. The length is passed along, so the view needs no closing zero.
std::string notification_body(std::string_view text) {
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string body(escaped);
  g_free(escaped);
  return body;
}

Notifier::Notifier(std::string app_id, std::string default_title)
    : app_id_(std::move(app_id)), default_title_(std::move(default_title)) {}

Notifier::~Notifier() {
  if (notify_is_initted())
    notify_uninit();
}

std::expected<void, std::string> Notifier::show(std::string_view title, std::string_view body) {
  if (!notify_is_initted() && !notify_init(app_id_.c_str())) {
    return std::unexpected(std::string("the notification service is not available"));
  }
  std::string summary(title.empty() ? std::string_view(default_title_) : title);
  std::string text = notification_body(body);
  NotifyNotification* notification =
      notify_notification_new(summary.c_str(), text.c_str(), nullptr);
  notify_notification_set_app_name(notification, app_id_.c_str());
  // Names the desktop file by which a server can find the application's name and icon.
  notify_notification_set_hint(notification, "desktop-entry",
                               g_variant_new_string(app_id_.c_str()));
  GError* error = nullptr;
  bool shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  // The message is copied before the error that owns it is freed.
  if (!shown) {
    std::string why = error ? error->message : "the notification was not shown";
    g_clear_error(&error);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace swaylet_shell
