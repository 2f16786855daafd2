#!/usr/bin/env bash
# Writes an example callers log to standard output: three days of calls that
# end today, with CR LF line ends as the board software writes them. The date
# of each call stands 39 (four-digit speeds) or 40 (five-digit speeds)
# characters before the end of its connection line.
set -euo pipefail

line() { printf '%s\r\n' "$1"; }

# connect SPEED DAYS_AGO TIME CALLER
connect() {
  local speed=$1 date tail_width rest
  date=$(date -d "-$2 days" +%m/%d/%y)
  if [ ${#speed} -eq 4 ]; then tail_width=39; else tail_width=40; fi
  rest=$(printf '%*s' $((tail_width - 9)) "$3  $4")
  line "-------------------------------------------------------------------"
  line "Connected at $speed  $date $rest"
}

download() { line "   Downloaded file: $1  (Zmodem, $2 cps)"; }

call() {  # call SPEED DAYS_AGO TIME CALLER FILE...
  local speed=$1 days=$2 time=$3 caller=$4
  shift 4
  connect "$speed" "$days" "$time" "$caller"
  line "   Read messages in area 1, General"
  for f in "$@"; do download "$f" $((1000 + RANDOM % 2000)); done
  line "   Logoff at $time, normal"
}

RANDOM=1995
call 2400 2 "08:12" "Walt Kessler" ARCHIE22.ZIP PKZ204G.EXE
call 14400 2 "19:40" "Ruth Amsel" DOOM19S.ZIP
call 9600 1 "07:03" "Dana Ortiz" PKZ204G.EXE DOOM19S.ZIP TETRIS3.ZIP
call 28800 1 "22:51" "Lee Haruki" FIDONEWS.TXT
call 14400 0 "00:17" "Ines Varga" DOOM19S.ZIP PKZ204G.EXE
call 2400 0 "06:45" "Owen Price" QMODEM45.ZIP
call 28800 0 "09:30" "Mara Quist" DOOM19S.ZIP WOLF3D14.ZIP QMODEM45.ZIP
call 14400 0 "12:02" "Sol Brandt" ELITE.ZIP
call 9600 0 "13:27" "Ada Novak" DOOM19S.ZIP WOLF3D14.ZIP
call 57600 0 "15:55" "Tess Ferro" PKZ204G.EXE LHARC113.EXE
line "   Uploaded file: NEWGAME.ZIP  (Zmodem, 2210 cps)"
call 38400 0 "18:08" "Ivan Dorn" DOOM19S.ZIP ARCHIE22.ZIP
