#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, its tests and benchmarks with GCC and with Clang
# and runs the whole test suite with each, then the engine's tests with its portable lanes.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

jobs="$(nproc 2>/dev/null || echo 2)"

# Paths in the compiler cache relative to the checkout, so the three build trees below share
# what they compile alike (the JUCE modules above all).
export CCACHE_BASEDIR="$root"

# GCC: the plug-in, its tests and benchmarks, and the whole suite.
build="$root/build-tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALENT_BUILD_TESTS=ON -DKORVALENT_BUILD_BENCH=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900

# Clang: the same, so that a construct only one of the compilers has shows at once. The
# suites run one after the other: each starts its own X displays.
clang_build="$root/build-clang"
CC=clang CXX=clang++ cmake -S "$root" -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVALENT_BUILD_TESTS=ON -DKORVALENT_BUILD_BENCH=ON
cmake --build "$clang_build" --parallel "$jobs"
ctest --test-dir "$clang_build" --output-on-failure --parallel "$jobs" --timeout 900

# The engine's lanes as plain structures, as compilers without vector extensions build
# them: the engine's tests, which pin its output to the bit (the JUCE modules, which never
# see the lanes, come from the compiler cache of the first build).
portable_build="$root/build-portable"
cmake -S "$root" -B "$portable_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALENT_BUILD_TESTS=ON \
    -DKORVALENT_PORTABLE_LANES=ON
cmake --build "$portable_build" --parallel "$jobs"
engine_suites="$(sed -n 's/^TEST[_A-Z]* *(\([A-Za-z0-9_]*\),.*/\1/p' "$root"/tests/engine/*.cpp | sort -u | paste -sd '|')"
ctest --test-dir "$portable_build" --output-on-failure --parallel "$jobs" --timeout 900 \
    --tests-regex "(^|/)($engine_suites)\\."
