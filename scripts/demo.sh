#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the host's self-check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
"$root/build/bin/plotvane" --plugins "$root/build/plugins" selfcheck
