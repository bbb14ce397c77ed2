#!/usr/bin/env bash
# Succeeds when every Windows dependency is in the cache, so the Windows leg can run without
# building any of them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
for component in "${windows_components[@]}"; do
    [[ -f "$stamps/$component" ]] || exit 1
done

