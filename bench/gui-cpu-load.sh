#!/usr/bin/env bash
# CPU use of the desktop program on a virtual X display: 3x with 50% scanlines, running a
# 48K program that changes the border and the screen all the time (or FILE if given).
# Prints the share of one core the process used over SECONDS (default 30).
# Usage: bench/gui-cpu-load.sh BUILD_DIR [FILE] [SECONDS]
set -euo pipefail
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
if [ -z "$file" ]; then
  file=$work/load.sna
  python3 "$here/make-border-screen-sna.py" "$file"
fi
export QUILLSPARK_ROM_DIR=${QUILLSPARK_ROM_DIR:-$here/../../shared/roms}
cat >"$work/measure.sh" <<INNER
set -e
cd "$work"
QT_QPA_PLATFORM=xcb ./quillspark "$file" >/dev/null 2>&1 &
pid=\$!
sleep 5
ticks() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
t0=\$(ticks); s0=\$(date +%s.%N)
sleep $seconds
t1=\$(ticks); s1=\$(date +%s.%N)
kill \$pid
hz=\$(getconf CLK_TCK)
echo "\$t0 \$t1 \$s0 \$s1 \$hz" | awk '{printf "CPU: %.1f%% of one core over %.0f s\n", 100 * (\$2 - \$1) / \$5 / (\$4 - \$3), \$4 - \$3}'
INNER
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/measure.sh"
