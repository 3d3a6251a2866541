#!/bin/sh
# The dry run's diff, applied with GNU patch -p1 to a copy of the demo add-on, gives the same
# settings files, byte for byte, as the install in another copy: parts, then rims on top.
# usage: dry_run_patch.sh WORK_FOLDER MAKE_DEMO_ADDON CHANGER crlf|lf
set -eu
work=$1 make_addon=$2 changer=$3 ends=$4
rm -rf "$work"
mkdir -p "$work"
"$make_addon" "$work/patched"
if [ "$ends" = lf ]; then
    # The generator writes CR LF; an add-on as an author may keep it, LF only.
    find "$work/patched" -type f \( -name '*.ini' -o -name '*.txt' \) -exec sed -i 's/\r$//' {} +
fi
cp -R "$work/patched" "$work/installed"

step() {
    (cd "$work/patched" && "$changer" "$@" --dry-run >"$work/$1.diff")
    (cd "$work/patched" && patch -p1 --quiet <"$work/$1.diff")
    (cd "$work/installed" && "$changer" "$@" >/dev/null)
}
step parts 2 1 3 1 2 2 1 2
step rims 2 3 1
for file in Zarn_KMRB_XRT.ini Zarn_KMRB_XRT_settings.ini; do
    cmp "$work/patched/$file" "$work/installed/$file"
done
# The add-on did change: the diffs were not empty.
! cmp -s "$work/installed/Zarn_KMRB_XRT.ini" "$work/installed/Zarn_KMRB_XRT-ini.bak"
echo "patched and installed settings files are the same bytes ($ends)"
