#!/bin/sh
# Runs a command as an ordinary user: as root, as "nobody" (setpriv, with no
# supplementary groups and a home of its own); as anyone else, as it is.
# Exit code 77 (skipped) when that is not possible.
set -u
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
command -v setpriv >/dev/null 2>&1 || { echo "setpriv missing: skipped"; exit 77; }
uid=$(id -u nobody 2>/dev/null) || { echo "no user nobody: skipped"; exit 77; }
gid=$(id -g nobody)
# The program must be reachable by that user.
setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$1" ||
    { echo "$1 is not reachable for nobody: skipped"; exit 77; }
home=$(mktemp -d)
chown "$uid:$gid" "$home"
HOME=$home XDG_RUNTIME_DIR=$home TMPDIR=$home setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"
rc=$?
rm -rf "$home"
exit $rc
