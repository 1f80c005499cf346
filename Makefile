# Set-up and everyday commands. `make run` and `make test` install what is missing first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps configure build run test test-fast test-asan bench fuzz format screenshot package check-package \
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

# The sanitizer build uses clang, which also builds the fuzz targets; each gets a short run.
test-asan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
		-DQM_SANITIZE=ON -DQM_FUZZ=ON -DQM_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-fast test-asan

bench: build
	@./scripts/bench.sh $(BUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
		-DQM_SANITIZE=ON -DQM_FUZZ=ON -DQM_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@./scripts/fuzz.sh $(ASAN_BUILD) $(or $(SECONDS),60)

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
