#!/bin/sh
# A stand-in for the probe, for the tests of how the scanner reads a probe
# run: FakeProbe.sh [--describe DESCRIPTION] PLUGIN OUTPUT does what the
# file PLUGIN says.
#   line 1: how to end: an exit code, "crash" (SIGSEGV) or "hang"
#   line 2: what to leave at OUTPUT: "none", "file" with the rest of PLUGIN,
#           byte for byte, as the info file; or, where OUTPUT is a
#           descriptor of its own (/proc/self/fd/N), what to put behind that
#           descriptor instead of writing it: "directory", "fifo" or "zero"
#           (/dev/zero)
# With --describe, the file PLUGIN.description, byte for byte, is the
# description (else a header alone); PLUGIN.stdout and PLUGIN.stderr are
# written to standard output and standard error where they exist.
set -eu
ulimit -c 0
description=
if [ "$1" = --describe ]; then
  description=$2
  shift 2
fi
{
  read -r end
  read -r output
} <"$1"
if [ -n "$description" ]; then
  if [ -e "$1.description" ]; then
    cat "$1.description" >"$description"
  else
    echo '{"description":1,"kind":"component"}' >"$description"
  fi
fi
if [ -e "$1.stdout" ]; then cat "$1.stdout"; fi
if [ -e "$1.stderr" ]; then cat "$1.stderr" >&2; fi
fd=${2##*/}
case $output in
  file) tail -n +3 "$1" >"$2" ;;
  directory) eval "exec $fd<\"\${1%/*}\"" ;;
  fifo) mkfifo "$1.fifo" && eval "exec $fd<>\"\$1.fifo\"" ;;
  zero) eval "exec $fd</dev/zero" ;;
esac
case $end in
  crash) kill -SEGV $$ ;;
  hang) exec sleep 60 ;;
esac
exit "$end"
