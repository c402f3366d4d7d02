# Two entry points for a fresh machine (each first installs what is missing, .ci/setup):
#   make demo   builds the programs, generates a sample firm in ./sample and starts the menu on it
#   make test   builds everything with the test kit and runs every test
# One build folder per purpose, so no target rebuilds another's files:
#   build/       programs and tools only, as a firm builds them (build, demo, install)
#   build-test/  with the tests and the write path's fault seam (test)
#   build-san/   the same under AddressSanitizer and UndefinedBehaviorSanitizer (sanitize)
#   build-tsan/  the report engine's, the client reports' and the check's tests under ThreadSanitizer (tsan)
#   build-rel/   the same optimised as Release (release)
#   build-deb/   the Release programs of the Debian package (deb)
# Builds made here treat warnings as errors (WERROR=OFF to relax); a plain cmake build does not.
GEN ?= Ninja
CLIENTS ?= 200
WERROR ?= ON
PREFIX ?= /usr/local
# What a build folder holds: the test kit (and the fault seam tests need) or only the programs.
TESTS ?= OFF

.PHONY: all build demo test sanitize tsan release deb install clean

all: build

# BUILD, TESTS and CMAKE_ARGS say which build; the targets below set them.
BUILD ?= build
build:
	cmake -S . -B $(BUILD) -G $(GEN) -DKORVA_WERROR=$(WERROR) -DBUILD_TESTING=$(TESTS) \
	  -DKORVA_FAULT_INJECTION=$(TESTS) $(CMAKE_ARGS)
	cmake --build $(BUILD)

# The sample firm is made once; CLIENTS=N on the command line makes it anew with N clients.
demo:
	@.ci/setup demo
	@$(MAKE) --no-print-directory build
	@if [ ! -f sample/korva.ini ]; then \
	  $(BUILD)/bin/vxmkdata --dir sample --clients $(CLIENTS); \
	elif [ "$(origin CLIENTS)" = "command line" ]; then \
	  $(BUILD)/bin/vxmkdata --dir sample --clients $(CLIENTS) --force; \
	else \
	  echo "make demo: the sample firm in ./sample is kept (make demo CLIENTS=N makes a new one of N clients)"; \
	fi
	cd sample && ../$(BUILD)/bin/vxsub --config korva.ini

test:
	@.ci/setup test
	@$(MAKE) --no-print-directory build BUILD=$(or $(TEST_BUILD),build-test) TESTS=ON
	ctest --test-dir $(or $(TEST_BUILD),build-test) --output-on-failure -j$$(nproc)

sanitize:
	$(MAKE) test TEST_BUILD=build-san CMAKE_ARGS=-DKORVA_SANITIZE=ON

# ThreadSanitizer over the report engine and the four client reports: their tests and
# golden cases, in a build folder of its own.
TSAN_TESTS = report_tests report_stress_tests receipts_tests status_tests agedwip_tests check_tests
TSAN_PROGRAMS = vxrecwud vxemstat vxwipage
empty :=
space := $(empty) $(empty)
tsan:
	@.ci/setup test
	cmake -S . -B build-tsan -G $(GEN) -DKORVA_WERROR=$(WERROR) -DBUILD_TESTING=ON \
	  -DKORVA_FAULT_INJECTION=ON -DKORVA_TSAN=ON
	cmake --build build-tsan --target $(TSAN_TESTS) $(TSAN_PROGRAMS) korva_golden vxsub
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j$$(nproc) \
	  -L '^($(subst $(space),|,$(TSAN_TESTS) $(addprefix golden-,$(TSAN_PROGRAMS))))$$'

# The optimised Release build, with the fault seam the tests need, and every test run on it.
release:
	$(MAKE) test TEST_BUILD=build-rel CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release

# The Debian package build-deb/korva_VERSION_ARCH.deb, from a Release build without the tests.
deb:
	@.ci/setup deb
	@$(MAKE) --no-print-directory build BUILD=build-deb CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release
	cd build-deb && cpack -G DEB

# The programs, the tools and their manual pages into PREFIX (DESTDIR=... stages them).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-test build-san build-tsan build-rel build-deb
