#!/usr/bin/env bash
# The compile launcher (cmake/compile-from-start.sh) in a ninja build of its own: a source that
# changes while its compile runs is compiled again by the next build, a build with nothing changed
# compiles nothing, and a compile that fails fails the build.
set -euo pipefail
launcher="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cd "$tree"
fail() {
  echo "$1" >&2
  exit 1
}
# waitfor <file>: until the file exists, at most a minute.
waitfor() {
  for _ in $(seq 1200); do
    [ -e "$1" ] && return 0
    sleep 0.05
  done
  fail "timed out waiting for $1"
}
# A compiler that reads its source, says so, and writes its object once told to go on.
cat >cc.sh <<'CC'
text="$(cat "$3")"
: >read
for _ in $(seq 1200); do
  [ -e go ] && break
  sleep 0.05
done
[ "$text" != broken ] || exit 3
printf '%s\n' "$text" >"$2"
CC
cat >build.ninja <<NINJA
rule cc
  command = bash $launcher bash ./cc.sh -o \$out \$in
build obj: cc src
NINJA

echo old >src
ninja >/dev/null &
build=$!
waitfor read
echo new >src
: >go
wait "$build"
[ "$(cat obj)" = old ] || fail "the compile did not write what it read: $(cat obj)"
ninja >/dev/null
[ "$(cat obj)" = new ] || fail "a source changed during its compile was not compiled again: $(cat obj)"
ninja | grep -q 'no work to do' || fail "a build with nothing changed compiled again"

echo broken >src
if ninja >/dev/null 2>&1; then fail "a failing compile did not fail the build"; fi
echo "compile launcher: a source changed during its compile is compiled again"
