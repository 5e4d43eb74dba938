#!/usr/bin/env bash
# Compiler launcher of every compile (CMakeLists.txt): runs the compile it is given, then dates the
# object it wrote back to the moment the compile began.
#
# Ninja (1.11, as Debian ships it) and make take an object that is newer than its sources for up to
# date. A source that changes while its compile runs (a merge, a checkout or an editor's save during
# a build) was read before the change, and its object, written after it, would then keep the old
# code in every later build until the file changes again. A batch of eight files compiles for tens
# of seconds, so such a change lands inside a running compile often. Dated back to its start, the
# object is older than the change, and the next build compiles it again.
set -u
start="${EPOCHREALTIME/,/.}"
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
"$@" || exit
if [ -n "$out" ] && [ -f "$out" ]; then
  touch -c -m -d "@$start" -- "$out"
fi
