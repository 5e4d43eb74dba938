#!/bin/sh
# Compiler launcher of the unity checks (cmake/Tovrane.cmake): runs a compile given -fsyntax-only,
# which writes no object, and once it has passed leaves an empty object behind so that the build
# knows the check is up to date.
out=
prev=
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then out="$arg"; fi
  prev="$arg"
done
"$@" || exit
[ -n "$out" ] && : > "$out"
