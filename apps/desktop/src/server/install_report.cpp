/*
 * Reports this installation to the backend once per UTC day. start_install_report decides whether
 * a report is due and starts a thread, where install_report makes the blocking call. They meet in
 * install_reported_day, which is set only after a good answer, so a failed report stays due.
 */
#include "server/install_report.hpp"

#include <algorithm>
#include <iostream>

#include "controller.hpp"
#include "server/install_identity.hpp"

namespace swaylet_desktop::controller {

namespace json = swaylet_core::json;

std::uint64_t utc_day(std::int64_t unix_seconds) {
  // 172,799 seconds is day 1 and 172,800 is day 2. Negative times are caught before the cast,
  // which would make them huge.
  return unix_seconds < 0 ? 0 : static_cast<std::uint64_t>(unix_seconds) / 86'400;
}

json::Value install_report_body(const std::string& version, const std::string& device,
                                const std::string& install_id, const std::string& locale) {
  using json::Member;
  return json::Object{Member{"appVersion", {}, version}, Member{"device", {}, device},
                      Member{"install", {}, install_id}, Member{"locale", {}, locale},
                      Member{"os", {}, "linux"}};
}

namespace {

// The locale as a language tag ("en-IN"); "" for none or the C locale.
std::string locale_tag(std::string locale) {
  // "en_IN.UTF-8" becomes "en-IN". Cutting the encoding first lets "C.UTF-8" count as the C locale
  // too.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX")
    return "";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

}  // namespace

bool start_install_report(App& app) {
  AppState state = app.shared().snapshot();
  if (!state.install_id || !state.preferences.share_install_info)
    return false;
  if (state.install_reported_day == utc_day(app.options.unix_time()))
    return false;
  if (!app.options.endpoints.configured()) {
    std::cerr << "[swaylet] install report not sent: no server is configured in this build\n";
    return false;
  }
  // The identifier is copied because the snapshot ends with this function; app is held by
  // reference and must outlive the thread.
  app.threads.start([&app, id = *state.install_id] { install_report(app, id); });
  return true;
}

bool install_report(App& app, const std::string& install_id) {
  std::string device = app.options.computer_name ? app.options.computer_name() : std::string();
  json::Value body = install_report_body(app.options.version, clean_device_name(device), install_id,
                                         locale_tag(app.desktop.system_locale()));
  auto answer = server::call_function(app.options.endpoints, "swaylet-install", body,
                                      app.threads.abandon_token());
  if (!answer && app.threads.abandon_token().stop_requested())
    return false;  // quitting: the next start reports
  if (!answer) {
    std::cerr << "[swaylet] install report failed: " << answer.error() << "\n";
    return false;
  }
  // The clock is read again after the answer, so a report sent across midnight counts for the
  // later day.
  std::uint64_t today = utc_day(app.options.unix_time());
  app.shared().with_state([&](AppState& state) { state.install_reported_day = today; });
  save_state(app);
  return true;
}

}  // namespace swaylet_desktop::controller
