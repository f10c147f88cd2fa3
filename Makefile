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
	bench/session.sh $(BENCH_BUILD)/quillenbrooke

# Each fuzz target runs for FUZZ_SECONDS, starting from its seed corpus in
# tests/fuzz/corpus; what it finds new is kept in $(FUZZ_BUILD)/corpus.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = crack console number word_lists

$(FUZZ_BUILD)/Makefile: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQB_FUZZ=ON -DQB_TESTS=OFF $(CMAKE_FLAGS)

FUZZ_DIR = $(abspath $(FUZZ_BUILD))

fuzz: $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_DIR)/files/folder
	printf "XYZ 'Q ABC\r\nsecond line\r\n" > $(FUZZ_DIR)/files/c.txt
	printf "" > $(FUZZ_DIR)/files/e.txt
	printf "\000\377\r" > $(FUZZ_DIR)/files/b.txt
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/crashes/$$t && \
	  (cd $(FUZZ_DIR)/files && $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$$t/ -timeout=10 \
	    -rss_limit_mb=1024 $(FUZZ_DIR)/corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t) || exit 1; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
