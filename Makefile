# Two entry points: `make run ARGS='…'` and `make test`. Each installs what its purpose is
# missing (scripts/install-deps), configures once and then builds incrementally.
RELEASE_DIR  := build/release
DEBUG_DIR    := build/debug
TIDY_DIR     := build/tidy
JOBS         ?= $(shell nproc)
# Seconds each fuzz target runs in `make fuzz`, and how many run at a time.
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)

.PHONY: deps deps-run deps-test deps-bench deps-fuzz deps-tidy run build test release bench fuzz \
        format tidy clean

# Every purpose at once; the targets below ask only for their own.
deps:
	@scripts/install-deps

deps-run deps-test deps-bench deps-fuzz deps-tidy:
	@scripts/install-deps $(@:deps-%=%)

$(RELEASE_DIR)/build.ninja: | deps-run
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_TESTS=OFF >/dev/null

$(DEBUG_DIR)/build.ninja: | deps-test
	@cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=ON -DVLX_BUILD_TESTS=ON -DVLX_TEST_HOOKS=ON >/dev/null

# The build reports on standard error, so that what `make run` prints on standard
# output is vlx's own output.
release: deps-run $(RELEASE_DIR)/build.ninja
	@cmake --build $(RELEASE_DIR) -j $(JOBS) -- --quiet >&2

run: release
	@$(RELEASE_DIR)/vlx $(ARGS)

build: deps-test $(DEBUG_DIR)/build.ninja
	@cmake --build $(DEBUG_DIR) -j $(JOBS) -- --quiet

test: build
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps-bench
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_BENCH=ON -DVLX_TEST_HOOKS=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) -- --quiet
	@bench/run-all build/bench

fuzz: deps-fuzz
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVLX_BUILD_TESTS=OFF -DVLX_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) -- --quiet
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bench/run-fuzz build/fuzz

# Lays out every C++ file of the tree by .clang-format; `make test` checks the whole tree.
format:
	@scripts/format

# clang-tidy (.clang-tidy) over the changed .cpp files; it only configures, nothing is built.
tidy: deps-tidy
	@cmake -S . -B $(TIDY_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_BUILD_TESTS=ON -DVLX_TEST_HOOKS=ON -DVLX_BUILD_BENCH=ON >/dev/null
	@scripts/format --list-changed | grep '\.cpp$$' | xargs -r -d '\n' clang-tidy -p $(TIDY_DIR) --quiet \
		--extra-arg=-Wno-unknown-warning-option

clean:
	@rm -rf build
