#!/usr/bin/env bash
# Runs a cross-built test program under Wine for ctest. Now and then Wine fails to start a program
# at all: not one byte comes out, not even the test framework's first line. Such a launch alone is
# tried once more, and said so; a program that started is never run again, whatever it did.
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
wine "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" != 0 ] && [ ! -s "$output" ]; then
  echo "wine-run: $1 did not start (exit code $status, no output); starting it again" >&2
  wine "$@"
  exit $?
fi
exit "$status"
