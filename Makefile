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
	libjpeg62-turbo-dev zlib1g-dev libtiff-dev libdeflate-dev liblcms2-dev \
	xvfb xauth libgl1-mesa-dri libglx-mesa0 libbenchmark-dev clang-format \
	libxcb1-dev libxcb-xtest0-dev openbox xcompmgr \
	desktop-file-utils appstream dbus-daemon \
	libglib2.0-dev libimage-exiftool-perl \
	clang libclang-rt-dev time fonts-dejavu-core \
	libheif-dev libde265-dev libjxl-dev libraw-dev liblcms2-dev libheif-examples libjxl-tools libgs-common \
	libopencv-objdetect-dev opencv-data python3-skimage imagemagick

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
STAMP := $(BUILD_DIR)/.packages-installed

.PHONY: run test build install deps configure clean sanitize fuzz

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

# Each libFuzzer target for FUZZ_SECONDS, from the seeds the tests write; a crash stops with
# its input under $(FUZZ_DIR)/findings. A second build, with clang and the sanitizers.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := fuzz_properties fuzz_loader fuzz_metadata fuzz_maskpng fuzz_jpegrows

fuzz: build
	cd $(BUILD_DIR) && BRUSHVEIL_FUZZ_CORPUS=$(abspath $(FUZZ_DIR))/corpus QT_QPA_PLATFORM=offscreen \
	  ./tests/imagefiles_tst_fuzzcorpus -silent
	env -u CI CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRUSHVEIL_FUZZ=ON -DBRUSHVEIL_TESTS=OFF -DBRUSHVEIL_BENCH=OFF > /dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS) -- --no-print-directory
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/work/$$t $(FUZZ_DIR)/findings/$$t; \
	  echo "$$t: $(FUZZ_SECONDS) s"; \
	  LSAN_OPTIONS=suppressions=$(abspath fuzz/lsan.supp) QT_QPA_PLATFORM=offscreen \
	    ./$(FUZZ_DIR)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=262144 -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$t/ \
	    $(FUZZ_DIR)/work/$$t $(FUZZ_DIR)/corpus/seeds 2>$(FUZZ_DIR)/$$t.log \
	    || { tail -40 $(FUZZ_DIR)/$$t.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" $(FUZZ_DIR)/$$t.log; \
	done

clean:
	rm -rf $(BUILD_DIR) build-asan $(FUZZ_DIR)
