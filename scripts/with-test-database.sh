#!/usr/bin/env bash
# Runs a command with a private PostgreSQL server (filled in by the geodatabase work).
set -euo pipefail
exec "$@"
