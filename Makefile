# The user's face: `make` builds everything into build/, `make demo` builds and runs the demo,
# `make test` runs every test, `make install PREFIX=DIR` builds the library alone and installs it,
# its headers and its package files under DIR. `make help` lists every target.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build demo test install setup clean sanitize valgrind fuzz soak bench help

all: build

help:
	@echo "make              build the library, the demo and the tests into $(BUILD)/"
	@echo "make demo         build and run the demo (needs only the library's and the demo's packages)"
	@echo "make test         build, then run every test"
	@echo "make install      build the library alone (in $(INSTALL_BUILD)/, no tests) and install it,"
	@echo "                  its headers and package files under PREFIX (PREFIX=$(PREFIX));"
	@echo "                  SHARED=ON for libpoly.so instead of libpoly.a"
	@echo "make bench        the benchmark figures against their peers, in build-bench/"
	@echo "make sanitize     the suite and 200,000 demo passes under ASan and UBSan, in build-sanitize/"
	@echo "make valgrind     20,000 demo passes under memcheck"
	@echo "make fuzz         the fuzz target for FUZZ_SECONDS (60), in build-fuzz/"
	@echo "make soak         SOAK_PASSES demo passes (or SOAK_SECONDS) with flat memory"
	@echo "make setup        install the packages of make and make test"
	@echo "make clean        remove $(BUILD)/ and $(INSTALL_BUILD)/"
	@echo "Each target first installs the Debian packages it needs (scripts/setup.sh SET, as root),"
	@echo "or names them. Settings: BUILD, JOBS, CMAKE_FLAGS, PREFIX, SHARED."

setup:
	@scripts/setup.sh test

configure = cmake -S . -B $(BUILD) -G Ninja

# The tests are in the build unless only `make demo` made it, which left them
# out, as it needs none of their packages.
build: setup
	@grep -qs '^POLY_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || \
		$(configure) -DPOLY_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Ctrl-C is the way to end the demo, and it answers 130 for it: only that
# status counts as a good end, so that make reports no error for it. The
# shell catches the interrupt to outlive the program; the program itself
# still gets SIGINT with its usual action.
demo:
	@scripts/setup.sh demo
	@[ -f $(BUILD)/build.ninja ] || $(configure) -DPOLY_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target polytest
	@trap : INT; $(BUILD)/polytest; s=$$?; [ $$s -eq 130 ] || exit $$s

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The library alone, in a tree of its own without the tests: only the demo's
# packages are needed. SHARED=ON installs libpoly.so instead of libpoly.a.
INSTALL_BUILD ?= build-install
SHARED ?= OFF
install:
	@scripts/setup.sh demo
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DPOLY_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=$(SHARED) \
		$(CMAKE_FLAGS)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target poly
	cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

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
	rm -rf $(BUILD) $(INSTALL_BUILD)
