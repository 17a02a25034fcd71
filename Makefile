# Set-up, build, run and test. `make run` and `make test` install what is
# missing first (as root with apt-get; otherwise they print the line to run).
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
JOBS := $(shell nproc 2>/dev/null || echo 2)
# What building and running need, and what the tests need besides.
RUN_PACKAGES := cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libncurses-dev
TEST_PACKAGES := clang libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev xvfb xauth \
            libx11-dev libgl1-mesa-dri xdotool x11-xkb-utils x11-utils imagemagick ffmpeg \
            telnet socat dpkg-dev man-db emscripten chromium fonts-dejavu-core
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES)

.PHONY: all deps test-deps configure build run test bench install clean

all: build

# (the build needs the test packages too until the tests are optional)
deps test-deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vorn-ask

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b || exit 1; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
