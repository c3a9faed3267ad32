#!/bin/sh
# `make run` builds the application and its local backend, and no test. Runs scripts/run on a
# throwaway build tree through a cmake that plans the build (ninja -n) instead of running it.
# Usage: tst_makerun.sh SOURCE_DIR CMAKE
set -eu
root=$1
cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/home"
cat >"$scratch/bin/cmake" <<SHIM
#!/bin/sh
if [ "\$1" = "--build" ]; then exec "$cmake" "\$@" -- -n; fi
exec "$cmake" "\$@"
SHIM
chmod +x "$scratch/bin/cmake"

# With a backend named, scripts/run starts the app at once; it was never built, so it stops.
PATH="$scratch/bin:$PATH" HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/share" \
    XDG_CONFIG_HOME="$scratch/home/config" BUILD_DIR="$scratch/build" \
    SUPABASE_URL=http://127.0.0.1:9 SUPABASE_ANON_KEY=unused \
    "$root/scripts/run" >"$scratch/plan" 2>&1 || true

fail() {
    echo "FAIL: $1"
    cat "$scratch/plan"
    exit 1
}
grep -q 'Linking CXX executable mac/shell/workloom$' "$scratch/plan" || fail "the app is not built"
grep -q 'Linking CXX executable server/workloom-server$' "$scratch/plan" ||
    fail "the local backend is not built"
if grep -E 'tests/|tst_|test_support' "$scratch/plan"; then
    fail "make run builds tests"
fi
echo "PASS: make run plans $(grep -c '^\[' "$scratch/plan") steps, none for tests"
