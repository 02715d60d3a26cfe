// Peak heap use of reading a catalogue envelope from a server's answer at the
// largest size the sync accepts (4 MiB), for bodies made to cost the most,
// shaped as an object or as a top-level array: the figure "peak_per_body" is
// the most heap in use during the read, the body itself included, divided by
// the body's size. Reading such a body as a
// whole document instead ("document" rows) shows what the cap is guarding.
//
// Every allocation of the process is counted, by standing in for malloc and
// its kin in front of the C library's own.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "swaylet_core/catalog.hpp"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> in_use{0};
std::atomic<long long> peak{0};

void counted(void* block) {
  if (block == nullptr)
    return;
  const long long now = in_use += static_cast<long long>(malloc_usable_size(block));
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void uncounted(void* block) {
  if (block != nullptr)
    in_use -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  counted(block);
  return block;
}
void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  counted(block);
  return block;
}
void* realloc(void* block, std::size_t size) {
  uncounted(block);
  void* moved = __libc_realloc(block, size);
  counted(moved != nullptr ? moved : (size == 0 ? nullptr : block));
  return moved;
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  counted(block);
  return block;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  *out = memalign(alignment, size);
  return *out != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* block) {
  uncounted(block);
  __libc_free(block);
}
}

namespace {

namespace catalog = swaylet_core::catalog;

// The sync's cap on an envelope.
constexpr std::size_t kBodyBytes = 4u << 20;

// Repeats `unit` inside the envelope's frame until the body is kBodyBytes.
std::string body_of(std::string_view head, std::string_view unit, std::string_view tail) {
  std::string body;
  body.reserve(kBodyBytes);  // the body alone, with no growing on the way
  body += head;
  const std::size_t room = kBodyBytes - head.size() - tail.size();
  while (body.size() + unit.size() <= head.size() + room)
    body += unit;
  body.resize(kBodyBytes - tail.size(), ' ');
  body += tail;
  return body;
}

std::string hostile_body(int kind) {
  switch (kind) {
    case 0:  // one payload as large as the body
      return body_of(R"({"signature":"AA==","payload":")", "QUFB", R"("})");
    case 1:  // a member the reader does not know: a sea of tiny numbers
      return body_of(R"({"payload":"e30=","signature":"AA==","x":[0)", ",0", "]}");
    case 2:  // the same as tiny empty objects, nested a little
      return body_of(R"({"payload":"e30=","signature":"AA==","x":[[{})", ",{}", "]]}");
    case 3:  // many short strings full of escapes
      return body_of(R"({"payload":"e30=","signature":"AA==","x":["")", R"(,"\u00e9")", "]}");
    case 4:  // a kept member given again and again
      return body_of(R"({"signature":"AA==","payload":"")", R"(,"payload":"")", "}");
    case 5:  // a top-level array of tiny numbers
      return body_of("[0", ",0", "]");
    case 6:  // a top-level array of tiny empty objects
      return body_of("[{}", ",{}", "]");
    case 7:  // a top-level array of short strings
      return body_of(R"(["")", R"(,"")", "]");
    default:  // a top-level array of arrays
      return body_of("[[]", ",[]", "]");
  }
}

const char* kind_name(int kind) {
  static const char* names[] = {"big_payload",     "tiny_numbers",  "tiny_objects",
                                "escaped_strings", "kept_repeated", "array_numbers",
                                "array_objects",   "array_strings", "array_arrays"};
  return names[kind];
}

template <bool kWholeDocument>
void read_envelope(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kind_name(kind));
  long long worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long long before = in_use.load();
    peak = before;
    std::string body = hostile_body(kind);
    state.ResumeTiming();
    if constexpr (kWholeDocument) {
      auto read = catalog::SignedCatalog::from_json_text(body);
      benchmark::DoNotOptimize(read);
    } else {
      auto read = catalog::SignedCatalog::from_response(std::move(body));
      benchmark::DoNotOptimize(read);
    }
    worst = std::max(worst, peak.load() - before);
  }
  state.counters["peak_per_body"] = static_cast<double>(worst) / static_cast<double>(kBodyBytes);
  state.counters["peak_MiB"] = static_cast<double>(worst) / (1 << 20);
}

void from_response(benchmark::State& state) {
  read_envelope<false>(state);
}
void document(benchmark::State& state) {
  read_envelope<true>(state);
}

BENCHMARK(from_response)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(document)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
