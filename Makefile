# Two entry points for a fresh machine:
#   make demo   builds everything, generates a sample firm in ./sample and starts the menu on it
#   make test   builds everything and runs every test
# Builds made here treat warnings as errors (WERROR=OFF to relax); a plain cmake build does not.
BUILD ?= build
GEN ?= Ninja
CLIENTS ?= 200
WERROR ?= ON
# The write path's fault-injection seam: compiled in for the test builds.
FAULTS ?= OFF

.PHONY: all build demo test sanitize tsan release clean

all: build

build:
	cmake -S . -B $(BUILD) -G $(GEN) -DKORVA_WERROR=$(WERROR) -DKORVA_FAULT_INJECTION=$(FAULTS) $(CMAKE_ARGS)
	cmake --build $(BUILD)

# The sample firm is made once; CLIENTS=N on the command line makes it anew with N clients.
demo: build
	@if [ ! -f sample/korva.ini ]; then \
	  $(BUILD)/bin/vxmkdata --dir sample --clients $(CLIENTS); \
	elif [ "$(origin CLIENTS)" = "command line" ]; then \
	  $(BUILD)/bin/vxmkdata --dir sample --clients $(CLIENTS) --force; \
	else \
	  echo "make demo: the sample firm in ./sample is kept (make demo CLIENTS=N makes a new one of N clients)"; \
	fi
	cd sample && ../$(BUILD)/bin/vxsub --config korva.ini

test: FAULTS = ON
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

sanitize:
	$(MAKE) test BUILD=build-san CMAKE_ARGS=-DKORVA_SANITIZE=ON

# ThreadSanitizer over the report engine and the four client reports: their tests and
# golden cases, in a build folder of its own.
TSAN_TESTS = report_tests report_stress_tests receipts_tests status_tests agedwip_tests
TSAN_PROGRAMS = vxrecwud vxemstat vxwipage
empty :=
space := $(empty) $(empty)
tsan:
	cmake -S . -B build-tsan -G $(GEN) -DKORVA_WERROR=$(WERROR) -DKORVA_FAULT_INJECTION=ON -DKORVA_TSAN=ON
	cmake --build build-tsan --target $(TSAN_TESTS) $(TSAN_PROGRAMS) korva_golden vxsub
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j$$(nproc) \
	  -L '^($(subst $(space),|,$(TSAN_TESTS) $(addprefix golden-,$(TSAN_PROGRAMS))))$$'

# The optimised Release build a firm installs, built as the tests need it (with the
# fault seam) and every test run on it.
release:
	$(MAKE) test BUILD=build-rel CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release

clean:
	rm -rf build build-san build-tsan build-rel
