#!/bin/sh
# Runs one test on a private D-Bus session with an unlocked keyring of its own, in a throwaway
# HOME and runtime folder: secrets persist across the test's relaunches without reaching, or
# needing, the developer's own keyring. Usage: run-with-keyring.sh COMMAND [ARGS...]
scratch=$(mktemp -d "${TMPDIR:-/tmp}/workloom-keyring-XXXXXX") || exit 1
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
dbus-run-session -- sh -c '
    printf x | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    exec "$@"
' sh "$@"
status=$?
rm -rf "$scratch"
exit $status
