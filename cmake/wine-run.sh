#!/usr/bin/env bash
# Runs one Windows test program under Wine for CTest. Now and then Wine ends a program at its
# start, before the program has printed a line, with a failure status and no word why; a
# GoogleTest program always prints before it runs a case, so a silent failure is Wine's, not
# the test's. Such a run is started once more and counted in $CV_WINE_RETRY_LOG when set;
# every other outcome, and a second silent failure, is passed on as it is.
# Usage: wine-run.sh <program.exe> [arguments...]
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  # Passed through as it comes, so a hung test still shows how far it got.
  wine "$@" 2>&1 | tee "$out"
  status=${PIPESTATUS[0]}
  if ((status != 0)) && [[ ! -s $out ]] && ((attempt == 1)); then
    echo "wine-run: $1 $2 ended with status $status before printing anything; started once more" >&2
    [[ -n ${CV_WINE_RETRY_LOG:-} ]] && echo "$(basename "$1") ${2:-} status $status" >>"$CV_WINE_RETRY_LOG"
    continue
  fi
  break
done
exit "$status"
