#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace swaylet_shell {

// Notification servers read the body as markup: this keeps texts literal.
std::string notification_body(std::string_view text);

// Desktop notifications under the application's identity.
class Notifier {
 public:
  // `app_id` names the sender; `default_title` stands in for an empty title.
  Notifier(std::string app_id, std::string default_title);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  std::expected<void, std::string> show(std::string_view title, std::string_view body);

 private:
  std::string app_id_;
  std::string default_title_;
};

}  // namespace swaylet_shell
