#!/usr/bin/env bash
# Compiler launcher of the clang checks (cmake/Tovrane.cmake). The compile it is given has
# -fsyntax-only and writes no object; once it has passed, an empty object is left behind so that
# the build knows the check is up to date.
#
# Like ccache for compiles, a check that has passed before for the same preprocessed text, compiler
# and flags is not run again: passes are remembered in $TOVRANE_CHECK_CACHE (by default
# ~/.cache/tovrane-syntax-checks), keyed without the checkout's folder (the preprocessed text has no
# line markers, and include paths are left out of the key), so a clone in another folder skips them.
#
# `--compiler <compiler>` before the compile runs it with that compiler instead of the build's.
set -u -o pipefail
if [ "${1:-}" = "--compiler" ]; then
  replacement="$2"
  shift 3
  set -- "$replacement" "$@"
fi
compiler="$1"
out=""
preprocess=()
key=()
prev=""
for arg in "$@"; do
  case "$prev" in
    -o) out="$arg" ;;
  esac
  case "$arg" in
    -fsyntax-only | -o) ;;
    *) [ "$prev" = "-o" ] || preprocess+=("$arg") ;;
  esac
  case "$prev:$arg" in
    -o:* | -MF:* | -MT:* | -MQ:* | -isystem:* | *:-I* | *:/* | *:-f*prefix-map=*) ;;
    *) key+=("$arg") ;;
  esac
  prev="$arg"
done

cache="${TOVRANE_CHECK_CACHE:-${HOME:-/tmp}/.cache/tovrane-syntax-checks}"
# Preprocessing also writes the dependency file the build asked for.
if text_hash=$("${preprocess[@]}" -E -P | sha256sum) &&
  hash=$({ "$compiler" --version | head -n 1; printf '%s\n' "${key[@]}" "$text_hash"; } | sha256sum | cut -c 1-64) &&
  [ -f "$cache/$hash" ]; then
  : >"$out"
  exit 0
fi

"$@" || exit
: >"$out"
mkdir -p "$cache" 2>/dev/null && : >"$cache/${hash:-none}" 2>/dev/null
exit 0
