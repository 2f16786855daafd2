#!/bin/bash
# Writes the bulletin golden files, one piece at a time, straight from the
# bulletin layouts. Run it only to re-create a fixture by hand; the tests read
# the .bin files it leaves here.
set -eu
cd "$(dirname "$0")"

sp() { printf '%*s' "$1" ''; }                     # N spaces
dash() { for ((i = 0; i < $1; i++)); do printf '\xC4'; done; }  # N x horizontal line
eol() { printf '\r\n'; }
esc() { printf '\x1B%s' "$1"; }                    # ESC and the sequence's characters

# Ranked rows of both *_ranked_3.bin files: 18-byte name field, count field
# (the count whole, spaces to 3 bytes).
# Spaces between a count field and the bar: digits and spaces take 5 columns.
close_sp() { local n=$((5 - ${#1})); sp $((n > 0 ? n : 0)); }
rows=('GAME.ZIP          ' '3  '
      'UTILITY1.ARJ      ' '42 '
      'DOC.TXT           ' '1000')

mono_head() {
  sp 32; printf "Today's Downloads"; sp 5; eol                  # title
  sp 27; printf '\xDA'; dash 25; printf '\xBF'; eol             # top border
  sp 27; printf '\xB3'; sp 3; printf 'FILENAME'; sp 8; printf '# DL'; sp 2; printf '\xB3'; eol
  sp 27; printf '\xC3'; dash 25; printf '\xB4'; eol             # separator
}
mono_foot() {
  sp 27; printf '\xC0'; dash 25; printf '\xD9'; eol             # bottom border
  sp 28; printf 'QuillonsTallyKeeper'; sp 2; printf 'v1.1'; sp 1; eol
  eol; eol
  printf '@PAUSE@'; eol
}
ansi_head() {
  esc '[40m'; esc '[2J'; sp 27; esc '[1;37;44m'; sp 5; printf "Today's Downloads"; sp 5; esc '[40m'; eol
  esc '[2H'; sp 27; esc '[1;37;43m'; printf '\xDA'; dash 25; printf '\xBF'; esc '[40m'; eol
  esc '[3H'; sp 27; esc '[1;37;43m'; printf '\xB3'; esc '[42m'; sp 3; esc '[37m'
  printf 'FILENAME'; sp 8; printf '# DL'; sp 2; esc '[1;37;43m'; printf '\xB3'; esc '[40m'; eol
  esc '[4H'; sp 27; esc '[1;37;43m'; printf '\xC3'; dash 25; printf '\xB4'; esc '[40m'; eol
}
ansi_foot() {
  esc '[40m'; sp 27; esc '[1;37;43m'; printf '\xC0'; dash 25; printf '\xD9'; esc '[40m'; eol
  esc '[40m'; sp 27; esc '[1;37;44m'; sp 1; printf 'QuillonsTallyKeeper'; sp 2; printf 'v1.1'; sp 1; esc '[40m'; eol
  sp 2; eol
  sp 2; eol
  esc '[0m'; printf '@PAUSE@'; eol
}

{
  mono_head
  sp 27; printf '\xB3'; sp 25; printf '\xB3'; eol
  sp 27; printf '\xB3'; sp 5; printf 'No Downloads Yet'; sp 4; printf '\xB3'; eol
  sp 27; printf '\xB3'; sp 25; printf '\xB3'; eol
  mono_foot
} > mono_no_downloads.bin

{
  mono_head
  for ((k = 0; k < ${#rows[@]}; k += 2)); do
    sp 27; printf '\xB3 '; printf '%s' "${rows[k]}"; sp 1; printf '%s' "${rows[k + 1]}"; close_sp "${rows[k + 1]}"; printf '\xB3'; eol
  done
  mono_foot
  eol                                                           # ranked form only
} > mono_ranked_3.bin

{
  ansi_head
  esc '[5H'; sp 27; esc '[1;37;43m'; printf '\xB3'; sp 25; printf '\xB3'; esc '[40m'; eol
  esc '[6H'; sp 27; esc '[1;37;43m'; printf '\xB3 '; esc '[1;33m'; sp 4; printf 'No Downloads Yet'
  esc '[1;37;43m'; sp 4; printf '\xB3'; esc '[40m'; eol
  esc '[7H'; sp 27; esc '[1;37;43m'; printf '\xB3'; sp 25; printf '\xB3'; esc '[40m'; eol
  ansi_foot
} > ansi_no_downloads.bin

{
  ansi_head
  for ((k = 0; k < ${#rows[@]}; k += 2)); do
    esc '[40m'; sp 27; esc '[1;37;43m'; printf '\xB3 '; esc '[1;33m'; printf '%s' "${rows[k]}"
    esc '[37m'; sp 1; printf '%s' "${rows[k + 1]}"; esc '[1;37;43m'; close_sp "${rows[k + 1]}"; printf '\xB3'; esc '[40m'; eol
  done
  ansi_foot
} > ansi_ranked_3.bin
