#!/usr/bin/env bash
# Fails when a 32-bit Windows program imports a function that Windows XP SP3
# does not export, or a DLL other than KERNEL32 and msvcrt:
#
#   .ci/check-xp-imports.sh PROGRAM.exe
#
# XP's exports are listed in packaging/windows-xp/ (one file per DLL; that
# folder's README says where the lists come from).
set -euo pipefail
cd "$(dirname "$0")/.."

exe=$1
lists=packaging/windows-xp
imports=$(i686-w64-mingw32-objdump -p "$exe" |
  awk '/^\tDLL Name:/ { dll = tolower($3); next }
       /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }')
missing=0
while read -r dll name; do
  list="$lists/${dll%.dll}.txt"
  if [ ! -f "$list" ]; then
    echo "$exe imports from $dll, which qtally does not use on XP: $name" >&2
    missing=1
  elif ! grep -qx -- "$name" "$list"; then
    echo "$exe imports $name from $dll, which Windows XP SP3 lacks" >&2
    missing=1
  fi
done <<<"$imports"
[ "$missing" -eq 0 ]
echo "$exe: all $(wc -l <<<"$imports") imports are exports of Windows XP SP3"
