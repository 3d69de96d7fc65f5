#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the normal build (build/), then
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, cmake
# -DQV_SANITIZE=ON), where a memory error or undefined behaviour fails the test that met it. The
# sanitized tests run on half the cores, as each needs several times the memory. The tests that
# need the multi-user database get a private PostgreSQL server on a loopback port for the length
# of each run. Arguments go to both runs of ctest (-R REGEX, say).
#
# In the normal build every test program also runs whole, once, in an order shuffled by a seed
# it prints (scripts/run-tests-shuffled.sh; QV_TEST_SEED=N repeats an order): ctest runs each test
# in a process of its own, so only this run finds a test that leans on what another left in the
# process. It is left out when arguments pick tests for ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root/build"
"$root/scripts/with-test-database.sh" ctest --output-on-failure --parallel "$(nproc)" "$@"
if [ $# -eq 0 ]; then
    "$root/scripts/with-test-database.sh" "$root/scripts/run-tests-shuffled.sh" "$root/build" \
        "$(nproc)"
fi

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" --parallel "$(nproc)"
# The host refuses a plugin folder that others may write to, whatever the umask was.
chmod -R go-w "$root/build-asan/plugins"
cd "$root/build-asan"
"$root/scripts/with-test-database.sh" ctest --output-on-failure \
    --parallel "$(( ($(nproc) + 1) / 2 ))" "$@"
