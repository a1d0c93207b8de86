#!/usr/bin/env bash
# Fails when a Windows executable imports a function that Windows 7 SP1 does
# not export: Windows' loader refuses to start such a program at all, while
# Wine exports everything in every version mode, so no run under Wine shows
# it. Every import is looked up in windows7-imports.txt beside this script.
# Usage: check-imports.sh [--objdump PROGRAM] EXE...
# Without --objdump, each file is read with the MinGW objdump of its own
# architecture (x86-64 or i386), taken from its PE header.
set -euo pipefail
allowed=$(dirname "$0")/windows7-imports.txt
objdump=
if [[ ${1-} == --objdump ]]; then
    objdump=$2
    shift 2
fi
(($#)) || {
    echo "usage: $0 [--objdump PROGRAM] EXE..." >&2
    exit 2
}

# The machine field of the PE header: 8664 for x86-64, 14c for i386.
machine() {
    local at
    at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
}

failed=0
for exe in "$@"; do
    case $(machine "$exe") in
    8664) bits=64 tool=x86_64-w64-mingw32-objdump ;;
    014c) bits=32 tool=i686-w64-mingw32-objdump ;;
    *)
        echo "$exe: not a PE executable for x86-64 or i386"
        failed=1
        continue
        ;;
    esac
    dump=$("${objdump:-$tool}" -p "$exe")
    # Delay-loaded imports would escape the table read below.
    if grep -qE '^Entry d [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Delay Import Directory' <<<"$dump"; then
        echo "$exe: has delay-loaded imports, which this check does not read"
        failed=1
    fi
    # "dll function" per import, "dll #ordinal" for one by ordinal alone,
    # which objdump shows as <none> after the ordinal.
    imports=$(awk '
        /^The Import Tables/ { table = 1; next }
        table && /^The .* Tables|^PE File Base Relocations/ { table = 0 }
        table && /DLL Name:/ { dll = tolower($3); next }
        table && dll != "" && /^\t[0-9a-f]+\t/ {
            if ($3 == "<none>") print dll, "#" $2; else print dll, $3
        }' <<<"$dump")
    if [[ -z $imports ]]; then
        echo "$exe: objdump listed no imports"
        failed=1
        continue
    fi
    # The list's names this architecture may import: all but those of the
    # other one only.
    known=$(awk -v other="$([[ $bits == 64 ]] && echo x86 || echo x64)" '
        !/^#/ && NF >= 3 && $4 != other { print tolower($1), $2 }' "$allowed")
    unknown=$(grep -vxFf <(printf '%s\n' "$known") <<<"$imports" || true)
    if [[ -n $unknown ]]; then
        echo "$exe ($bits-bit) imports what Windows 7 SP1 does not export (or $allowed does not list):"
        sed 's/^/    /' <<<"$unknown"
        failed=1
    else
        echo "$exe ($bits-bit): all $(wc -l <<<"$imports") imports are in Windows 7 SP1"
    fi
done
exit $failed
