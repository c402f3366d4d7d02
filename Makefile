# Two entry points for a fresh machine:
#   make demo   builds everything, generates a sample firm in ./sample and starts the menu on it
#   make test   builds everything and runs every test
BUILD ?= build
GEN ?= Ninja
CLIENTS ?= 200

.PHONY: all build demo test sanitize clean

all: build

build:
	cmake -S . -B $(BUILD) -G $(GEN) $(CMAKE_ARGS)
	cmake --build $(BUILD)

demo: build
	@if [ ! -f sample/korva.ini ]; then $(BUILD)/bin/vxmkdata --dir sample --clients $(CLIENTS); fi
	cd sample && ../$(BUILD)/bin/vxsub --config korva.ini

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

sanitize:
	$(MAKE) test BUILD=build-san CMAKE_ARGS=-DKORVA_SANITIZE=ON

clean:
	rm -rf build build-san
