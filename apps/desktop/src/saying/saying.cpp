/*
 * Opens, places, times and closes the two floating cards at the charm, and picks what a tap on the
 * charm says. show_bubble raises the generation, stores payload and anchor, fills and shows the
 * card, then starts a follow thread for that opening. The thread sleeps in steps, has the main
 * thread run check_bubble, and lets follow_step decide when to post the close. The generation ties
 * this together: a thread or posted close that carries an outdated number leaves the window alone.
 * on_tap and show_fun_text both open through show_bubble.
 */
#include "saying/saying.hpp"

#include <iostream>
#include <memory>

#include "clock/clock_charm.hpp"
#include "controller.hpp"
#include "swaylet_core/i18n.hpp"
#include "swaylet_core/local_time.hpp"
#include "swaylet_core/text.hpp"
#include "swaylet_shell/rendezvous.hpp"

namespace swaylet_desktop::saying {

namespace i18n = swaylet_core::i18n;
namespace manifest = swaylet_core::manifest;
using controller::App;

namespace {

constexpr std::chrono::seconds kTapSeconds{15};

// Gives the card to hide when `label` opens; a label that is not the clock card's is taken as the
// saying card's.
std::string_view other_label(std::string_view label) {
  return is_clock_card(label) ? kSayingLabel : kClockCardLabel;
}

// The displays are read on the main thread only; elsewhere the bubble goes
// where the anchor says, unclamped.
std::vector<swaylet_core::display::DisplayInfo> displays_here(App& app) {
  if (!app.desktop.on_main_thread())
    return {};
  return app.desktop.displays();
}

// Places the card by the size held in app.bubble.sizes, which saying_size updates, so a page's
// reported size counts from the next placement on.
void move_to_anchor(App& app, std::string_view label, const TapAt& anchor) {
  const BubblePosition at =
      place_bubble(anchor, size_for(app.bubble.sizes, label), displays_here(app));
  app.desktop.move_window(label, to_window_coordinate(at.x), to_window_coordinate(at.y));
}

// Asks the main thread for its look at the bubble, waiting up to 2 s after
// the post; none when no answer comes (or the application is stopping).
std::optional<CheckAnswer> ask_main_thread(App& app, const FollowRecord& record,
                                           std::stop_token stop) {
  auto [sender, receiver] = swaylet_shell::make_rendezvous<CheckAnswer>();
  // Shared so that the posted closure can be copied together with the sender it holds.
  auto shared_sender = std::make_shared<swaylet_shell::Sender<CheckAnswer>>(std::move(sender));
  const auto deadline = std::chrono::steady_clock::now() + kFollowAnswerWait;
  // The closure takes its own copy of the record, because this function may give up at the
  // deadline and return before the main thread gets to run it.
  if (!app.desktop.post(
          [&app, record, shared_sender] { shared_sender->send(check_bubble(app, record)); }))
    return std::nullopt;
  // From here the posted closure holds the sender alone. If it is destroyed without running, the
  // receiver can report a disconnect instead of waiting out the deadline.
  shared_sender.reset();
  // Waits in short slices so that exit does not wait the whole deadline.
  while (!stop.stop_requested()) {
    // The last slice is cut to the deadline: with 30 ms left and a longer step, the wait is 30 ms.
    const auto slice = std::min(deadline, std::chrono::steady_clock::now() + kFollowStep);
    auto answer = receiver.receive_until(slice);
    if (answer)
      return *answer;
    // A disconnect ends the wait at once, since no answer can follow; a slice that merely ran out
    // goes round again until the deadline.
    if (answer.error() == swaylet_shell::ChannelError::disconnected ||
        std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
  }
  return std::nullopt;
}

// Runs on its own thread, one per opening, and touches windows only through closures posted to the
// main thread. It ends when the application stops, when a newer generation exists, or after it has
// posted the close.
void follow_bubble(App& app, const FollowRecord& record, std::stop_token stop) {
  while (controller::sleep_for(stop, kFollowStep)) {
    if (app.bubble.generation.load() != record.generation)
      return;
    const std::optional<CheckAnswer> answer = ask_main_thread(app, record, stop);
    // At a stop the answer is empty for a reason that says nothing about the bubble, so it must
    // not reach follow_step.
    if (stop.stop_requested())
      return;
    const auto elapsed = std::max(std::chrono::steady_clock::duration::zero(),
                                  std::chrono::steady_clock::now() - record.start);
    // An empty answer is handed on as well; follow_step weighs it together with the elapsed time.
    if (follow_step(answer, elapsed, record.seconds) == FollowStep::close) {
      (void)app.desktop.post([&app, label = record.label, generation = record.generation] {
        // The generation is compared again on the main thread, because another opening may come
        // between the decision above and this closure's turn.
        close_bubble_if_current(app, label, generation);
      });
      return;
    }
  }
}

}  // namespace

TapAt anchor_at(const controller::ScreenPoint& point) {
  return TapAt{point.x, point.y, point.scale};
}

void show_bubble(App& app, const TapAt& anchor, const manifest::CharmMessage& message,
                 const std::optional<manifest::MessageStyle>& style, std::optional<Festive> festive,
                 std::optional<Clock> clock, std::chrono::seconds seconds) {
  BubbleState& bubble = app.bubble;
  // fetch_add returns the old value, so the 1 is added again: from 4 the counter goes to 5 and
  // this opening is number 5. Raising it first retires the previous opening's follow thread before
  // its window is refilled.
  const std::uint64_t generation = bubble.generation.fetch_add(1) + 1;
  const SayingPayload payload =
      make_payload(message, style, festive, clock, static_cast<std::uint64_t>(seconds.count()),
                   generation, bubble.lucky_next.exchange(false));
  {
    // Written before the window exists: a page that mounts after the event
    // went asks for it.
    std::lock_guard lock(bubble.payload_mutex);
    bubble.current = payload;
  }
  const std::string label(label_for(payload));
  if (app.desktop.has_window(other_label(label)))
    app.desktop.hide_window(other_label(label));
  if (!app.desktop.has_window(label)) {
    const BubbleSize size = is_clock_card(label) ? kClockCardDefaultSize : kSayingDefaultSize;
    auto built = app.desktop.create_window(floating_window(label, std::string(kBubblePage),
                                                           static_cast<int>(size.width),
                                                           static_cast<int>(size.height)));
    if (!built) {
      std::cerr << "[swaylet] could not open the saying bubble: " << built.error() << "\n";
      return;
    }
    // The capture setting is applied when the window is built; a later opening that reuses the
    // window does not set it here again.
    const bool hide_from_capture = app.shared().with_state(
        [](controller::AppState& state) { return state.preferences.hide_from_capture; });
    app.desktop.set_content_protection(label, hide_from_capture);
  }
  {
    // Stored for saying_size, which places the window again once the page has reported its real
    // size.
    std::lock_guard lock(bubble.anchor_mutex);
    bubble.anchor = anchor;
  }
  move_to_anchor(app, label, anchor);
  // The window is moved and sent its payload before it is shown, so that a reused card is not
  // brought up at its former place.
  app.desktop.emit_to(label, kSayingEvent, to_json(payload));
  app.desktop.show_window(label);

  // The charm id is recorded now so that check_bubble can tell later whether the same charm still
  // hangs. The time-out is counted from this point, after any window has been built.
  FollowRecord record{label, generation, app.overlay.charm_id(), std::chrono::steady_clock::now(),
                      seconds};
  const bool following =
      app.threads.start([&app, record] { follow_bubble(app, record, app.threads.stop_token()); });
  if (!following) {
    // Without its follow thread nothing would ever close the bubble.
    std::cerr << "[swaylet] could not open the saying bubble: its timer did not start\n";
    close_bubble_if_current(app, label, generation);
  }
}

bool can_show_bubble(App& app) {
  for (const std::string_view label : {kSayingLabel, kClockCardLabel}) {
    // A window that was built earlier but is hidden now does not block a message, hence both
    // questions.
    if (app.desktop.has_window(label) && app.desktop.window_visible(label))
      return false;
  }
  return true;
}

Bubble app_bubble() {
  return Bubble{can_show_bubble, show_bubble};
}

// Fills the answer in stages: `alive` is set first, and `hovered` keeps its default when the
// window is missing or hidden, or when its rectangle or the pointer cannot be read.
CheckAnswer check_bubble(App& app, const FollowRecord& record) {
  CheckAnswer answer;
  answer.alive = app.overlay.charm_id() == record.charm_id;
  if (!app.desktop.has_window(record.label) || !app.desktop.window_visible(record.label))
    return answer;
  const auto rect = app.desktop.window_outer_rect(record.label);
  const auto pointer = app.desktop.pointer();
  if (!rect || !pointer)
    return answer;
  // Left and top edges count as inside, right and bottom do not: with x 100 and width 50, pointer
  // positions from 100 up to but not including 150 are on the bubble.
  answer.hovered = double(rect->x) <= pointer->x && pointer->x < double(rect->x + rect->width) &&
                   double(rect->y) <= pointer->y && pointer->y < double(rect->y + rect->height);
  return answer;
}

void close_bubble_if_current(App& app, std::string_view label, std::uint64_t generation) {
  if (app.bubble.generation.load() == generation && app.desktop.has_window(label))
    app.desktop.hide_window(label);
}

void close_bubble(App& app) {
  app.bubble.generation.fetch_add(1);
  if (app.desktop.has_window(kSayingLabel))
    app.desktop.hide_window(kSayingLabel);
}

void close_clock_card(App& app) {
  {
    // Only the clock card's own opening is ended: a saying, greeting or fun
    // bubble opened since keeps its follow thread, and with it its time-out.
    std::lock_guard lock(app.bubble.payload_mutex);
    if (app.bubble.current && app.bubble.current->clock) {
      app.bubble.generation.fetch_add(1);
      // With the payload gone, a second call finds no clock card here and leaves the generation
      // alone.
      app.bubble.current.reset();
    }
  }
  if (app.desktop.has_window(kClockCardLabel))
    app.desktop.hide_window(kClockCardLabel);
}

swaylet_core::json::Value current_saying(App& app) {
  std::lock_guard lock(app.bubble.payload_mutex);
  return app.bubble.current ? to_json(*app.bubble.current) : swaylet_core::json::Value();
}

void saying_size(App& app, std::string_view caller, double width, double height) {
  const BubbleSize size = reported_size(width, height);
  const std::string_view label = is_clock_card(caller) ? kClockCardLabel : kSayingLabel;
  (is_clock_card(label) ? app.bubble.sizes.clock_card : app.bubble.sizes.saying) = size;
  if (!app.desktop.has_window(label))
    return;
  std::optional<TapAt> anchor;
  {
    std::lock_guard lock(app.bubble.anchor_mutex);
    // Copied out under the lock, so the window calls below run without holding it.
    anchor = app.bubble.anchor;
  }
  // Points are GTK units; the window takes desktop pixels at the scale of
  // the display it opened on (one scale for all displays on X11).
  const double scale = anchor && anchor->scale > 1.0 ? anchor->scale : 1.0;
  // Fractions are dropped: 301 points at scale 1.5 make 451.5 and the window gets 451 pixels.
  app.desktop.resize_window(label, static_cast<std::int64_t>(size.width * scale),
                            static_cast<std::int64_t>(size.height * scale));
  if (anchor)
    move_to_anchor(app, label, *anchor);
}

std::expected<void, std::string> show_fun_text(App& app, std::string_view text,
                                               std::string_view note) {
  if (!app.overlay.installed() || !app.overlay.visible())
    return std::unexpected(std::string("hidden"));
  // Trimmed before it is cut, so leading blanks do not use up any of the 140 characters.
  const std::string shown(swaylet_core::text::first_chars(swaylet_core::text::trim(text), 140));
  if (shown.empty())
    return {};
  // The charm hops even if no screen point is found afterwards; in that case no bubble opens and
  // the call still succeeds.
  app.overlay.perform_ritual();
  auto point = controller::charm_screen_point(app);
  if (!point)
    return {};
  manifest::CharmMessage message;
  message.text = shown;
  message.note = std::string(swaylet_core::text::first_chars(swaylet_core::text::trim(note), 200));
  show_bubble(app, anchor_at(*point), message, std::nullopt, std::nullopt, std::nullopt,
              std::chrono::seconds(15));
  return {};
}

// The alarm is dealt with before the charm is looked up, so it is silenced even when no charm is
// set or its files do not load. Those two cases return before the day is marked, which leaves the
// lucky tap for later.
void on_tap(App& app, const TapAt& tap) {
  // A ringing alarm stops and its card closes; a snooze stays.
  if (clock_charm::take_ringing())
    close_clock_card(app);

  const auto id = app.overlay.charm_id();
  if (!id)
    return;
  const auto charm = app.charms.load(*id);
  if (!charm)
    return;

  const std::int64_t today =
      swaylet_core::local_time::local_day(app.options.unix_time(), app.options.utc_offset());
  // The day is compared and marked within one with_state call, so a second tap on the same day
  // finds it taken. Saving follows outside that call.
  const bool lucky = app.shared().with_state([today](controller::AppState& state) {
    if (state.preferences.lucky_day == today)
      return false;
    state.preferences.lucky_day = today;
    return true;
  });
  if (lucky)
    controller::save_state(app);

  const std::size_t count = charm->messages.size();
  if (count == 0) {
    if (!lucky)
      return;
    (void)controller::current_language(app);
    const int line = lucky_line_number(controller::random_u32(app));
    manifest::CharmMessage message;
    message.text = i18n::text(i18n::Language::en, "lucky.title");
    message.note = i18n::text(i18n::Language::en, "greet.line." + std::to_string(line));
    app.bubble.lucky_next.store(true);
    show_bubble(app, tap, message, std::nullopt, std::nullopt, std::nullopt, kTapSeconds);
    return;
  }

  const auto random = controller::random_u32(app);
  // Without a random number the current generation feeds the choice instead, so a tap still gets a
  // saying.
  const std::uint64_t r =
      random ? std::uint64_t{*random} : fallback_saying_number(app.bubble.generation.load());
  std::size_t index = 0;
  {
    std::lock_guard lock(app.bubble.last_saying_mutex);
    // Choosing and remembering happen under one lock, so the next choice sees this one. The charm
    // id is stored beside the index because an index has meaning only within its own charm.
    index = choose_saying(r, count, *id, app.bubble.last_saying);
    app.bubble.last_saying = LastSaying{*id, index};
  }
  if (lucky)
    app.bubble.lucky_next.store(true);
  show_bubble(app, tap, charm->messages[index], charm->message_style, std::nullopt, std::nullopt,
              kTapSeconds);
}

}  // namespace swaylet_desktop::saying
