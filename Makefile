# Thin wrappers around CMake. `make` builds, `make test` builds and runs every suite,
# `make run` starts the main program, `make asan` builds and tests under the sanitizers,
# `make bench` builds in Release and runs the benchmarks (BENCH_ARGS picks workloads by name),
# `make check32` builds the engine and the plug-in with -m32 and runs a C host check on them,
# `make difftest SEEDS=a-b` runs the differential test against SQLite over any range of seeds,
# `make fuzz` builds the fuzz targets with clang and runs each for FUZZ_SECONDS,
# `make valgrind` builds in build-valgrind (RelWithDebInfo, the pool handing every request to the
# heap) and runs every suite under valgrind's memcheck, which fails a test on any memory error or
# leak, but the slow `resource` label (VALGRIND_SKIP) and the crash test (VALGRIND_EXCLUDE), whose
# kills are timed by its own pace; it takes about half an hour, so it runs niced.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
BUILD32    ?= build-32
FUZZ_BUILD ?= build-fuzz
VALGRIND_BUILD ?= build-valgrind
VALGRIND_SKIP ?= resource
VALGRIND_EXCLUDE ?= ^CrashTest\.
FUZZ_SECONDS ?= 300
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?= --output-on-failure

.PHONY: all build test run asan bench difftest check32 fuzz valgrind format tidy clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) $(CTEST_ARGS)

run: build
	./$(BUILD)/vantor

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON

asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) $(CTEST_ARGS)

bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vantor_bench
	./$(BENCH_BUILD)/bench/vantor_bench $(BENCH_ARGS)

SEEDS ?= 1-120
DIFFTEST_ARGS ?=
difftest: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vantor_difftest
	./$(BUILD)/tests/differential/vantor_difftest $(SEEDS) $(DIFFTEST_ARGS)

$(BUILD32)/CMakeCache.txt:
	cmake -S . -B $(BUILD32) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_CHECK32=ON

check32: $(BUILD32)/CMakeCache.txt
	cmake --build $(BUILD32) -j $(JOBS)
	ctest --test-dir $(BUILD32) $(CTEST_ARGS)

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_FUZZ=ON

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

$(VALGRIND_BUILD)/CMakeCache.txt:
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_VALGRIND=ON

valgrind: $(VALGRIND_BUILD)/CMakeCache.txt
	nice cmake --build $(VALGRIND_BUILD) -j $(JOBS)
	nice ctest --test-dir $(VALGRIND_BUILD) -j $(JOBS) $(CTEST_ARGS) --timeout 3600 \
	  -LE '$(VALGRIND_SKIP)' -E '$(VALGRIND_EXCLUDE)'

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

tidy: build
	clang-tidy -p $(BUILD) --quiet $$(git ls-files 'src/*.cpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(BUILD32) $(FUZZ_BUILD) $(VALGRIND_BUILD)
