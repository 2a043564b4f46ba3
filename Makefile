# Two commands a new user needs: `make run` and `make test`.
BUILD_DIR      ?= build
TEST_BUILD_DIR ?= build-test
JOBS           ?= $(shell nproc)
ARGS           ?=
PREFIX         ?= /usr/local
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_RUNS      ?= 1000000

.PHONY: all deps build run test bench fuzz install uninstall clean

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

# The configuration reader under libFuzzer: FUZZ_RUNS inputs (0: no limit).
# New inputs it finds are kept in $(FUZZ_BUILD_DIR)/corpus; an input that
# fails belongs in tests/fuzz/regressions, which the unit tests replay.
fuzz:
	@scripts/install-fuzz-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target qx_ini_fuzz
	mkdir -p $(FUZZ_BUILD_DIR)/corpus tests/fuzz/regressions
	./$(FUZZ_BUILD_DIR)/qx_ini_fuzz -runs=$(FUZZ_RUNS) -max_len=4096 -dict=tests/fuzz/ini.dict \
	    -artifact_prefix=$(FUZZ_BUILD_DIR)/ $(FUZZ_BUILD_DIR)/corpus tests/fuzz/corpus tests/fuzz/regressions

bench: build
	bench/run-all $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR) $(FUZZ_BUILD_DIR)
