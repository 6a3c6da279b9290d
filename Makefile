# The two everyday commands: `make run` and `make test`. Both install what is missing first.
# In CI (CI=true) warnings are errors, the tests also run in the sanitizer builds (make test-debug,
# make test-tsan) and the code must be formatted as clang-format formats it (make format-check).

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CONFIGURE :=
ifeq ($(CI),true)
  CONFIGURE += -DBRIMWELL_WERROR=ON
endif
# Rebuilds reuse what ccache already compiled, when it is installed.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
  CONFIGURE += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
endif

.PHONY: all deps build run test test-release test-debug test-tsan format format-check clean bench install package docs

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset release $(CONFIGURE) >/dev/null
	@cmake --build --preset release -j $(JOBS)

# Render the icon or a preview strip of the dials to PNG without starting the tray (no display
# needed): make run ARGS="--render-icon icon.png 1024" or make run ARGS="--preview preview.png"
run: build
	build/release/src/app/brimwell $(ARGS)

test: deps test-release
ifeq ($(CI),true)
test: test-debug test-tsan format-check
endif

test-release: build
	@ctest --preset release -j $(JOBS)

test-debug: deps
	@cmake --preset debug $(CONFIGURE) >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)

# The threads under ThreadSanitizer: the tests of the libraries without Qt (usage and its store,
# platform, limits, statusline) only, which keeps this build small.
# The build runs the program too (it renders the icons), hence the suppressions there as well.
test-tsan: deps
	@cmake --preset tsan $(CONFIGURE) >/dev/null
	@TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

bench: build
	build/release/bench/usage_bench $(ARGS)
	build/release/bench/drawing_bench
	build/release/bench/panel_bench

# The README's pictures of the panel, rendered by the program itself (--render-panel, through
# scripts/render-panel-shots.sh), so they show the version built: docs/panel.png and docs/pace.png.
docs: build
	@scripts/render-panel-shots.sh build/release/panel-shots
	cp build/release/panel-shots/windows.png docs/panel.png
	cp build/release/panel-shots/limit-bars.png docs/pace.png

# The program, its status-line script, the menu entry, the icons and the AppStream file.
install: build
	cmake --install build/release --prefix $(PREFIX)

# The Debian package of the same files, for /usr: build/release/package/brimwell_<version>_<arch>.deb
package: build
	cd build/release && cpack

SOURCES = find src tests bench -name '*.cpp' -o -name '*.h'

format:
	@$(SOURCES) | xargs clang-format -i

# Fails, naming the places, where a file differs from what clang-format makes of it.
format-check:
	@$(SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
