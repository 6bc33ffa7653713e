# The user's face: `make` builds into build/, `make demo` runs the demo, `make test` runs every test,
# `make install PREFIX=DIR` installs the library, its headers and its package files under DIR.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build demo test install setup clean sanitize valgrind fuzz soak bench

all: build

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/polytest

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The figures against their peers, from a Release build of its own (build-bench):
# prints one Markdown table and leaves the JSON, the table and the chart in build-bench/results.
bench:
	@scripts/setup.sh bench
	bench/run.sh

# Reliability runs, each in a build of its own: the suite and 200,000 demo
# passes under AddressSanitizer and UBSan; 20,000 demo passes under memcheck;
# the fuzz target for FUZZ_SECONDS; a soak of SOAK_PASSES demo passes (or
# SOAK_SECONDS) with flat memory. The demo is driven from outside.
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SOAK_PASSES ?= 10000000
SOAK_SECONDS ?= 0
VALGRIND_FLAGS = --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
	--show-leak-kinds=definite,indirect

sanitize:
	@scripts/setup.sh reliability
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOLY_ASAN=ON -DPOLY_UBSAN=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	scripts/demo_run.py $(SANITIZE_BUILD)/polytest --passes 200000 --stderr $(SANITIZE_BUILD)/demo.err
	@if [ -s $(SANITIZE_BUILD)/demo.err ]; then cat $(SANITIZE_BUILD)/demo.err; exit 1; fi

valgrind: build
	@scripts/setup.sh reliability
	scripts/demo_run.py $(BUILD)/polytest --passes 20000 --wrap "valgrind $(VALGRIND_FLAGS)" \
		--stderr $(BUILD)/valgrind.txt || { cat $(BUILD)/valgrind.txt; exit 1; }
	@grep -E "ERROR SUMMARY|definitely lost|indirectly lost" $(BUILD)/valgrind.txt

fuzz:
	@scripts/setup.sh reliability
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPOLY_FUZZ=ON -DPOLY_ASAN=ON -DPOLY_UBSAN=ON -DPOLY_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/poly_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
		-artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus

soak: build
	@scripts/setup.sh reliability
	scripts/demo_run.py $(BUILD)/polytest --passes $(SOAK_PASSES) --seconds $(SOAK_SECONDS) --memory

clean:
	rm -rf $(BUILD)
