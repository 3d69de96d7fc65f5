#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The tests that need the multi-user
# database get a private PostgreSQL server on a loopback port for the length of the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root/build"
"$root/scripts/with-test-database.sh" ctest --output-on-failure --parallel "$(nproc)" "$@"
