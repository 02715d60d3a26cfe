#pragma once

// The desk buddy's one visit at a time and its walker payload: the record
// behind the visit lock, the serial that numbers visits (and cancels older
// slides), the start greeting's flag, the start minute and the last line
// handed to the status-bar menu. The visit lock is held only to copy or
// replace the record, never together with the application's state lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "buddy/buddy_page.hpp"
#include "swaylet_core/buddy_visit.hpp"
#include "swaylet_core/json.hpp"

namespace swaylet_desktop::buddy {

// What the walker view draws: the event "buddy-visit" and "buddy_current".
struct BuddyVisit {
  std::uint64_t serial = 0;
  std::string image;                                  // data URL; empty without a picture
  std::optional<std::array<VisitClip, 4>> character;  // walk, talk, happy, wave
  std::string buddy_name;
  double height = 0;
  std::string text;
  std::optional<std::string> done;
  std::optional<std::string> later;
  std::uint32_t wait = 60;
  std::vector<swaylet_core::buddy::LaterChoice> later_choices;
  bool here = false;
};

swaylet_core::json::Value to_json(const BuddyVisit& visit);

struct ActiveVisit {
  swaylet_core::buddy::VisitPlan plan;
  BuddyVisit walker;
  std::chrono::steady_clock::time_point started;
};

class Visits {
 public:
  std::optional<ActiveVisit> current() const;
  bool showing() const;
  void replace(ActiveVisit visit);
  void clear();
  bool is_current(std::uint64_t serial) const;
  // Marks the walk-in of `serial` arrived; false when another visit is on.
  bool arrive(std::uint64_t serial);

  std::uint64_t take_serial() { return ++newest_; }
  std::uint64_t newest_serial() const { return newest_.load(); }

  bool greeted() const { return greeted_.load(); }
  // True only for the first caller in the run.
  bool take_greeting() { return !greeted_.exchange(true); }

  // Written once, before the first tick.
  void set_start_minute(std::int64_t minute);
  std::optional<std::int64_t> start_minute() const;

  // Whether `line` differs from the one last handed to the menu; it is
  // kept either way, so a failed menu rebuild is tried on the next change.
  bool tray_line_changed(const std::optional<std::string>& line);

 private:
  mutable std::mutex visit_mutex_;
  std::optional<ActiveVisit> visit_;
  std::atomic<std::uint64_t> newest_{0};
  std::atomic<bool> greeted_{false};
  mutable std::mutex start_mutex_;
  std::optional<std::int64_t> start_minute_;
  std::mutex tray_mutex_;
  std::optional<std::string> tray_line_;  // none at start, as there is no line
};

}  // namespace swaylet_desktop::buddy
