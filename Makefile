# make run | make test [SAN=1] | make bench | make fuzz
JOBS  ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

ifeq ($(SAN),1)
BUILD ?= build-san
CMAKE_FLAGS += -DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD ?= build
# The benchmarks build with the tests, so a change that breaks one is seen.
CMAKE_FLAGS += -DTW_BENCH=ON
endif

.PHONY: deps configure build run test bench fuzz clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/tracewright

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(CTEST_JOBS)

bench: deps
	@[ -f build-bench/build.ninja ] || cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON -DTW_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@set -e; for b in build-bench/bin/bench_*; do echo "== $$b"; "$$b"; done

fuzz: deps
	@[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_FUZZ=ON -DTW_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for f in build-fuzz/bin/fuzz_*; do \
	  n=$$(basename $$f); mkdir -p build-fuzz/corpus/$$n; \
	  seeds=fuzz/$${n#fuzz_}/seeds; [ -d $$seeds ] || seeds=; \
	  echo "== $$n"; $$f -max_total_time=$${FUZZ_SECONDS:-20} build-fuzz/corpus/$$n $$seeds; done

clean:
	rm -rf build build-san build-bench build-fuzz
