#!/bin/sh
# A stand-in for the probe, for the tests of how the scanner reads a probe
# run: FakeProbe.sh PLUGIN OUTPUT does what the file PLUGIN says.
#   line 1: how to end: an exit code, "crash" (SIGSEGV) or "hang"
#   line 2: what to leave at OUTPUT: "none", "directory", "fifo", "zero" (a
#           link to /dev/zero), or "file" with the rest of PLUGIN, byte for
#           byte, as the info file
set -eu
ulimit -c 0
{
  read -r end
  read -r output
} <"$1"
case $output in
  file) tail -n +3 "$1" >"$2" ;;
  directory) mkdir "$2" ;;
  fifo) mkfifo "$2" ;;
  zero) ln -s /dev/zero "$2" ;;
esac
case $end in
  crash) kill -SEGV $$ ;;
  hang) exec sleep 60 ;;
esac
exit "$end"
