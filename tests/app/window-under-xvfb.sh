#!/usr/bin/env bash
# A real window on a virtual X display: starts quillspark on the 48K, types PRINT 2+2 with real
# X key events, saves a screenshot through the File menu's "Save Screenshot" dialog, and
# compares the PNG with the stored picture (QS_UPDATE_GOLDEN=1 stores a missing one).
# Usage: window-under-xvfb.sh PROGRAM SOURCE_DIR ROM_DIR GOLDEN_PNG
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  work=$2
  cd "$work"
  ./quillspark >"$work/program.log" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillspark v1\.10$' | head -n 1)
  xdotool windowfocus --sync "$wid"
  sleep 4  # the ROM checks the memory and shows its copyright line
  # The emulator reads the keyboard once a frame: hold every key for a few frames.
  press() {
    xdotool keydown "$1"
    sleep 0.12
    xdotool keyup "$1"
    sleep 0.25
  }
  # Shift+= gives "+" alone, as on the PC's keyboard.
  press p; press 2
  xdotool keydown Shift_L; sleep 0.1; press equal; xdotool keyup Shift_L; sleep 0.25
  press 2; press Return
  sleep 1
  # File, then its seventh item "Save Screenshot" (after the open and save commands and the four
  # drives) chosen with the keyboard.
  xdotool mousemove --window "$wid" 18 10 click 1
  sleep 1
  xdotool key Down Down Down Down Down Down Down Return
  sleep 2
  xdotool type --delay 20 "$work/shot"
  xdotool key Return
  for _ in $(seq 50); do
    [ -s "$work/shot.png" ] && break
    sleep 0.2
  done
  exit 0
fi

program=$1 source_dir=$2 rom_dir=$3 golden=$4
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "skipped: xvfb-run or xdotool is not installed"
  exit 77
fi
if [ ! -f "$rom_dir/48.rom" ]; then
  echo "skipped: no ROM images in '$rom_dir'"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/quillspark"
cp "$source_dir"/data/quillspark.ini "$source_dir"/data/palette.ini \
  "$source_dir"/data/keyboard.cfg "$work/"
sed -i 's/^MODEL=.*/MODEL=48K/; s/^SIZE=.*/SIZE=1/; s/^ONEINSTANCE=.*/ONEINSTANCE=0/' \
  "$work/quillspark.ini"
export QUILLSPARK_ROM_DIR=$rom_dir QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORM_PLUGIN_PATH
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$work"

if [ ! -s "$work/shot.png" ]; then
  echo "no screenshot was written; the program said:"
  cat "$work/program.log"
  exit 1
fi
if [ ! -f "$golden" ] && [ "${QS_UPDATE_GOLDEN:-0}" = 1 ]; then
  cp "$work/shot.png" "$golden"
  echo "stored $golden: look at it before committing"
fi
if ! cmp -s "$work/shot.png" "$golden"; then
  cp "$work/shot.png" "${TMPDIR:-/tmp}/quillspark-window-shot.png"
  echo "the screenshot differs from $golden (kept as ${TMPDIR:-/tmp}/quillspark-window-shot.png)"
  exit 1
fi
echo "the window's screenshot matches $golden"
