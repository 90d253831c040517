# Two entry points: `make run ARGS='…'` and `make test`. Both install what is
# missing, configure once and then build incrementally.
RELEASE_DIR := build/release
DEBUG_DIR   := build/debug
JOBS        ?= $(shell nproc)

.PHONY: deps run build test release bench fuzz clean

deps:
	@scripts/install-deps

$(RELEASE_DIR)/build.ninja: | deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_TESTS=OFF >/dev/null

$(DEBUG_DIR)/build.ninja: | deps
	@cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLX_SANITIZE=ON -DVLX_BUILD_TESTS=ON -DVLX_TEST_HOOKS=ON >/dev/null

# The build reports on standard error, so that what `make run` prints on standard
# output is vlx's own output.
release: deps $(RELEASE_DIR)/build.ninja
	@cmake --build $(RELEASE_DIR) -j $(JOBS) -- --quiet >&2

run: release
	@$(RELEASE_DIR)/vlx $(ARGS)

build: deps $(DEBUG_DIR)/build.ninja
	@cmake --build $(DEBUG_DIR) -j $(JOBS) -- --quiet

test: build
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLX_BUILD_BENCH=ON -DVLX_TEST_HOOKS=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) -- --quiet
	@bench/run-all build/bench

fuzz: deps
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVLX_BUILD_TESTS=OFF -DVLX_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) -- --quiet
	@bench/run-fuzz build/fuzz

clean:
	@rm -rf build
