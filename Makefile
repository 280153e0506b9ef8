# The two set-up commands: `make run` and `make test`. Both install what is missing first.
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: run test build deps configure bench content format format-check clean server

run: build
	$(BUILD)/app/brainvoy $(ARGS)

# brainvoy-server on loopback; SERVER_ARGS="--listen 0.0.0.0:8080" serves other machines.
SERVER_DATA ?= build/server-data
server: build
	$(BUILD)/app/brainvoy-server --listen 127.0.0.1:8080 --data-dir $(SERVER_DATA) $(SERVER_ARGS)

test: format-check build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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
