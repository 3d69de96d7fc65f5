#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the host's self-check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
# The host loads nothing that other users could have written: under a permissive umask the
# build's plugin folder would be refused, so take other users' write access away first.
chmod -R go-w "$root/build/plugins"
"$root/build/bin/plotvane" --plugins "$root/build/plugins" selfcheck
