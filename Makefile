# Thin wrapper over CMake: `make run` builds (Release) and starts the engine,
# `make test` builds and runs every test through CTest.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
CLANG_DIR ?= build-clang
WINDOWS_DIR ?= build-windows
RELEASE_DIR ?= build-release
DIST_DIR ?= dist
PREFIX ?= /usr/local
JOBS ?= 2

.PHONY: all build run test sanitize tsan install bench clean fuzz memcheck check-layers windows \
	windows-check release release-check format format-check test-clang

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/brevola

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Every include in src/ points down the layers (core, diag|movegen, position,
# eval, classic|perft|search, console|uci, tune).
check-layers:
	tools/ci/check_layers.sh

# The C++ sources in the layout of .clang-format (clang-format 14); the
# weights header is written by the tuner and left as it writes it.
FORMAT_FILES = $(shell git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.cpp' \
	| grep -v '^src/eval/eval_weights.h$$')

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES)

# The same tests in an address + undefined-behaviour sanitizer build.
sanitize:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVOLA_SANITIZE=ON -DBREVOLA_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The UCI tests (threads: input, search, watchdog) and the transposition
# table's (threads sharing it) and the position copied between threads, in a
# thread-sanitizer build.
tsan:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVOLA_TSAN=ON -DBREVOLA_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --no-tests=error -j $(JOBS) -R 'Uci|Polyglot|TranspositionTable|PositionImage'

# Every test in a Release build made by clang++: the bench signature, perft
# counts and the console's sessions must come out as under g++.
test-clang:
	cmake -S . -B $(CLANG_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DBREVOLA_BENCH=OFF
	cmake --build $(CLANG_DIR) -j $(JOBS)
	cd $(CLANG_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# brevola.exe and brevola-uci.exe for 64-bit Windows in $(WINDOWS_DIR)/,
# cross-compiled with MinGW-w64 (g++-mingw-w64-x86-64-posix) and statically
# linked, so that they run without the MinGW DLLs.
windows:
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DBREVOLA_TESTS=OFF -DBREVOLA_BENCH=OFF
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

# Both under Wine (wine64): a UCI session and a console session, the console
# compared with the Linux build's.
windows-check: windows build
	tools/ci/windows_check.sh $(WINDOWS_DIR) $(BUILD_DIR)

# The release archives in $(DIST_DIR)/: brevola and brevola-uci, stripped, for
# Linux and Windows (MinGW-w64, statically linked), each in a portable and an
# x86-64-v3 build, with README.md, LICENSE and CHANGELOG.md:
# brevola-VERSION-linux-x86-64.tar.xz, brevola-VERSION-linux-x86-64-v3.tar.xz,
# brevola-VERSION-windows-x86-64.zip, brevola-VERSION-windows-x86-64-v3.zip.
# Each build has its folder $(RELEASE_DIR)/OS-KIND (KIND: portable or
# x86-64-v3); make release-linux-portable and the like make one archive.
RELEASE_KINDS = linux-portable linux-x86-64-v3 windows-portable windows-x86-64-v3
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DBREVOLA_TESTS=OFF -DBREVOLA_BENCH=OFF \
	-DBREVOLA_DIST_DIR=$(CURDIR)/$(DIST_DIR)

release:
	rm -rf $(DIST_DIR)
	$(MAKE) $(addprefix release-,$(RELEASE_KINDS))

# Linux: the C++ run-time linked in too, so that only the C library (glibc)
# must be there.
release-linux-%:
	cmake -S . -B $(RELEASE_DIR)/linux-$* $(RELEASE_FLAGS) -DBREVOLA_ARCH=$* \
	  "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -static-libstdc++ -static-libgcc"
	cmake --build $(RELEASE_DIR)/linux-$* -j $(JOBS) --target release-archive

release-windows-%:
	cmake -S . -B $(RELEASE_DIR)/windows-$* -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  $(RELEASE_FLAGS) -DBREVOLA_ARCH=$* -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
	cmake --build $(RELEASE_DIR)/windows-$* -j $(JOBS) --target release-archive

# Unpacks each archive of $(DIST_DIR)/ and checks its files, --version and the
# bench signature of every program (the Windows ones under Wine); then the
# bench speed of the Linux portable and x86-64-v3 programs side by side.
release-check: release
	tools/ci/release_check.sh $(DIST_DIR) $(RELEASE_DIR)

# brevola and brevola-uci into $(PREFIX)/bin.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# libFuzzer targets (clang++, address + undefined sanitizers), each run for
# FUZZ_SECONDS on the committed seeds plus what earlier runs kept in
# $(FUZZ_DIR)/corpus; a finding is written to $(FUZZ_DIR)/findings and fails.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= fen session uci

fuzz:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBREVOLA_FUZZ=ON -DBREVOLA_TESTS=OFF -DBREVOLA_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings || exit 1; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  ./$(FUZZ_DIR)/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=30 \
	    -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(FUZZ_DIR)/findings/$$t- \
	    $(CURDIR)/$(FUZZ_DIR)/corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t || exit 1; \
	done

# valgrind memcheck of a short session (perft, typed moves, a Think, F) in a
# scratch directory: no invalid access, no lost block, and nothing in use at
# exit but the 512 MiB table block, which lives until the process ends.
MEMCHECK_INPUT = P\n3\ne2e4\nT\nF\nr3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1g1\nS\nX\ny\n

memcheck: build
	@dir=$$(mktemp -d) && cd $$dir && status=0; \
	printf '$(MEMCHECK_INPUT)' | valgrind --error-exitcode=1 --leak-check=full \
	  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
	  --log-file=memcheck.txt $(CURDIR)/$(BUILD_DIR)/brevola > /dev/null || status=1; \
	grep -E "in use at exit|lost:|reachable:|ERROR SUMMARY" memcheck.txt; \
	grep -q "in use at exit: 536,870,912 bytes in 1 blocks" memcheck.txt || status=1; \
	cd / && rm -rf $$dir; exit $$status

# Whole perft and Think runs, then the micro-benchmarks (when Google Benchmark
# is installed); bench/compare.sh compares perft with Stockfish.
bench: build
	./$(BUILD_DIR)/bench/brevola_bench
	if [ -x $(BUILD_DIR)/bench/brevola_micro ]; then ./$(BUILD_DIR)/bench/brevola_micro; fi

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(CLANG_DIR) $(FUZZ_DIR) $(WINDOWS_DIR) $(RELEASE_DIR) $(DIST_DIR)
