#!/usr/bin/env bash
# Makes the README's pictures from the example board on a fixed date:
#   ansi-bulletin.png  the ANSI bulletin, drawn by ansilove as a caller's
#                      terminal shows it (code page 437, PC colours)
#   status-screen.png  the status screen at the run's end, as a terminal
#                      (tmux, 80 x 25) shows it, drawn by ansilove too
#
#   docs/images/make-images.sh [QTALLY [DIRECTORY]]
#
# QTALLY is the program to run (build/default/qtally); the pictures go to
# DIRECTORY (docs/images). Needs faketime, tmux and ansilove; the same
# program and the same versions of those give the same bytes, which the
# images leg of CI compares with the committed pictures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
qtally=$(realpath "${1:-$root/build/default/qtally}")
out=$(realpath "${2:-$here}")
now='2026-12-23 12:00:00'

work=$(mktemp -d "${TMPDIR:-/tmp}/qtally-images.XXXXXX")
tmux="env -u TMUX tmux -S $work/tmux.socket"
cleanup() {
  $tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

board=$work/board
mkdir "$board"
cp "$root/examples/board/qtally.cfg" "$board/"
faketime "$now" "$root/examples/make-callers-log.sh" >"$board/CALLERS.LOG"

# The run on a terminal of its own: once it has ended, the pane's title is
# set, and the pane is captured with its colours.
cat >"$work/run.sh" <<SCRIPT
cd '$board' && faketime '$now' '$qtally' 2>'$work/errors'
echo \$? >'$work/status'
printf '\\033]2;qtally-drawn\\033\\\\'
exec sleep 60
SCRIPT
printf 'set -g status off\n' >"$work/tmux.conf"
$tmux -f "$work/tmux.conf" new-session -d -x 80 -y 25 "sh '$work/run.sh'"
for _ in $(seq 200); do
  [ "$($tmux display -p '#{pane_title}')" = qtally-drawn ] && break
  sleep 0.05
done
if [ "$($tmux display -p '#{pane_title}')" != qtally-drawn ] || [ "$(cat "$work/status")" != 0 ]; then
  echo "make-images: the example run did not end well:" >&2
  cat "$work/errors" >&2 || true
  exit 1
fi
$tmux capture-pane -p -e -N >"$work/screen.txt"

# tmux tells the bright colours as 90-97 and the default one as 39; ansilove
# knows the PC's bold 30-37 and the reset. Each row is padded to 80 columns
# and left without a line end, so the rows wrap as the screen's do and all
# 25 are drawn; the text goes back to code page 437.
sed -e 's/\x1b\[39m/\x1b[0m/g' -e 's/\x1b\[9\([0-7]\)m/\x1b[1;3\1m/g' \
  -e 's/\x1b\[3\([0-7]\)m/\x1b[0;3\1m/g' "$work/screen.txt" |
  awk '{ v = $0; gsub(/\033\[[0-9;]*m/, "", v); printf "%s\033[0m%*s", $0, 80 - length(v), "" }' |
  iconv -f UTF-8 -t CP437 >"$work/screen.ans"

mkdir -p "$out"
ansilove -q -t ans -o "$out/ansi-bulletin.png" "$board/TODAY.ANS"
ansilove -q -t ans -o "$out/status-screen.png" "$work/screen.ans"
echo "make-images: $out/ansi-bulletin.png, $out/status-screen.png"
