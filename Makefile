# The two set-up commands: `make run` and `make test`. Both install what is missing first.
# `make run` and `make bench` use the release build; `make test` builds and runs the whole suite
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang, build/asan), with every fuzz
# target run over its corpus; `make fuzz` runs each fuzz target for FUZZ_SECONDS.
PRESET ?= release
BUILD  := build/$(PRESET)
TEST_PRESET ?= asan
TEST_BUILD  := build/$(TEST_PRESET)
JOBS   ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: run test test-build fuzz build deps configure bench content format format-check clean server

run: build
	$(BUILD)/app/brainvoy $(ARGS)

# brainvoy-server on loopback; SERVER_ARGS="--listen 0.0.0.0:8080" serves other machines.
SERVER_DATA ?= build/server-data
server: build
	$(BUILD)/app/brainvoy-server --listen 127.0.0.1:8080 --data-dir $(SERVER_DATA) $(SERVER_ARGS)

test: format-check test-build
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

test-build: deps
	@test -f $(TEST_BUILD)/build.ninja || cmake --preset $(TEST_PRESET)
	cmake --build $(TEST_BUILD) -j $(JOBS)

fuzz: test-build
	scripts/fuzz $(TEST_BUILD) $(FUZZ_SECONDS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	@test -f $(BUILD)/build.ninja || cmake --preset $(PRESET)

deps:
	@scripts/install-deps

bench: build
	bench/run $(BUILD)

content:
	@scripts/install-deps --content
	tools/make-content

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf build
