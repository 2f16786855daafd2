#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.
# Every seed is made up here; run again after changing one, from anywhere.
#
#   record_reader: byte 0 picks the mode (0x80: the item scan against the plain
#                  loop), the copies of the body less one (times 8) and the
#                  buffer size (0: 1 byte, 2: 3 bytes, 5: 64 bytes, 7:
#                  64 KiB). Operations mode: byte 1 is the number of
#                  operation bytes less one, then the operation bytes (0 item,
#                  1 item into a field, 2 number, 3 line, 4 end test), then
#                  the body. Scan mode: byte 1 is the number of prefix
#                  operations, bytes 2 and 3 the phrase bits, then the prefix
#                  operations, then the body.
#   scan:          the callers log itself; today is 12/23/26.
#   whole_run:     two bytes, the file operation to fail (0 0 for none), then
#                  the callers log.
#   check:         one byte that picks the board (bits 0-1 the mono bulletin's
#                  path, 2-3 the ANSI one's: as named, in a missing directory,
#                  a directory, empty; bit 4 a board directory that refuses
#                  file1.dat; bit 5 the log as file1.dat), then the callers log.
set -euo pipefail
cd "$(dirname "$0")"

crlf() { printf '%s\r\n' "$@"; }

# A connection line whose date lies 39 bytes (four-digit speed) or 40 bytes
# (five-digit speed) before the end of the line.
connect() {
  local speed=$1 date=$2 width=39
  [ ${#speed} -eq 5 ] && width=40
  printf 'Connected at %s  %s%*sCaller\r\n' "$speed" "$date" $((width - 14)) ''
}
download() { printf '   Downloaded file: %s (Zmodem)\r\n' "$1"; }

todays_log() {
  connect 2400 12/22/26
  download OLD.ZIP
  connect 14400 12/23/26
  download DOOM19S.ZIP
  crlf 'Read messages'
  download PKZ204G.EXE
  download DOOM19S.ZIP
  connect 28800 12/23/26
  download README
  download LONGNAME.ZIP
}

date_reset_log() {
  connect 9600 12/23/26
  download FIRST.ZIP
  download SECOND.ZIP
  connect 9600 12/24/26
  download LATER.ZIP
}

# Odd items: a comma in a connection line, a colon before the phrase, names
# ended by the item's end, quotes in a name, four spaces after the colon, a
# lower-case phrase, a probe run near the end of the window, tabs, NULs.
odd_items_log() {
  printf 'x at 2400 12/23/26%s, node 1, more after the comma\r\n' "$(printf 'z%.0s' {1..31})"
  crlf '12:30 Downloaded file: FOO.ZIP (Z)'
  crlf 'Downloaded file: A.B' 'Downloaded file: FOO.ZIP'
  crlf 'Downloaded file: "Q".ZIP x' 'Downloaded file:    x'
  crlf 'downloaded file: LOWER.ZIP (Z)'
  crlf '                                    Downloaded file: LATE.ZIP (Z)'
  printf '\tDownloaded file: T\x00AB.ZIP (Z)\n\r"quoted, item" ,Downloaded file: Q.R  x\r\n'
  printf '   \x1a Downloaded file: AFTER.ZIP (Z)\r\n'
}

# Names with control bytes after the first: an escape sequence, bells, a
# backspace, DEL; and one that starts with ESC, which no bulletin lists.
control_names_log() {
  connect 2400 12/23/26
  download $'A\x1b[0pB.ZIP'
  download $'X\x07\x07Y.ZIP'
  download $'B\x08S.ZIP'
  download $'D\x7fEL.ZIP'
  download $'\x1b[2JLEAD.ZIP'
}

# More than 200 distinct names, so that a thinning pass runs: "A.B"-style
# names end at the item's end, and the first ten come twice so that they
# outlive the pass.
many_names_log() {
  connect 2400 12/23/26
  local chars=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 n=0 a b
  for ((a = 0; a < 6; a++)); do
    for ((b = 0; b < 36 && n < 205; b++, n++)); do
      printf 'Downloaded file: %s.%s,' "${chars:a:1}" "${chars:b:1}"
    done
  done
  for ((b = 0; b < 10; b++)); do printf 'Downloaded file: A.%s,' "${chars:b:1}"; done
  printf '\r\n'
}

rm -rf corpus
mkdir -p corpus/check corpus/record_reader corpus/scan corpus/whole_run

# record_reader
r=corpus/record_reader
{ printf '\x00\x04\x00\x01\x02\x03\x04'; printf '"FOO.ZIP",3\r\n"BAR.ZIP",12\r\n'; } >$r/tally-records
{ printf '\x02\x03\x04\x00\x04\x02'; printf '  "A B" , 7 \r\n"12-23-2026"\r\n  \x1a"gone"'; } >$r/quoted-spaces-ctrl-z
{ printf '\x07\x01\x03\x04'; crlf 'Fuzz board' 'Sysop' 'CALLERS.LOG'; printf 'TODAY.ANS\nTODAY.BUL\n'; } >$r/config-lines
{ printf '\x00\x02\x00\x06\x02'; printf ' \tab c ,d\ne\n\rf\rg\x00h\r\n1.5E+02 -3,,x'; } >$r/unquoted-line-ends
{ printf '\x01\x00\x0b'; printf '"NAME        ",0\r\n"\x00\x00\x00",1E+07\r\n'; } >$r/fixed-fields
# An item of 2,100 bytes in 16 copies: longer than a text can hold.
{ printf '\x7f\x01\x00\x03'; printf 'x%.0s' {1..2100}; } >$r/too-long-item
# Scan mode: the download phrase and the markers over a log in a 64 KiB
# buffer, the sink leaving out a phrase now and then; every phrase with a
# 1-byte buffer; two phrases in a 64-byte buffer after a line read.
{ printf '\x87\x54\x00\x3f'; todays_log; } >$r/scan-log
{ printf '\x80\x00\xff\xff'; odd_items_log; } >$r/scan-odd-items-every-phrase
{ printf '\x8d\x01\x00\x41\x03'; date_reset_log; } >$r/scan-after-line-two-copies

# scan
todays_log >corpus/scan/todays-downloads.log
date_reset_log >corpus/scan/date-reset.log
odd_items_log >corpus/scan/odd-items.log
: >corpus/scan/empty.log

# whole_run
w=corpus/whole_run
{ printf '\x00\x00'; todays_log; } >$w/ranked.log
{ printf '\x00\x00'; } >$w/empty.log
{ printf '\x00\x00'; date_reset_log; } >$w/no-downloads-after-reset.log
{ printf '\x00\x00'; odd_items_log; } >$w/odd-items.log
{ printf '\x00\x00'; many_names_log; } >$w/thinning.log
{ printf '\x00\x00'; control_names_log; } >$w/control-names.log
# The same ranked log with a failing close of file1.dat, and with a failing
# rename of the new ANSI bulletin (the mono one is then already replaced).
{ printf '\x00\x1e'; todays_log; } >$w/ranked-fault-early.log
{ printf '\x00\x57'; todays_log; } >$w/ranked-fault-late.log

# check
c=corpus/check
{ printf '\x00'; todays_log; } >$c/ranked.log
{ printf '\x00'; date_reset_log; } >$c/no-downloads-after-reset.log
{ printf '\x00'; odd_items_log; } >$c/odd-items.log
{ printf '\x00'; many_names_log; } >$c/thinning.log
{ printf '\x01'; todays_log; } >$c/mono-in-missing-directory.log
{ printf '\x08'; todays_log; } >$c/ansi-is-a-directory.log
{ printf '\x0c'; date_reset_log; } >$c/ansi-path-empty.log
{ printf '\x10'; todays_log; } >$c/read-only-board.log
{ printf '\x20'; todays_log; } >$c/log-is-a-work-file.log
{ printf '\x00'; connect 2400 12/23/26; printf 'Downloaded file:\tTAB.ZIP (Z)\r\n'; download A.ZIP; } >$c/tab-after-colon.log

du -cb corpus/*/* | tail -1
