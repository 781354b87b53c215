# Entry points: `make demo` runs the demo game, `make test` runs the test suite.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
# The demo builds content versions 1-3 and their patches under build/demo, serves them and
# launches the version-1 client twice on a fresh build/demo-data: it updates, then restarts;
# each launch tours every screen (examples/demo/input/tour.txt), the reduced build shows
# its on-demand screen (DEMO_TOUR= and DEMO_MINI= run them without). DEMO_SECONDS bounds
# each launch.
DEMO_SECONDS ?= 60
DEMO_ARGS ?=
DEMO_TOUR ?= --input examples/demo/input/tour.txt --until "uidemo: done"
DEMO_MINI ?= --until "shots: frames/ondemand.png"
# DEMO_SIGN_KEY=KEY.pem: the patches and the reduced build's content list are signed with
# that Ed25519 key and the client is built with its public half (build/release-signed),
# so it checks them.
DEMO_SIGN_KEY ?=
CMAKE_COMMON := -G "$(GENERATOR)"

.PHONY: bootstrap demo test bench tsan fuzz fuzz-smoke format clean

bootstrap:
	@bash scripts/bootstrap.sh

demo: bootstrap
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DQUON_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)
ifeq ($(DEMO_SIGN_KEY),)
	bash scripts/demo.sh all ./build/release/bin/quon build/demo build/demo-data $(DEMO_SECONDS) $(DEMO_TOUR) $(DEMO_ARGS)
	bash scripts/demo.sh mini ./build/release/bin/quon build/demo build/demo-mini-data $(DEMO_SECONDS) $(DEMO_MINI) $(DEMO_ARGS)
else
	JOBS=$(JOBS) bash scripts/demo.sh signed-build ./build/release/bin/quon "$(DEMO_SIGN_KEY)" build/release-signed
	DEMO_SIGN_KEY="$(DEMO_SIGN_KEY)" bash scripts/demo.sh all ./build/release-signed/bin/quon build/demo build/demo-data \
	  $(DEMO_SECONDS) $(DEMO_TOUR) $(DEMO_ARGS)
	bash scripts/demo.sh mini ./build/release-signed/bin/quon build/demo build/demo-mini-data $(DEMO_SECONDS) $(DEMO_MINI) \
	  $(DEMO_ARGS)
endif

test: bootstrap
	cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DQUON_WERROR=ON -DQUON_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --test-dir build/test --output-on-failure -j $(JOBS) --timeout 600

bench: bootstrap
	cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DQUON_BUILD_TESTS=OFF -DQUON_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

# ThreadSanitizer run of every suite (the soaks shortened to TSAN_SOAK_SECONDS each);
# any report fails the test that raised it (TSan's exit code 66).
TSAN_SOAK_SECONDS ?= 10
tsan: bootstrap
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_TSAN=ON \
	  -DQUON_SOAK_SECONDS=$(TSAN_SOAK_SECONDS)
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp second_deadlock_stack=1" \
	  ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --timeout 900

fuzz: bootstrap
	cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUON_BUILD_TESTS=OFF -DQUON_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

# A short run of every fuzz target (FUZZ_SECONDS each) from its seeds made by code
# (build/fuzz/seeds/<target>/), or from an empty corpus.
FUZZ_SECONDS ?= 20
fuzz-smoke: fuzz
	@set -e; for f in build/fuzz/fuzz/fuzz_*; do \
	  echo "== $$f"; corpus=$$(mktemp -d); seeds=build/fuzz/seeds/$$(basename $$f); \
	  if [ -d "$$seeds" ]; then cp "$$seeds"/* "$$corpus"/; fi; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 "$$corpus"; \
	  rm -rf "$$corpus"; done

format:
	find src tests bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
