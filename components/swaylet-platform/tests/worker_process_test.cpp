/*
 * Exercises a pool of helper processes that answer framed messages over their standard input and
 * output, first with small shell scripts playing well and badly behaved helpers, then with the
 * real drawing program. Script and test talk through files in a scratch folder: the script notes
 * its process number, its start or the requests it got, and may hold its answer until the test
 * creates a file. The tests poll for those files with a bound, so a helper that never starts fails
 * the test instead of hanging it. The scratch folder is declared before the pool, so the pool is
 * destroyed first, while the folder its helpers write to still exists.
 */
#include "swaylet_platform/x11/worker_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "swaylet_platform/svg_wire.hpp"
#include "swaylet_platform/x11/svg_drawing.hpp"
#include "swaylet_render/svg.hpp"

namespace {

namespace worker_process = swaylet_platform::x11::worker_process;
namespace worker_frame = swaylet_platform::worker_frame;
using worker_process::WorkerError;
using worker_process::WorkerPool;
using namespace std::chrono_literals;

// The request every stand-in helper below is sent: 13 bytes.
const worker_frame::Message kRequest{"x"};
// A good answer, {"ok"}, in printf's words.
constexpr const char* kGoodAnswer = R"(printf 'SWK1\001\000\000\000\002\000\000\000ok')";

// Answers of up to 1000 bytes within `limit`.
worker_process::Exchange within(std::chrono::milliseconds limit, std::stop_token stop = {}) {
  // Priority and wait_limit are not set here and keep the defaults of Exchange; tests that depend
  // on them fill in the struct themselves.
  return {.answer_limits = {.max_fields = 4, .max_bytes = 1000}, .time_limit = limit, .stop = stop};
}

// In these scripts `$$` is the number of the process the pool started, and `exec` keeps that
// number for the program that replaces the shell. A number noted before an `exec` therefore still
// names the helper afterwards.
std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// A folder of the test's own for the stand-ins' notes.
struct Scratch {
  // Works only while a test is running, since the folder takes the test's name. The process number
  // keeps test programs running at the same time apart.
  Scratch() {
    path = std::filesystem::temp_directory_path() /
           ("worker-test-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Tests that loop over cases make one Scratch per case at the same path, and a leftover "once"
    // or "pid" file would send the next helper down the wrong branch.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string file(const char* name) const { return (path / name).string(); }
  // A file that does not exist counts as 0 lines.
  int lines(const char* name) const {
    std::ifstream in(path / name);
    int count = 0;
    for (std::string line; std::getline(in, line);)
      ++count;
    return count;
  }
  std::filesystem::path path;
};

// Whether the process whose number is in `file` ends (and is reaped) within 10 s.
bool ends(const std::string& file) {
  // The file can be missing, or already created but still empty, so reading is repeated until a
  // number comes out. This wait has 10 s of its own (1000 tries of 10 ms), before the 10 s allowed
  // for the process to end.
  std::string pid;
  for (int i = 0; i < 1000 && pid.empty(); ++i) {
    std::ifstream(file) >> pid;
    if (pid.empty())
      std::this_thread::sleep_for(10ms);
  }
  if (pid.empty())
    return false;
  for (int i = 0; i < 1000; ++i) {
    // A process that has ended keeps its /proc entry until its parent reaps it, so a helper left
    // as a zombie counts as still running.
    if (!std::filesystem::exists("/proc/" + pid))
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Each case runs one script that changes its behaviour through the file "once": the first helper
// finds it missing, creates it and misbehaves, and a later one finds it and answers well. The
// second exchange can thus succeed only if the pool has started another process.
TEST(WorkerPool, AFaultyHelperIsAnErrorForItsRequestAndTheNextStartsAFreshOne) {
  struct Case {
    const char* what;
    std::string script;
    WorkerError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {"ends without answering", "head -c 13 >/dev/null; exit 3", WorkerError::Kind::no_answer,
       "the helper ended without an answer"},
      {"crashes mid-answer",
       R"(head -c 13 >/dev/null; printf 'SWK1\001\000\000\000\005\000\000\000ab'; kill -9 $$)",
       WorkerError::Kind::bad_answer, "the helper's answer was cut short"},
      {"answers in another protocol", R"(head -c 13 >/dev/null; printf 'HTTP/1.1 200 OK\r\n')",
       WorkerError::Kind::bad_answer, "the helper's answer is not a message"},
      {"claims an answer of 2 GiB and waits",
       R"(head -c 13 >/dev/null; printf 'SWK1\001\000\000\000\377\377\377\177'; exec sleep 30)",
       WorkerError::Kind::bad_answer, "the helper's answer is too long"},
      {"hangs", "head -c 13 >/dev/null; exec sleep 30", WorkerError::Kind::timed_out,
       "the helper did not answer in time"},
  };
  // The printf answers spell out the frame: SWK1, a field count of 1, then the field's length,
  // both as four bytes with the lowest first. The crash case promises 5 bytes and sends 2; the
  // oversized one promises 0x7FFFFFFF against a limit of 1000.
  for (const Case& c : cases) {
    Scratch scratch;
    // The first helper misbehaves; any later one answers well.
    const std::string script = "if [ -e " + scratch.file("once") +
                               " ]; then head -c 13 >/dev/null; " + kGoodAnswer +
                               "; exec cat >/dev/null; else touch " + scratch.file("once") +
                               "; echo $$ > " + scratch.file("pid") + "; " + c.script + "; fi";
    WorkerPool pool(shell(script), 2, 20s);
    // Only the helper that hangs meets the time limit.
    const bool hangs = c.kind == WorkerError::Kind::timed_out;
    // The oversized claim is followed by a sleep as long as this 30 s limit, so bad_answer is
    // expected from the length alone, without waiting for the bytes. The hanging case gets 1 s to
    // keep the test short.
    const auto failed = pool.exchange(kRequest, within(hangs ? 1s : 30s));
    ASSERT_FALSE(failed) << c.what;
    EXPECT_EQ(failed.error().kind, c.kind) << c.what;
    EXPECT_EQ(failed.error().text(), c.text) << c.what;
    // The cases that sleep would go on for 30 s, longer than the wait in ends(), so they pass only
    // if the pool itself ends the helper.
    EXPECT_TRUE(ends(scratch.file("pid"))) << c.what << ": the faulty helper is still running";
    const auto next = pool.exchange(kRequest, within(30s));
    ASSERT_TRUE(next) << c.what << ": " << next.error().text();
    EXPECT_EQ(*next, worker_frame::Message{"ok"}) << c.what;
  }
  // With no program at that path the exchange has to report cannot_start, not a helper that ended
  // without an answer.
  WorkerPool missing({"/nonexistent/swaylet-worker"}, 1, 20s);
  EXPECT_EQ(missing.exchange(kRequest, within(10s)).error().kind, WorkerError::Kind::cannot_start);
}

TEST(WorkerPool, AStopEndsTheRequestInFlightAndItsHelperAtOnce) {
  Scratch scratch;
  WorkerPool pool(
      shell("echo $$ > " + scratch.file("pid") + "; head -c 13 >/dev/null; exec sleep 60"), 1, 20s);
  std::stop_source stop;
  auto answer = std::async(std::launch::async,
                           [&] { return pool.exchange(kRequest, within(60s, stop.get_token())); });
  // Stopped once the helper runs and has its request.
  for (int i = 0; i < 1000 && !std::filesystem::exists(scratch.file("pid")); ++i)
    std::this_thread::sleep_for(10ms);
  // The script writes its number before it reads the request, so the file proves only that the
  // shell runs. The pause gives the request time to arrive, so that the stop meets it in flight.
  std::this_thread::sleep_for(200ms);
  stop.request_stop();
  // Far sooner than the helper would answer or the request's time limit.
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  const auto stopped = answer.get();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, WorkerError::Kind::stopped);
  // The helper would sleep for 60 s, so ending within the 10 s of ends() means that the stop
  // reached it too.
  EXPECT_TRUE(ends(scratch.file("pid")));
  // A request asked with a stopped token never reaches a helper.
  EXPECT_EQ(pool.exchange(kRequest, within(60s, stop.get_token())).error().kind,
            WorkerError::Kind::stopped);
}

// The requests follow one another, each sent after the previous answer. The script answers for as
// long as it can read 13 whole bytes and leaves its loop when its input closes.
TEST(WorkerPool, ABurstOfRequestsIsServedByTheHelperItStarted) {
  Scratch scratch;
  WorkerPool pool(
      shell("echo started >> " + scratch.file("starts") +
            R"sh(; while [ "$(head -c 13 | wc -c)" -eq 13 ]; do )sh" + kGoodAnswer + "; done"),
      2, 20s);
  for (int i = 0; i < 5; ++i) {
    const auto answer = pool.exchange(kRequest, within(10s));
    ASSERT_TRUE(answer) << answer.error().text();
  }
  // Each start appends a line. The pool may run two helpers here, so a single line shows that it
  // reused the idle one and was not merely held to one by its size.
  EXPECT_EQ(scratch.lines("starts"), 1);
}

TEST(WorkerPool, ASlowRequestDoesNotHoldBackAnotherThreads) {
  Scratch scratch;
  // The first helper started answers only once the test says so; any other
  // answers at once.
  const std::string script =
      "if [ -e " + scratch.file("once") + " ]; then head -c 13 >/dev/null; " + kGoodAnswer +
      "; exec cat >/dev/null; else touch " + scratch.file("once") +
      "; head -c 13 >/dev/null; while [ ! -e " + scratch.file("go") + " ]; do sleep 0.05; done; " +
      kGoodAnswer + "; exec cat >/dev/null; fi";
  WorkerPool pool(shell(script), 2, 20s);
  auto slow = std::async(std::launch::async, [&] { return pool.exchange(kRequest, within(60s)); });
  // Until "once" exists the quick request could reach a helper first, take the slow branch and
  // wait for "go", which is only written after its answer.
  for (int i = 0; i < 1000 && !std::filesystem::exists(scratch.file("once")); ++i)
    std::this_thread::sleep_for(10ms);
  const auto quick = pool.exchange(kRequest, within(60s));
  ASSERT_TRUE(quick) << quick.error().text();
  // The slow request must still be pending here; had it finished, the quick answer would prove
  // nothing about the two running side by side.
  EXPECT_NE(slow.wait_for(0s), std::future_status::ready);
  std::ofstream(scratch.file("go")) << "go";
  const auto late = slow.get();
  EXPECT_TRUE(late) << late.error().text();
}

TEST(Worker, EndsWhenIdleAndWhenItsInputCloses) {
  const auto program = worker_process::locate();
  ASSERT_TRUE(program) << program.error().text();
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>)";
  struct Case {
    const char* what;
    const char* idle_ms;
    bool close_the_pool;
  };
  // The second case's idle time of 60 s is far beyond the wait in ends(), so only the closed input
  // can explain that exit. In the first case the pool stays alive, so it has to reap a helper that
  // quit by itself.
  for (const Case& c : {Case{"idle", "300", false}, Case{"input closed", "60000", true}}) {
    Scratch scratch;
    // The helper's path goes in as the shell's $0.
    auto pool = std::make_unique<WorkerPool>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "echo $$ > " + scratch.file("pid") + "; exec \"$0\" " + c.idle_ms,
                                 program->string()},
        1, 20s);
    const auto answer =
        pool->exchange(swaylet_platform::svg_wire::request(svg, 20, 30s),
                       {.answer_limits = swaylet_platform::svg_wire::answer_limits(20),
                        .time_limit = 30s,
                        .stop = {}});
    ASSERT_TRUE(answer) << c.what << ": " << answer.error().text();
    if (c.close_the_pool)
      pool.reset();
    EXPECT_TRUE(ends(scratch.file("pid"))) << c.what;
  }
}

TEST(SvgDrawing, DrawsInTheHelperAsTheDrawingItselfDoesWithItsRefusals) {
  const std::string star =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><path d="M0 0L20 5L0 10z" fill="#fc0"/></svg>)";
  // In CSS `\75` is the letter u, so the fill reads url(x) once unescaped, though a plain search
  // of the text for "url(" finds nothing.
  const std::string escaped =
      R"(<svg xmlns="http://www.w3.org/2000/svg"><style>rect{fill:\75rl(x)}</style><rect width="5" height="5"/></svg>)";
  for (const std::string& svg : {star, escaped, std::string("not svg")}) {
    for (std::uint32_t side : {1u, 64u, 2049u}) {
      const auto drawn = swaylet_platform::x11::svg_drawing::draw(svg, side);
      const auto expected = swaylet_render::svg::rasterize_svg(svg, side);
      // Both must agree on success before either is read: the branches below take the value or the
      // error according to `expected` alone.
      ASSERT_EQ(drawn.has_value(), expected.has_value()) << svg << " at " << side;
      if (expected) {
        EXPECT_EQ(*drawn, *expected) << svg << " at " << side;
      } else {
        EXPECT_EQ(drawn.error().text, expected.error().text()) << svg << " at " << side;
        EXPECT_TRUE(drawn.error().lasting) << "the drawing's own refusal";
      }
    }
  }
}

// A thousand large circles at 2048 pixels: within the drawing's budget, and
// seconds of drawing on any machine.
std::string slow_picture() {
  // Nested groups multiply the work while the text stays short: "a" holds 10 circles, "b" uses "a"
  // 10 times and the picture uses "b" 10 times, which draws 10 x 10 x 10 = 1000 circles.
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs><g id="a">)";
  for (int i = 0; i < 10; ++i)
    svg += R"(<circle cx="50" cy="50" r="49" fill="#36c" fill-opacity="0.5"/>)";
  svg += R"(</g><g id="b">)";
  for (int i = 0; i < 10; ++i)
    svg += R"(<use href="#a"/>)";
  svg += "</g></defs>";
  for (int i = 0; i < 10; ++i)
    svg += R"(<use href="#b"/>)";
  return svg + "</svg>";
}

// Two limits are at work: the 20 ms inside the request, which the helper applies to its drawing,
// and the 60 s the pool allows for an answer. The exchange therefore succeeds, and the refusal is
// found only when read_answer opens the message.
TEST(Worker, StopsADrawingAtItsTimeLimitAndEnds) {
  const auto program = worker_process::locate();
  ASSERT_TRUE(program) << program.error().text();
  const std::string svg = slow_picture();
  // Keeps the picture under the element budget, so that the refusal below comes from the time
  // limit and not from the count.
  ASSERT_TRUE(swaylet_render::svg::drawing_cost(svg)->elements <
              swaylet_render::svg::kMaxDrawnElements);
  Scratch scratch;
  WorkerPool pool(
      {"/bin/sh", "-c", "echo $$ > " + scratch.file("pid") + "; exec \"$0\"", program->string()}, 1,
      20s);
  const auto answer =
      pool.exchange(swaylet_platform::svg_wire::request(svg, 2048, 20ms),
                    {.answer_limits = swaylet_platform::svg_wire::answer_limits(2048),
                     .time_limit = 60s,
                     .stop = {}});
  ASSERT_TRUE(answer) << answer.error().text();
  const auto read = swaylet_platform::svg_wire::read_answer(*answer, 2048);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, swaylet_platform::svg_wire::kTooLongText);
  EXPECT_TRUE(read.error().lasting);
  EXPECT_TRUE(ends(scratch.file("pid"))) << "the helper that gave up is ended and reaped";
  // The next drawing has a fresh helper.
  const auto next = pool.exchange(
      swaylet_platform::svg_wire::request(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 8, 30s),
      {.answer_limits = swaylet_platform::svg_wire::answer_limits(8),
       .time_limit = 30s,
       .stop = {}});
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_TRUE(swaylet_platform::svg_wire::read_answer(*next, 8));
}

// Stand-in helpers that note each request they get ("n1", "b2", ...) and
// answer it once the test makes the file "go-" and its name (or after a
// minute, so none outlives a failed test for long).
struct Gated {
  // Gives each test a folder and log of its own, shared by all helpers of its pool.
  Scratch scratch;
  std::vector<std::string> command() const {
    // A request with one two-letter name is 14 bytes, 12 of frame and 2 of name, so names must be
    // exactly two characters long. The name is logged before the wait for its gate, so the log
    // shows requests in the order helpers took them up, not the order of answers. The wait is 3000
    // steps of 0.02 s, a minute; an empty read means closed input and ends the loop.
    return shell("while req=$(head -c 14 | tail -c 2); [ -n \"$req\" ]; do echo \"$req\" >> " +
                 scratch.file("log") + "; n=0; while [ ! -e " + scratch.file("go-") +
                 "\"$req\" ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n + 1)); done; " +
                 kGoodAnswer + "; done");
  }
  void go(const std::string& name) const { std::ofstream(scratch.file("go-") + name) << name; }
  std::vector<std::string> log() const {
    std::ifstream in(scratch.file("log"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
      names.push_back(line);
    return names;
  }
  // Waits until `count` requests have reached the helpers.
  bool reached(std::size_t count) const {
    // Reads the log afresh on each try, as the helpers append to it meanwhile.
    for (int i = 0; i < 1000 && log().size() < count; ++i)
      std::this_thread::sleep_for(10ms);
    return log().size() >= count;
  }
};

// The pool is held by reference and must outlive the request. Declaring the future after the pool
// ensures this, because a future from std::async waits for its task when destroyed.
std::future<std::expected<worker_frame::Message, WorkerError>> ask(
    WorkerPool& pool, const std::string& name, worker_process::Priority priority) {
  return std::async(std::launch::async, [&pool, name, priority] {
    return pool.exchange({name}, {.answer_limits = {.max_fields = 4, .max_bytes = 1000},
                                  .time_limit = 60s,
                                  .wait_limit = 60s,
                                  .priority = priority,
                                  .stop = {}});
  });
}

// Waits until `count` requests wait for a helper.
bool waiting(const WorkerPool& pool, std::size_t count) {
  // Waits for exactly `count`, not at least that many, and gives up after about 10 s.
  for (int i = 0; i < 1000 && pool.waiting() != count; ++i)
    std::this_thread::sleep_for(10ms);
  return pool.waiting() == count;
}

// The gates fix which helper is free at each moment, and the waits for the log or the queue fix
// the order in which requests arrive. Without them the threads behind ask() could reach the pool
// in any order.
TEST(WorkerPool, BackgroundWorkWaitsBehindTheRestAndLeavesAHelperFree) {
  using worker_process::Priority;
  Gated gated;
  WorkerPool pool(gated.command(), 2, 20s);
  auto n1 = ask(pool, "n1", Priority::normal);
  auto n2 = ask(pool, "n2", Priority::normal);
  ASSERT_TRUE(gated.reached(2));
  // Both helpers busy: a normal request asked after a background one goes first.
  auto b3 = ask(pool, "b3", Priority::background);
  // b3 must be queued before n4 is asked, or n4 going first could come from mere arrival order.
  ASSERT_TRUE(waiting(pool, 1));
  auto n4 = ask(pool, "n4", Priority::normal);
  ASSERT_TRUE(waiting(pool, 2));
  // Frees one helper while n2 still holds the other, so exactly one of b3 and n4 can go on.
  gated.go("n1");
  ASSERT_TRUE(n1.get());
  ASSERT_TRUE(gated.reached(3));
  EXPECT_EQ(gated.log().back(), "n4");
  gated.go("n2");
  ASSERT_TRUE(n2.get());
  // b3 is let in while n4 holds the other helper, whereas b6 below must wait beside b5 although a
  // helper is idle: with two helpers, one background request runs at a time.
  ASSERT_TRUE(gated.reached(4));
  EXPECT_EQ(gated.log().back(), "b3");
  gated.go("n4");
  gated.go("b3");
  ASSERT_TRUE(n4.get());
  ASSERT_TRUE(b3.get());

  // Background work never takes the last helper: a second background request
  // waits, and a normal one finds the helper free.
  auto b5 = ask(pool, "b5", Priority::background);
  ASSERT_TRUE(gated.reached(5));
  auto b6 = ask(pool, "b6", Priority::background);
  ASSERT_TRUE(waiting(pool, 1));
  auto n7 = ask(pool, "n7", Priority::normal);
  ASSERT_TRUE(gated.reached(6));
  EXPECT_EQ(gated.log().back(), "n7");
  EXPECT_EQ(pool.waiting(), 1u) << "b6 still waits";
  gated.go("n7");
  // With b5 answered no background request is running any more, so b6 may take its turn.
  gated.go("b5");
  ASSERT_TRUE(gated.reached(7));
  EXPECT_EQ(gated.log().back(), "b6");
  gated.go("b6");
  for (auto* answer : {&b5, &b6, &n7})
    EXPECT_TRUE(answer->get());
}

// The only helper is held by n1, so n2 can do nothing but wait. Its wait_limit of 100 ms runs out
// long before its time_limit of 60 s, which tells the two limits apart.
TEST(WorkerPool, ARequestThatFindsNoFreeHelperInTimeFails) {
  Gated gated;
  WorkerPool pool(gated.command(), 1, 20s);
  auto n1 = ask(pool, "n1", worker_process::Priority::normal);
  ASSERT_TRUE(gated.reached(1));
  const auto late = pool.exchange({"n2"}, {.answer_limits = {.max_fields = 4, .max_bytes = 1000},
                                           .time_limit = 60s,
                                           .wait_limit = 100ms,
                                           .stop = {}});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, WorkerError::Kind::no_helper_free);
  EXPECT_EQ(late.error().text(), "no helper was free in time");
  gated.go("n1");
  EXPECT_TRUE(n1.get());
  // The log is read after n1 is answered, so it also shows that n2 was dropped from the queue and
  // not handed to a helper late.
  EXPECT_EQ(gated.log(), std::vector<std::string>{"n1"});
}

}  // namespace
