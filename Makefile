# The front door: `make run` starts Workloom, `make test` runs every test, `make bench` the benchmarks.
.PHONY: run test bench bootstrap format clean

bootstrap:
	@scripts/bootstrap

run: bootstrap
	@scripts/run

test: bootstrap
	@scripts/test

bench: bootstrap
	@scripts/configure build-bench -DWORKLOOM_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	@scripts/bench build-bench

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-bench
