#!/usr/bin/env bash
# Fails when a parameterised test's parameter lists as raw bytes or a pointer
# (`GetParam() = 8-byte object <...>`): its case type needs a PrintTo that
# prints its name (tests/support/CaseNames.h).
set -u
status=0
for t in "$@"; do
  bad=$(QT_QPA_PLATFORM=offscreen "$t" --gtest_list_tests | grep -E 'GetParam\(\) = .*(byte object <|pointing to)')
  if [ -n "$bad" ]; then
    echo "$(basename "$t"): parameters printed as bytes, give their case type a PrintTo:" >&2
    echo "$bad" >&2
    status=1
  fi
done
exit $status
