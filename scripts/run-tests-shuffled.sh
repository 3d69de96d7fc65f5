#!/usr/bin/env bash
# Runs every test program of a build tree whole, once each, its tests in an order shuffled by one
# seed. ctest starts a process per test, so it never shows a test that passes only because of
# what an earlier test of the same process left behind (a cache, a shared window, a registry, an
# environment variable), nor one that fails only after it: the window runs many commands in one
# process, and so does this run. Each program runs in the folder and with the environment ctest
# gives its tests; the tests of the multi-user database need it as under ctest (run this inside
# scripts/with-test-database.sh).
#
#   scripts/run-tests-shuffled.sh BUILD_DIR [JOBS]
#
# The seed is printed first; QV_TEST_SEED=N repeats that order. A failing program's failures are
# printed with the command that repeats its run. Exits non-zero when any program failed.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [JOBS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
# gtest takes seeds 1 to 99999 (0 would mean "from the time", which it does not print).
seed=${QV_TEST_SEED:-$(((RANDOM * 32768 + RANDOM) % 99999 + 1))}
echo "Shuffled run of the test programs in $build: seed $seed (QV_TEST_SEED=$seed repeats it)"

logs=$(mktemp -d "${TMPDIR:-/tmp}/qv-shuffled.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# One line per program: the program, its working folder and its environment (NAME=VALUE items
# parted by the unit separator), as ctest runs its tests.
(cd "$build" && ctest --show-only=json-v1) >"$logs/tests.json"
/usr/bin/python3 -c '
import json, sys
seen = {}
for test in json.load(open(sys.argv[1]))["tests"]:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    seen.setdefault(test["command"][0], (properties.get("WORKING_DIRECTORY", "."),
                                         "\x1f".join(properties.get("ENVIRONMENT", []))))
for program, (folder, environment) in sorted(seen.items()):
    print("\t".join((program, folder, environment)))
' "$logs/tests.json" >"$logs/programs"

# A program that hangs is stopped as ctest stops a test, after its default 1500 s.
run_one() {
    local program=$1 folder=$2 environment=$3
    local name log status=0 assignments=()
    name=$(basename "$program")
    log="$logs/$name.log"
    IFS=$'\x1f' read -r -a assignments <<<"$environment"
    local command=(env "${assignments[@]}" "$program" --gtest_shuffle "--gtest_random_seed=$seed")
    (cd "$folder" && timeout --kill-after=30 1500 "${command[@]}") >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo "passed  $name"
        return
    fi
    echo "FAILED  $name (exit $status)"
    {
        grep -E -A 4 ': Failure$|AddressSanitizer|runtime error' "$log" | head -n 80 || true
        echo "  last lines:"
        tail -n 15 "$log" | sed 's/^/    /'
        echo "  repeat: (cd $folder && ${command[*]})"
    } >"$logs/$name.failed"
}

running=0
while IFS=$'\t' read -r program folder environment; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$program" "$folder" "$environment" >>"$logs/summary" &
    running=$((running + 1))
done <"$logs/programs"
wait

sort -k2 "$logs/summary"
failed=$(grep -c '^FAILED' "$logs/summary" || true)
passed=$(grep -c '^passed' "$logs/summary" || true)
for report in "$logs"/*.failed; do
    [ -e "$report" ] || continue
    echo "---- $(basename "$report" .failed), seed $seed"
    cat "$report"
done
echo "Shuffled run, seed $seed: $passed programs passed, $failed failed"
[ "$failed" -eq 0 ]
