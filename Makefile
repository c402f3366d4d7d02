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

.PHONY: all build demo test sanitize release clean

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

# The optimised Release build a firm installs, built as the tests need it (with the
# fault seam) and every test run on it.
release:
	$(MAKE) test BUILD=build-rel CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Release

clean:
	rm -rf build build-san build-rel
