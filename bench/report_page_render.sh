#!/usr/bin/env bash
# Size and load time in headless chromium of the report pages for 300 and 2,000 members: the
# median of nine loads from navigation to the first frame painted after the load event, first
# contentful paint, and the layout, style and script time of the last load.
#   bash bench/report_page_render.sh [build directory]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$(dirname "$0")/bench_common.sh"

require_programs "$build/tests/make_report_fixture"
make_work
"$build/tests/make_report_fixture" "$work"
bash "$(dirname "$0")/../tests/report/check_pages_in_chromium.sh" --measure "$work" \
    members300.html members2000.html
