#!/bin/sh
# Every changer command the players' guide shows, run as it stands, in the guide's order, on a
# fresh demo add-on: each must succeed. The restores go last: they put back what an install did,
# so they need one before them. A line with a placeholder (FOLDER, ..., [--original]) is an
# explanation, not a command, and is left out.
# usage: guide_examples.sh GUIDE WORK_FOLDER MAKE_DEMO_ADDON CHANGER
set -eu
guide=$1 work=$2 make_addon=$3 changer=$(realpath "$4")
rm -rf "$work"
"$make_addon" "$work" >/dev/null
# The command is the words up to two blanks in a row (where the guide's explanation starts).
commands() { sed -n 's/^  \(\.\/\)\{0,1\}changer \(.*\)$/\2/p' "$guide" | sed 's/  .*//'; }
{ commands | grep -v '^restore'; commands | grep '^restore'; } | while read -r words; do
    case "$words" in
    *...* | *FOLDER* | *\[*) continue ;;
    esac
    # shellcheck disable=SC2086 # the guide's words, as a player types them
    if ! (cd "$work" && "$changer" $words >/dev/null 2>"$work.err"); then
        echo "the guide's 'changer $words' fails on a fresh add-on:" >&2
        cat "$work.err" >&2
        exit 1
    fi
    echo "ok: changer $words"
done
rm -f "$work.err"
