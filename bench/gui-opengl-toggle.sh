#!/usr/bin/env bash
# CPU and memory of the desktop program on a virtual X display, at 3x running the 48K's idle
# loop: with OpenGL off from the start, with OpenGL on, and after OpenGL was switched on and
# off again through the Video menu. Switching it off releases the OpenGL control, so the last
# figures should be those of the first. Each phase is measured over SECONDS (default 15).
# Usage: bench/gui-opengl-toggle.sh BUILD_DIR [SECONDS]
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  work=$2 seconds=$3
  cd "$work"
  ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
  # Resident memory: all of it, and the part that is the process's own (heap and other
  # anonymous pages, not pages of mapped files such as the GL driver's libraries).
  rss() { awk '/^VmRSS/ {t = $2} /^RssAnon/ {a = $2} END {print t, a}' "/proc/$1/status"; }
  measure() {  # PID LABEL
    local t0 s0 t1 s1
    t0=$(ticks "$1") s0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks "$1") s1=$(date +%s.%N)
    echo "$t0 $t1 $s0 $s1 $(getconf CLK_TCK) $(rss "$1")" |
      awk -v label="$2" '{printf "%-28s CPU %5.1f%% of one core, resident %6.1f MB (own %6.1f MB)\n",
                          label, 100 * ($2 - $1) / $5 / ($4 - $3), $6 / 1024, $7 / 1024}'
  }
  run() {  # OPENGL
    sed -i "s/^OPENGL=.*/OPENGL=$1/" quillspark.ini
    QT_QPA_PLATFORM=xcb ./quillspark >/dev/null 2>&1 &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillspark' | head -n 1)
    sleep 5
  }
  quit() {
    xdotool windowfocus --sync "$wid"
    xdotool keydown alt F4; sleep 0.2; xdotool keyup F4 alt
    wait "$pid" || true
  }
  # Video, then its fourth item "OpenGL", from the File menu with the keyboard: Video is the
  # fourth menu (File, Options, Tape, Video; QS_VIDEO_MENU=3 for a program without Tape).
  toggle_opengl() {
    xdotool mousemove --window "$wid" 18 10 click 1
    sleep 0.5
    for _ in $(seq $((${QS_VIDEO_MENU:-4} - 1))); do xdotool key Right; done
    xdotool key Down Down Down Down Return
    sleep 2
  }
  run 0; measure "$pid" "OpenGL off from the start"; quit
  run 1; measure "$pid" "OpenGL on"
  toggle_opengl; sleep 3; measure "$pid" "OpenGL switched off"; quit
  exit 0
fi

build=${1:-build}
seconds=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/src/app/quillspark" "$here"/../data/{quillspark.ini,palette.ini,keyboard.cfg} "$work/"
sed -i 's/^MODEL=.*/MODEL=48K/; s/^SIZE=.*/SIZE=3/; s/^ONEINSTANCE=.*/ONEINSTANCE=0/' \
  "$work/quillspark.ini"
# The ROM images: $QUILLSPARK_ROM_DIR, else the folder the build was configured with.
if [ -z "${QUILLSPARK_ROM_DIR:-}" ]; then
  QUILLSPARK_ROM_DIR=$(sed -n 's/^QS_ROM_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
fi
export QUILLSPARK_ROM_DIR=${QUILLSPARK_ROM_DIR:-$here/../../shared/roms}
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$work" "$seconds"
