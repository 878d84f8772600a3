#!/usr/bin/env bash
# Whole-program benchmarks. Prints the median of three runs of each.
set -euo pipefail
build=${1:-build}
cli="$build/src/cli/quillspark-cli"
testdata=${QUILLSPARK_TESTDATA_DIR:-../shared/testdata}

median() { sort -n | sed -n 2p; }

if [ -f "$testdata/cpu/zexdoc.com" ]; then
  runs=$(for _ in 1 2 3; do "$cli" cpm "$testdata/cpu/zexdoc.com" | awk '/^T-states/ {print $6}'; done)
  echo "cpm zexdoc.com: $(echo "$runs" | tr '\n' ' ')-> median $(echo "$runs" | median) emulated MHz"
else
  echo "cpm zexdoc.com: skipped ($testdata/cpu/zexdoc.com not found)"
fi
