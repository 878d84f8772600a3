#!/usr/bin/env bash
# CPU use of the desktop program on a virtual X display at 3x with 50% scanlines, running a
# 48K program that changes the border and the screen all the time (FILE "idle": the ROM's own
# idle loop). Prints the share of one core the process used over SECONDS (default 30), and how
# many pictures the emulation thread handed over and the window showed.
# Usage: bench/gui-cpu-load.sh BUILD_DIR [FILE|idle] [SECONDS]
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  work=$2 seconds=$3
  shift 3
  cd "$work"
  QUILLSPARK_PRESENT_STATS=1 QT_QPA_PLATFORM=xcb ./quillspark "$@" >"$work/out.txt" 2>/dev/null &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillspark' | head -n 1)
  sleep 5
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  t0=$(ticks) s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks) s1=$(date +%s.%N)
  # The EXIT hotkey closes the window normally, which prints the picture counts.
  xdotool windowfocus --sync "$wid"
  xdotool keydown alt F4
  sleep 0.2
  xdotool keyup F4 alt
  wait "$pid" || true
  echo "$t0 $t1 $s0 $s1 $(getconf CLK_TCK)" |
    awk '{printf "CPU: %.1f%% of one core over %.0f s\n", 100 * ($2 - $1) / $5 / ($4 - $3), $4 - $3}'
  cat "$work/out.txt"
  exit 0
fi

build=${1:-build}
file=${2:-}
seconds=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/src/app/quillspark" "$here"/../data/{quillspark.ini,palette.ini,keyboard.cfg} "$work/"
sed -i 's/^MODEL=.*/MODEL=48K/; s/^SIZE=.*/SIZE=3/; s/^SCANLINES=.*/SCANLINES=1/;
        s/^SCANLINES_BRIGHTNESS=.*/SCANLINES_BRIGHTNESS=4/; s/^ONEINSTANCE=.*/ONEINSTANCE=0/' \
  "$work/quillspark.ini"
args=()
if [ -z "$file" ]; then
  python3 "$here/make-border-screen-sna.py" "$work/load.sna"
  args=("$work/load.sna")
elif [ "$file" != idle ]; then
  args=("$file")
fi
export QUILLSPARK_ROM_DIR=${QUILLSPARK_ROM_DIR:-$here/../../shared/roms}
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$work" "$seconds" "${args[@]}"
