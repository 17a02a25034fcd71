# Set-up, build, run and test. `make run` and `make test` install what is
# missing first (as root with apt-get; otherwise they print the line to run).
PREFIX ?= /usr/local
# The Release build with GCC: what `make run` runs and `make install` installs.
BUILD := build
ASAN_BUILD := build-asan
CLANG_BUILD := build-clang
# The Release build of the programs alone, that `make package` packs.
PACKAGE_BUILD := build-package
WEB_BUILD := build-web
# Debian's emscripten runs its JavaScript tools on Debian's own node modules.
EMSCRIPTEN := NODE_PATH=/usr/share/nodejs
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Our own builds treat warnings as errors; a plain cmake build does not.
CMAKE_FLAGS := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
# What building and running need, and what the tests need besides.
RUN_PACKAGES := cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libxrender-dev \
            libpng-dev zlib1g-dev libncurses-dev
TEST_PACKAGES := clang clang-tidy clang-format libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev xvfb xauth \
            libgl1-mesa-dri xdotool x11-xkb-utils x11-utils imagemagick ffmpeg \
            telnet socat dpkg-dev man-db emscripten chromium fonts-dejavu-core tmux xterm libsixel-bin

.PHONY: all deps test-deps configure build run test lint bench install package clean web web-test

all: build

# install_missing(packages...): installs those of the packages that are not there.
define install_missing
	@missing=""; for p in $(1); do \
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
endef

deps:
	$(call install_missing,$(RUN_PACKAGES))

test-deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

$(BUILD)/CMakeCache.txt: | deps
	$(CONFIGURE)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Quiet: one line while it builds, nothing when up to date, the whole log
# when the build fails; then the program starts on a clean line.
run: deps
	@log=$(BUILD)/run-build.log; mkdir -p $(BUILD); \
	{ { [ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE); } && cmake --build $(BUILD) --target vorn-ask -j $(JOBS); \
	  echo $$? > $$log.status; } 2>&1 | tee $$log | \
	  awk '/Building|Linking|Configuring|Converting/ && !said { \
	         print "building vorn-ask in $(BUILD)/ ..."; said = 1; fflush() }'; \
	if [ "$$(cat $$log.status)" != 0 ]; then cat $$log; echo "make run: the build failed"; exit 1; fi
	@"$(abspath $(BUILD))/vorn-ask"

# The GCC Release build, the sanitizer build and a clang Release build, each
# with every test.
test: test-deps
	$(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) lint
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON \
	  $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
	  -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) web-test

# The checks of .clang-tidy on every source of the programs that the build
# compiles (its compile commands say how), and the layout of .clang-format.
LINT_SOURCES = $$(sed -n 's|.*"file": "\($(CURDIR)/src/[^"]*\.cpp\)".*|\1|p' $(BUILD)/compile_commands.json)
lint: test-deps
	$(CONFIGURE) -DBUILD_TESTING=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS) > /dev/null
	@echo "clang-tidy on the sources in $(BUILD)/compile_commands.json"
	@echo $(LINT_SOURCES) | xargs -n 4 -P $(JOBS) clang-tidy -p $(BUILD) --quiet \
	  --extra-arg=-Wno-unknown-warning-option 2> /dev/null
	@echo "clang-format on src/, tests/, bench/ and tools/"
	@clang-format --dry-run --Werror $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
	  'bench/*.cpp' 'tools/*.cpp')

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b || exit 1; done

# Both programs in a static site, $(WEB_BUILD)/site (see the README).
web: test-deps build
	$(EMSCRIPTEN) cmake -S web -B $(WEB_BUILD) -DVORN_NATIVE_BUILD=$(CURDIR)/$(BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
	$(EMSCRIPTEN) cmake --build $(WEB_BUILD) -j $(JOBS)

web-test: web
	cd $(WEB_BUILD) && ctest --output-on-failure

install: deps
	$(CONFIGURE)
	cmake --build $(BUILD) --target vorn-ask advert man_pages -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the two programs and their manual pages:
# $(PACKAGE_BUILD)/vorn_<version>_<arch>.deb.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
