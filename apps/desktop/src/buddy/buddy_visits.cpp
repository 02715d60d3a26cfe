/*
 * Writes a buddy visit as JSON for the walker view and guards the one visit shown at a time. A
 * visit enters through replace, current hands out a copy, and is_current and arrive act on it only
 * when the caller's serial matches. The visit, the start minute and the tray line each have their
 * own mutex, and no method here takes two of them.
 */
#include "buddy/buddy_visits.hpp"

namespace swaylet_desktop::buddy {

namespace json = swaylet_core::json;
using json::Member;

namespace {

// Missing text becomes a default Value instead of dropping out, so "done" and "later" are in the
// object either way.
json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

}  // namespace

json::Value to_json(const BuddyVisit& visit) {
  json::Value character;
  if (visit.character) {
    const auto& clips = *visit.character;
    character =
        json::Object{Member{"walk", {}, to_json(clips[0])}, Member{"talk", {}, to_json(clips[1])},
                     Member{"happy", {}, to_json(clips[2])}, Member{"wave", {}, to_json(clips[3])}};
  }
  json::Array choices;
  for (const auto& choice : visit.later_choices) {
    choices.push_back(
        json::Object{Member{"minutes", {}, choice.minutes}, Member{"label", {}, choice.label}});
  }
  return json::Object{Member{"serial", {}, visit.serial},
                      Member{"image", {}, visit.image},
                      Member{"character", {}, std::move(character)},
                      Member{"buddyName", {}, visit.buddy_name},
                      Member{"height", {}, visit.height},
                      Member{"text", {}, visit.text},
                      Member{"done", {}, optional_text(visit.done)},
                      Member{"later", {}, optional_text(visit.later)},
                      Member{"wait", {}, visit.wait},
                      Member{"laterChoices", {}, std::move(choices)},
                      Member{"here", {}, visit.here}};
}

std::optional<ActiveVisit> Visits::current() const {
  std::lock_guard lock(visit_mutex_);
  return visit_;
}

bool Visits::showing() const {
  std::lock_guard lock(visit_mutex_);
  return visit_.has_value();
}

void Visits::replace(ActiveVisit visit) {
  std::lock_guard lock(visit_mutex_);
  visit_ = std::move(visit);
}

void Visits::clear() {
  std::lock_guard lock(visit_mutex_);
  visit_.reset();
}

bool Visits::is_current(std::uint64_t serial) const {
  std::lock_guard lock(visit_mutex_);
  return visit_ && visit_->walker.serial == serial;
}

bool Visits::arrive(std::uint64_t serial) {
  std::lock_guard lock(visit_mutex_);
  // The serial check and the write share one lock, so a late arrival from visit 4 cannot mark
  // visit 5, which replaced it.
  if (!visit_ || visit_->walker.serial != serial)
    return false;
  visit_->walker.here = true;
  return true;
}

void Visits::set_start_minute(std::int64_t minute) {
  std::lock_guard lock(start_mutex_);
  // The first minute wins; later calls change nothing.
  if (!start_minute_)
    start_minute_ = minute;
}

std::optional<std::int64_t> Visits::start_minute() const {
  std::lock_guard lock(start_mutex_);
  return start_minute_;
}

bool Visits::tray_line_changed(const std::optional<std::string>& line) {
  std::lock_guard lock(tray_mutex_);
  // None and an empty string count as different lines; as none is stored at start, a first call
  // with none returns false.
  if (tray_line_ == line)
    return false;
  tray_line_ = line;
  return true;
}

}  // namespace swaylet_desktop::buddy
