# One-line entry points; see README.md. Every target first installs missing Debian packages.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
# The song `make run` plays, and where it is rendered when no audio device opens.
DEMO_SONG ?= $(BUILD)/demo/demo.mid
DEMO_WAV ?= $(BUILD)/demo/demo.wav

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Test programs share one precompiled header; the cache may reuse their objects.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: deps configure build test run demo install test-sanitize test-tsan build-sanitize build-tsan fuzz drive clean \
	install-lv2 screenshots

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Four tests more at once than build jobs: the tests of the running program mostly wait (for a server,
# a window, sound played in real time), and a core would idle beside them (with two more on two cores,
# the whole suite kept the cores only half busy).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 4 )))
# A test that plays, records or clicks in real time and failed beside the others runs once more, alone
# (scripts/run-tests).
test: build
	bash scripts/run-tests $(BUILD) $(TEST_JOBS) $(CTEST_FLAGS)

# Plays the demo song live; where no audio device opens (exit status 3), renders it to a file instead.
run: build
	@$(BUILD)/orvane --headless --play $(DEMO_SONG); status=$$?; \
	if [ $$status -eq 3 ]; then $(BUILD)/orvane --render $(DEMO_WAV) --play $(DEMO_SONG); else exit $$status; fi

# Installs orvane and its content under PREFIX (bin/orvane starts it).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Plays every factory program and writes one WAV file per program.
demo: build
	$(BUILD)/tools/demo/orvane-demo

# The sanitizer builds take the generated content of the plain build (made here if it is missing) instead
# of building the generators and running them under the sanitizers: the same bytes, minutes sooner.
PLAIN_CONTENT = cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null && \
	cmake --build $(BUILD) -j $(JOBS) --target orvane_content
CONTENT_FROM = -DORVANE_CONTENT_FROM=$(abspath $(BUILD))

# Address + undefined-behaviour sanitizers over every test but the long plays in real time (label
# long-play, see cmake/Orvane.cmake: what they run is run sanitized by shorter tests, what they check is
# checked by the plain suite); each GoogleTest suite in one process, the real-time tests one each. One test
# per build job, since the sanitized programs take several times the processor time.
SANITIZE_CMAKE_FLAGS = -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF $(CONTENT_FROM)
test-sanitize: deps
	$(PLAIN_CONTENT)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan-suppressions.txt \
		$(MAKE) test BUILD=build-asan TEST_JOBS=$(SANITIZE_TEST_JOBS) CMAKE_FLAGS="$(SANITIZE_CMAKE_FLAGS)" \
		CTEST_FLAGS="-LE long-play $(CTEST_FLAGS)"
SANITIZE_TEST_JOBS ?= $(JOBS)

# Thread sanitizer over the concurrency tests (files named *_mt_test.cpp); only those are built.
TSAN_CMAKE_FLAGS = -DORVANE_TSAN=ON -DORVANE_BUILD_BENCH=OFF $(CONTENT_FROM)
test-tsan: deps
	$(PLAIN_CONTENT)
	$(MAKE) build-tsan
	ctest --test-dir build-tsan --output-on-failure --no-tests=error -j $(JOBS) -L concurrency

# The sanitizer builds alone, without their tests, from the content the plain build made (run `make build`
# first; these never touch build/, so they may run while its tests do, as .ci/run has them).
build-sanitize:
	cmake -S . -B build-asan -G Ninja $(SANITIZE_CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
build-tsan:
	cmake -S . -B build-tsan -G Ninja $(TSAN_CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target orvane_concurrency_tests

# libFuzzer targets (clang-14): each runs FUZZ_SECONDS (default 60) from seeds of the generated content.
FUZZ_SECONDS ?= 60
fuzz: build
	JOBS=$(JOBS) bash scripts/fuzz $(FUZZ_SECONDS)

# The render-thread drive of every instrument, DRIVE_SECONDS of audio each (default 20; the test suite
# runs 2): zero allocations, frees, waiting locks and file calls on the render thread.
DRIVE_SECONDS ?= 20
drive: build
	ORVANE_DRIVE_SECONDS=$(DRIVE_SECONDS) $(BUILD)/tonegen_tests --gtest_filter="*RenderThreadDriveTest*"

# Draws every registered screen offscreen in both idioms (PNG and JSON view tree) into $(BUILD)/screenshots.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/screenshots/orvane-screenshots --out $(BUILD)/screenshots

# Copies the Orvane Pro LV2 bundle of the build tree into the user's LV2 folder (LV2_DIR); the learnt
# bindings, user programs and packages in an installed bundle's content are kept.
LV2_DIR ?= $(HOME)/.lv2
install-lv2: build
	sh scripts/install-lv2-bundle $(BUILD)/lv2/orvane-pro.lv2 $(LV2_DIR)/orvane-pro.lv2

clean:
	rm -rf build build-asan build-tsan build-fuzz
