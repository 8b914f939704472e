#!/usr/bin/env bash
# The whole fault-injection matrix: every writing mode of noxel and the
# companions, every system call they make failing at every one of its calls
# with EIO, ENOSPC, EDQUOT, EINTR, EAGAIN and EACCES, and the run killed at
# each (CI runs a sample of it, with EIO). Needs strace, and root for the
# tmpfs of the move across file systems; takes some tens of minutes.
#
#   tests/faults/sweep-all.sh [BUILD_DIR] [JOBS]
set -euo pipefail
build=${1:-build}
jobs=${2:-4}
tests="$build/faults_tests"
[ -x "$tests" ] || { echo "no $tests: build the tests first" >&2; exit 2; }
scenarios=$("$tests" --gtest_list_tests --gtest_filter='Modes/Sweep.*' | sed -n 's|^  [^/ ]*/\([^ ]*\).*|\1|p')
log=$(mktemp -d)
echo "logs in $log"
status=0
printf '%s\n' $scenarios |
  xargs -P "$jobs" -I{} sh -c 'NOXEL_FAULTS=full "$0" --gtest_filter="Modes/Sweep.*/{}" >"$1/{}.log" 2>&1 && echo "passed: {}" || echo "FAILED: {} (see $1/{}.log)"' "$tests" "$log" |
  tee "$log/summary"
grep -h " trials$" "$log"/*.log || true
! grep -q '^FAILED' "$log/summary" || status=1
exit $status
