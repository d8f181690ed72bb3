#!/usr/bin/env bash
# The library exports exactly its eleven C functions and never binds a call
# to one of them through the dynamic linker.
set -euo pipefail
lib="$1"
expected="addListener clear create destroy getDefines getErrorCount getIncludeFiles getOriginalDirectory getWarningCount parseFile removeListener"

actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbVvRri]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi

for name in $expected; do
  if objdump -R "$lib" | awk '{print $3}' | grep -qx "$name"; then
    echo "the library calls its own export $name through a relocation"
    exit 1
  fi
done
echo "exports ok: $actual"
