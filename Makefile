# Quillspark: top-level commands. See README.md.
SHARED      ?= $(abspath ../shared)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
JOBS        ?= $(shell nproc)

ifneq ($(wildcard $(SHARED)/roms),)
export QUILLSPARK_ROM_DIR ?= $(SHARED)/roms
endif
ifneq ($(wildcard $(SHARED)/testdata),)
export QUILLSPARK_TESTDATA_DIR ?= $(SHARED)/testdata
endif

CMAKE_FLAGS = -G Ninja -DQS_ROM_DIR="$(QUILLSPARK_ROM_DIR)" -DQS_TESTDATA_DIR="$(QUILLSPARK_TESTDATA_DIR)"

.PHONY: all deps build run test bench check-sanitize format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/src/app/quillspark ]; then \
	  cd $(BUILD)/src/app && ./quillspark; \
	else \
	  echo "The desktop program is not built yet: only quillspark-cli exists so far" >&2; \
	  echo "(try: $(BUILD)/src/cli/quillspark-cli --help)." >&2; \
	  exit 1; \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash bench/run-bench.sh $(BUILD)

check-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQS_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
