# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DSWAYLET_WERROR=ON
endif

.PHONY: deps test-deps configure program build run demo test test-asan bench fuzz fuzz-run format clean

# What building and running need; test-deps adds the tools of the tests.
deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

# The program alone (with its helper and its web engine), then everything.
program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target swaylet

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: program
	@bash scripts/run.sh $(BUILD_DIR)

# Swaylet against our own catalogue server on 127.0.0.1 with a sample
# catalogue that switches every page on (scripts/demo.sh).
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target swaylet swaylet_test_storage
	@bash scripts/demo.sh $(BUILD_DIR)

test: test-deps build
	@bash scripts/test.sh $(BUILD_DIR)

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# ASAN_FUZZ=ON gives the tree the fuzz targets' coverage calls too, so that
# `make fuzz-run FUZZ_BUILD_DIR=$(ASAN_BUILD_DIR) FUZZ_BUILD_TYPE=Debug` builds
# the fuzz targets in it (as CI does) instead of in a tree of their own.
ASAN_FUZZ ?= OFF
test-asan: test-deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSWAYLET_SANITIZE=ON -DSWAYLET_FUZZ=$(ASAN_FUZZ) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target unit_tests
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD_DIR) -L unit --output-on-failure -j $(JOBS)

bench: test-deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSWAYLET_BENCHMARKS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/*_bench; do "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# libFuzzer targets under AddressSanitizer; run one with e.g.
# build-fuzz/fuzz/picture_decode_fuzz -max_total_time=600 CORPUS_DIR
# (those of the application's own readers with ASAN_OPTIONS=detect_leaks=0:
# GTK keeps its one-time allocations to the end). `make fuzz-run` builds them
# and runs each for FUZZ_SECONDS over its seeds in fuzz/corpus/.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 20
fuzz: test-deps
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(FUZZ_BUILD_TYPE) -DSWAYLET_SANITIZE=ON -DSWAYLET_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers

fuzz-run: fuzz
	@bash scripts/fuzz-run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

format: test-deps
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
