# Two commands do everything on a fresh Debian or Ubuntu machine: `make run`
# installs what is missing, builds the program and starts it; `make test`
# does the same for every test (unit, end-to-end, browser), then runs them
# all again under AddressSanitizer and UndefinedBehaviorSanitizer.

BUILD       ?= build
SAN_BUILD   ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
TSAN_BUILD  ?= build-tsan
PREFIX      ?= /usr/local
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
WERROR      ?= $(if $(CI),ON,OFF)

MAKEFLAGS += --no-print-directory

# $(call configure,FOLDER,FLAGS): sets FOLDER up for Ninja with every
# -DNAME=VALUE of FLAGS, unless it already is; CMake itself notices later
# changes to CMakeLists.txt.
configure = @set -e; need=; \
  grep -qs '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(1)/CMakeCache.txt || \
    { rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; need=1; }; \
  for flag in $(2); do \
    setting=$${flag\#-D}; \
    grep -qsx "$${setting%%=*}:[A-Z]*=$${setting\#*=}" $(1)/CMakeCache.txt || need=1; \
  done; \
  if [ -n "$$need" ]; then \
    echo "Configuring $(1)"; \
    cmake -S . -B $(1) -G Ninja --log-level=WARNING -Wno-dev $(2); \
  fi

COMMON_FLAGS = -DQB_WERROR=$(WERROR)

.PHONY: all build run test test-fast test-sanitize test-tsan bench fuzz deb install uninstall format clean

all: build

deps-%:
	@tools/install-deps $*

build: deps-run
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release $(COMMON_FLAGS))
	@cmake --build $(BUILD) -j $(JOBS) --target quillenbrooke

# The program runs as a job of its own under bash's job control: a process
# group of its own, the terminal's foreground one, so that Ctrl-C reaches it
# alone, as when it runs by itself, and make neither reports an interrupt
# nor exits 130 because of it. Within the job, a shell waits for the
# program: Ctrl-C that ends the program (at the menu) ends it as the user
# meant to, and make with it, quietly.
run: build
	@bash -c 'set -m; (trap : INT; "$$0"; status=$$?; [ $$status -eq 130 ] && status=0; \
	  exit $$status); exit $$?' ./$(BUILD)/quillenbrooke

test: deps-test
	@$(MAKE) test-fast
	@$(MAKE) test-sanitize

test-fast:
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release -DQB_TESTS=ON $(COMMON_FLAGS))
	@cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/quillenbrooke fetch-model >/dev/null
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(call configure,$(SAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_TESTS=ON \
	  -DQB_SANITIZE=ON $(COMMON_FLAGS))
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@$(SAN_BUILD)/quillenbrooke fetch-model >/dev/null
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The tests again under ThreadSanitizer, built with clang, which also checks
# the lock annotations.
test-tsan: export CXX := clang++
test-tsan: deps-tsan
	$(call configure,$(TSAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_TESTS=ON \
	  -DQB_TSAN=ON $(COMMON_FLAGS))
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@$(TSAN_BUILD)/quillenbrooke fetch-model >/dev/null
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 \
	  suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS)

# The sentence models measured: their folders in the Hugging Face cache.
SENTENCE_MODELS = $(shell bench/sentence_models.sh)
SENTENCE_FLAGS = $(foreach model,$(SENTENCE_MODELS),--sentence-model $(model))

bench: deps-bench
	$(call configure,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release -DQB_BENCH=ON $(COMMON_FLAGS))
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@./$(BENCH_BUILD)/quillenbrooke fetch-model >/dev/null
	@./$(BENCH_BUILD)/quillenbrooke fetch-model openai-community/gpt2 >/dev/null
	./$(BENCH_BUILD)/qb_corpus_run --quiet
	./$(BENCH_BUILD)/qb_corpus_run --quiet --plain bench/heldout.txt
	./$(BENCH_BUILD)/qb_corpus_run --quiet --plain bench/heldout-modern.txt
	./$(BENCH_BUILD)/qb_cli_accuracy ./$(BENCH_BUILD)/quillenbrooke --pangram $(SENTENCE_FLAGS)
	./$(BENCH_BUILD)/qb_cli_accuracy ./$(BENCH_BUILD)/quillenbrooke bench/attributed.tsv $(SENTENCE_FLAGS)
	./$(BENCH_BUILD)/qb_cli_accuracy ./$(BENCH_BUILD)/quillenbrooke --plain bench/heldout.txt $(SENTENCE_FLAGS)
	./$(BENCH_BUILD)/qb_cli_accuracy ./$(BENCH_BUILD)/quillenbrooke --plain bench/heldout-modern.txt $(SENTENCE_FLAGS)
	for model in $(SENTENCE_MODELS); do \
	  for set in bench/quotes.tsv bench/attributed.tsv "--plain bench/heldout.txt" \
	             "--plain bench/heldout-modern.txt"; do \
	    ./$(BENCH_BUILD)/qb_sentence_tune --sentence-model $$model $$set || exit 1; \
	  done; \
	done
	./$(BENCH_BUILD)/qb_nobreak_accuracy --every 2
	./$(BENCH_BUILD)/qb_nobreak_accuracy --every 2 --sentence-model $(firstword $(SENTENCE_MODELS))
	./$(BENCH_BUILD)/qb_nobreak_accuracy --every 2 --plain bench/heldout.txt
	./$(BENCH_BUILD)/qb_nobreak_accuracy --every 2 --plain bench/heldout-modern.txt
	./$(BENCH_BUILD)/qb_nobreak_accuracy --first 150 bench/attributed.tsv
	./$(BENCH_BUILD)/qb_bench
	bench/session.sh $(BENCH_BUILD)/quillenbrooke
	bench/jobs.sh $(BENCH_BUILD)/quillenbrooke

# Each fuzz target runs for FUZZ_SECONDS, starting from its seed corpus in
# tests/fuzz/corpus; what it finds new is kept in $(FUZZ_BUILD)/corpus.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = crack console number word_lists line_reader request nobreaks wordnet trie_file hub \
  sentence_model connection
FUZZ_DIR = $(abspath $(FUZZ_BUILD))

fuzz: export CXX := clang++
fuzz: deps-fuzz
	$(call configure,$(FUZZ_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_FUZZ=ON $(COMMON_FLAGS))
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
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

# The Debian package, left in this folder as quillenbrooke_VERSION_ARCH.deb;
# `apt install ./quillenbrooke_*.deb` installs it with what it depends on.
deb: deps-deb build
	@rm -rf $(BUILD)/package
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package
	cp $(BUILD)/package/quillenbrooke_*.deb .

# PREFIX (default /usr/local) and DESTDIR are honoured:
#   make install DESTDIR=/tmp/stage PREFIX=/usr
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what `install` puts in place: the list comes from the install rules,
# by installing into an empty folder first.
uninstall: build
	@stage=$$(mktemp -d) && \
	  DESTDIR=$$stage cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null && \
	  (cd $$stage && find . ! -type d) | while read -r file; do \
	    target="$(DESTDIR)$${file#.}"; \
	    if [ -e "$$target" ] || [ -L "$$target" ]; then echo "Removing $$target"; rm -f "$$target"; fi; \
	  done; \
	  rm -rf "$$stage"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
