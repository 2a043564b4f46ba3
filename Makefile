# Two commands a new user needs: `make run` and `make test`.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
JOBS           ?= $(shell nproc)
ARGS           ?=
PREFIX         ?= /usr/local
FUZZ_BUILD_DIR ?= build-fuzz
CLANG_BUILD_DIR ?= build-clang
FUZZ_RUNS      ?= 1000000

.PHONY: all deps build run test clang-build bench fuzz install uninstall deb deb-check screenshot clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/qx_os2 $(ARGS)

test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Everything, the programs and the tests, built with clang as well, every
# warning an error; unoptimised and without debugging data, so that the
# check costs little time. Nothing is run: `make test` runs the tests.
clang-build: deps
	cmake -S . -B $(CLANG_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS=-Werror >/dev/null
	cmake --build $(CLANG_BUILD_DIR) -j $(JOBS)

# The fuzz targets under libFuzzer, one after the other, FUZZ_RUNS inputs
# each (0: no limit): `ini` is the lister's configuration reader, `old_ini`
# the updater reading an old file and writing the new one. Choose with
# FUZZ_TARGETS=old_ini. New inputs each finds are kept in
# $(FUZZ_BUILD_DIR)/corpus-<target>; an input that fails the lister's reader
# belongs in tests/fuzz/regressions, which the unit tests replay.
FUZZ_TARGETS   ?= ini old_ini
FUZZ_SEEDS_ini     = tests/fuzz/corpus tests/fuzz/regressions
FUZZ_SEEDS_old_ini = tests/fuzz/old_corpus

# One fuzz target's run.
define fuzz_run
	mkdir -p $(FUZZ_BUILD_DIR)/corpus-$(1)
	./$(FUZZ_BUILD_DIR)/qx_$(1)_fuzz -runs=$(FUZZ_RUNS) -max_len=4096 -dict=tests/fuzz/ini.dict \
	    -artifact_prefix=$(FUZZ_BUILD_DIR)/$(1)- $(FUZZ_BUILD_DIR)/corpus-$(1) $(FUZZ_SEEDS_$(1))

endef

fuzz:
	@scripts/install-fuzz-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) $(foreach t,$(FUZZ_TARGETS),--target qx_$(t)_fuzz)
	mkdir -p tests/fuzz/regressions
	$(foreach t,$(FUZZ_TARGETS),$(call fuzz_run,$(t)))

# The programs, their manual pages, the shell completions and the
# documentation with a sample QX.INI, under PREFIX (bin, share/man/man1,
# share/bash-completion, share/zsh, share/fish, share/doc/quorvex). DESTDIR
# is honoured for staged installs.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, built by dpkg-buildpackage from debian/ and left in
# dist/ (`apt install ./dist/quorvex_*.deb`); `deb-check` runs lintian on it
# and installs it into an empty dpkg root, runs it and purges it again.
deb: deps
	scripts/make-deb $(JOBS)

deb-check: deb
	scripts/check-deb

# Removes what the last `make install` of this build wrote.
uninstall:
	cmake -DMANIFEST=$(BUILD_DIR)/install_manifest.txt -P cmake/uninstall.cmake

# The README's pictures of real listings: qx_os2 on a demo folder under /tmp
# in the end-to-end harness's 80x25 terminal, rendered to docs/listing.svg,
# and in a 160-column terminal, rendered to docs/listing-wide.svg.
screenshot: deps
	cmake -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS) --target qx_screenshot
	scripts/make-demo-dir /tmp/quorvex-demo
	mkdir -p docs
	./$(TEST_BUILD_DIR)/qx_screenshot /tmp/quorvex-demo docs/listing.svg docs/listing-wide.svg docs/listing-light.svg

# The peers and libfuse3 first, so that the build finds the latter and makes
# the file system with latency (skipped by the rows where it cannot be).
bench:
	@scripts/install-deps bench
	$(MAKE) build
	-cmake --build $(BUILD_DIR) -j $(JOBS) --target qx_latency_fs
	bench/run-all $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(FUZZ_BUILD_DIR) $(CLANG_BUILD_DIR) build-deb dist
