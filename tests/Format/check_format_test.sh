#!/usr/bin/env bash
# The format check on a tree of its own: it passes on a formatted file, fails and names the file on
# one that is not, and --fix formats it so that the check passes again.
set -euo pipefail
checkout="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/src"
cp "$checkout/.clang-format" "$tree/"
cp "$checkout/scripts/check-format" "$tree/scripts/"
printf 'int twice(int x) { return 2 * x; }\n' > "$tree/src/Good.cpp"
bash "$tree/scripts/check-format" "$tree" >/dev/null
printf 'int   thrice( int x ){return 3*x;}\n' > "$tree/src/Bad.cpp"
if out="$(bash "$tree/scripts/check-format" "$tree" 2>&1)"; then
  echo "the check passed a file that is not formatted" >&2
  exit 1
fi
grep -q 'src/Bad.cpp' <<<"$out" || { echo "the check did not name the file: $out" >&2; exit 1; }
grep -q 'Good.cpp' <<<"$out" && { echo "the check named a formatted file: $out" >&2; exit 1; }
bash "$tree/scripts/check-format" --fix "$tree"
bash "$tree/scripts/check-format" "$tree" >/dev/null
echo "format check: catches, names and fixes"
