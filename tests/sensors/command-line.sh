#!/usr/bin/env bash
# corvatine-sensors on the command line, as its neighbours answer: --version and --help print
# and exit 0; an unknown option is named on standard error with a hint, exit 2; a root that
# is not there says so, exit 1; standard output that cannot be written, exit 1; --json is a
# JSON array of readings with numbers for values.
# Usage: command-line.sh CORVATINE_SENSORS MACHINE_DIR VERSION
set -uo pipefail
program=$1
machine=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

"$program" --version >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 0 ] || fail "--version exited $status"
[ "$(cat "$scratch/out")" = "corvatine-sensors $version" ] ||
  fail "--version printed: $(cat "$scratch/out")"
[ -s "$scratch/err" ] && fail "--version wrote to standard error"

"$program" --help >"$scratch/out"; status=$?
[ $status -eq 0 ] || fail "--help exited $status"
grep -q -- '--json' "$scratch/out" || fail "--help does not name --json"

"$program" --bogus >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 2 ] || fail "--bogus exited $status"
grep -q -- "--bogus" "$scratch/err" || fail "--bogus is not named: $(cat "$scratch/err")"
grep -q -- "--help" "$scratch/err" || fail "no hint after a bad option"
[ -s "$scratch/out" ] && fail "a bad option printed to standard output"

"$program" --root /nonexistent >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 1 ] || fail "--root /nonexistent exited $status"
grep -q "/nonexistent" "$scratch/err" || fail "--root /nonexistent said: $(cat "$scratch/err")"

if unshare -m true 2>/dev/null || unshare -Urm true 2>/dev/null; then
  "$program" --root "$machine" >/dev/full 2>"$scratch/err"; status=$?
  [ $status -eq 1 ] || fail "> /dev/full exited $status"
  grep -q "cannot write" "$scratch/err" || fail "> /dev/full said: $(cat "$scratch/err")"

  "$program" --json --root "$machine" >"$scratch/out" 2>"$scratch/err"; status=$?
  [ $status -eq 0 ] || fail "--json exited $status"
  jq -e 'type == "array" and length > 3
         and all(.[]; has("id") and has("label") and has("text") and has("value") and has("unit")
                      and has("chip") and has("source"))
         and any(.[]; .id == "TCPU" and (.value | type) == "number" and .unit == "°C"
                      and .chip == "coretemp-isa-0000")
         and all(.[]; .text != "")' "$scratch/out" >/dev/null || fail "--json printed: $(head -c 600 "$scratch/out")"

  # The identifiers of the user's show line that the machine lacks are named.
  mkdir -p "$scratch/config/corvatine"
  printf '[SENSORS]\r\nshow=STIME;TCPU NOSUCH,TGPU\r\n' >"$scratch/config/corvatine/settings.ini"
  XDG_CONFIG_HOME="$scratch/config" "$program" --root "$machine" >/dev/null 2>"$scratch/err"
  grep -q "shows NOSUCH, which this machine does not have" "$scratch/err" &&
    grep -q "shows TGPU," "$scratch/err" && ! grep -q "shows TCPU" "$scratch/err" ||
    fail "the missing identifiers were named so: $(cat "$scratch/err")"
else
  echo "no private mount namespace here: the machine's own cases were skipped"
fi
exit $failed
