# Set-up and everyday commands. `make run` and `make test` install what is missing first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps configure build run test test-fast test-asan test-fuzz fuzz-build bench bench-long fuzz format screenshot desktop-check package \
	check-package \
	test-package clean

all: build

deps:
	@./scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang.
test-asan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
		-DQM_SANITIZE=ON -DQM_FUZZ=OFF -DQM_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The fuzz build (clang, -O1, sanitised, the core instrumented for coverage): the fuzz targets and
# the core they link, nothing else.
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A short run of each fuzz target from its seeds.
test-fuzz: fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

test: test-fast test-asan test-fuzz

bench: build
	@./scripts/bench.sh $(BUILD)

# The benchmarks with their long cases too (a fleet of 10,000 printers).
bench-long: build
	@./scripts/bench.sh --long $(BUILD)

# Longer runs: every target SECONDS long (60 unless given), one after the other; what they find is
# kept in build-fuzz/found/<target>/ (scripts/fuzz.sh says how to make seeds of it).
fuzz: fuzz-build
	@./scripts/fuzz.sh $(FUZZ_BUILD) $(or $(SECONDS),60)

# The Debian package, build/quellomandrite_VERSION_amd64.deb: the two executables and what an installed
# system needs (packaging/). Only what goes into the package is built; cpack does not build the tests.
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quellomandrite quellomandrite-cli installed-docs
	@rm -f $(BUILD)/quellomandrite_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@ls $(BUILD)/quellomandrite_*.deb

# lintian, desktop-file-validate and appstreamcli validate on the package.
check-package: package
	@./scripts/check-package.sh $(BUILD)

# Installs, uses and removes the package in a fresh Debian 12 root (needs root; not part of make test).
test-package: package
	@./scripts/test-package.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

screenshot: build
	@./scripts/screenshot.sh $(BUILD) docs/main-window.png

# The program under Xvfb with openbox, driven by xdotool; screenshots in $(BUILD)/desktop-check/.
desktop-check: build
	@./scripts/desktop-check.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
