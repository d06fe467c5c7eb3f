# The two set-up commands: `make run [PHOTO=path]` and `make test`.
# Each installs what is missing on Debian 12, then builds incrementally.
# `make install PREFIX=/usr/local` (or any folder) builds and installs the program there.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PHOTO ?=
PREFIX ?= /usr/local

PACKAGES := build-essential cmake pkg-config \
	qt6-base-dev libqt6opengl6-dev qt6-svg-dev libgl-dev qt6-image-formats-plugins \
	libexiv2-dev libgif-dev libimagequant-dev \
	libjpeg62-turbo-dev zlib1g-dev libtiff-dev \
	xvfb xauth libgl1-mesa-dri libglx-mesa0 libbenchmark-dev clang-format \
	libxcb1-dev libxcb-xtest0-dev openbox xcompmgr \
	desktop-file-utils appstream dbus-daemon \
	libglib2.0-dev libimage-exiftool-perl

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
STAMP := $(BUILD_DIR)/.packages-installed

.PHONY: run test build install deps configure clean sanitize

deps: $(STAMP)

# Re-checked only when this file changes; apt-get runs only for packages that are missing.
$(STAMP): Makefile
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing || exit 1; \
	fi
	@mkdir -p $(BUILD_DIR) && touch $@

$(BUILD_DIR)/CMakeCache.txt: $(STAMP) CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

configure: $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) -- --no-print-directory

# The editor alone: tests and benchmarks are built by `make test`.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target brushveil -- --no-print-directory
	./$(BUILD_DIR)/brushveil $(if $(PHOTO),"$(PHOTO)")

# Tests need a real X server (OpenGL canvas, windows): start Xvfb when there is no display.
CTEST = ctest --output-on-failure -j $(JOBS)
define in_display
	@if [ -n "$$DISPLAY" ]; then \
	  cd $(1) && $(CTEST); \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" sh -c 'cd $(1) && $(CTEST)'; \
	fi
endef

test: build
	$(call in_display,$(BUILD_DIR))

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer, leaks included
# (the display and GL libraries' own are listed in tests/sanitizers/lsan.supp).
sanitize: $(STAMP)
	cmake --preset asan
	cmake --build build-asan -j $(JOBS) -- --no-print-directory
	$(call in_display,build-asan)

# The program, its data, desktop entry, metainfo, icons and manual page under PREFIX.
install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR) build-asan
