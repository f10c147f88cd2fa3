# Two commands do everything: `make run` builds and starts the program,
# `make test` builds and runs every test (unit and end-to-end, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer).

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
WERROR     ?= $(if $(CI),ON,OFF)

CMAKE_FLAGS = -DQB_WERROR=$(WERROR)

.PHONY: all build run test test-fast test-sanitize bench fuzz format clean

all: build

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target quillenbrooke

run: build
	./$(BUILD)/quillenbrooke

test: test-fast test-sanitize

test-fast: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(SAN_BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: $(SAN_BUILD)/Makefile
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

$(BENCH_BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DQB_TESTS=OFF -DQB_BENCH=ON $(CMAKE_FLAGS)

bench: $(BENCH_BUILD)/Makefile
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./$(BENCH_BUILD)/qb_corpus_run --quiet
	./$(BENCH_BUILD)/qb_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
