# One-line entry points; see README.md. Every target first installs missing Debian packages.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
# The main job of `make run`, relative to the build folder.
RUN_JOB ?= tools/demo/orvane-demo

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build test run test-sanitize test-tsan clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_FLAGS)

run: build
	$(BUILD)/$(RUN_JOB)

# Address + undefined-behaviour sanitizers over every test.
test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF"

# Thread sanitizer over the concurrency tests (files named *_mt_test.cpp).
test-tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DORVANE_TSAN=ON -DORVANE_BUILD_BENCH=OFF" CTEST_FLAGS="-L concurrency"

clean:
	rm -rf build build-asan build-tsan
