// The harnesses' one way to fail: a broken promise aborts, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdlib>

namespace fuzz_support {

inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace fuzz_support
