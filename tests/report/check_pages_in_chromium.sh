#!/usr/bin/env bash
# Runs check_pages_in_chromium.mjs on report pages: exit 77 (skipped) when chromium or node is
# missing, unless QUILL_REQUIRE_BROWSER is set, as CI does.
#
#   check_pages_in_chromium.sh <page directory> <page>...
set -euo pipefail
chromium="${QUILL_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
node="$(command -v node || command -v nodejs || true)"
if [[ -z "$chromium" || -z "$node" ]]; then
    if [[ -n "${QUILL_REQUIRE_BROWSER:-}" ]]; then
        echo "The browser test needs chromium and node; found neither or only one."
        exit 1
    fi
    echo "Skipped: chromium or node is not installed."
    exit 77
fi
measure=()
if [[ "${1:-}" == --measure ]]; then
    measure=(--measure)
    shift
fi
exec "$node" "$(dirname "$0")/check_pages_in_chromium.mjs" "${measure[@]}" "$chromium" "$@"
