#!/usr/bin/env bash
# corvatine-sensors on the command line, as its neighbours answer: --version (-v) and --help
# print and exit 0; an unknown option is named on standard error with a hint, exit 2; a root
# or a --settings file that is not there says so, exit 1; standard output that cannot be
# written, exit 1; --json is a JSON array of readings, in UTF-8 whatever a label's bytes, with
# numbers for values and null with a flag for a reading without one; the table is in the
# locale's characters.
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

"$program" -v >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 0 ] && [ "$(cat "$scratch/out")" = "corvatine-sensors $version" ] ||
  fail "-v exited $status, printed: $(cat "$scratch/out")"

# A --settings file that is not there, or too large to read (a sparse 4 GiB file): named,
# exit 1, before any reading.
"$program" --settings "$scratch/nosuch.ini" >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 1 ] || fail "--settings nosuch.ini exited $status"
grep -q -- "--settings $scratch/nosuch.ini: no such file" "$scratch/err" ||
  fail "--settings nosuch.ini said: $(cat "$scratch/err")"
[ -s "$scratch/out" ] && fail "--settings nosuch.ini printed a list"
truncate -s 4G "$scratch/huge.ini"
"$program" --settings "$scratch/huge.ini" >"$scratch/out" 2>"$scratch/err"; status=$?
[ $status -eq 1 ] || fail "--settings huge.ini exited $status"
grep -q -- "--settings $scratch/huge.ini: larger than 16 MiB" "$scratch/err" ||
  fail "--settings huge.ini said: $(cat "$scratch/err")"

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
         and all(.[]; has("name") and has("key") and has("label") and has("text") and has("value") and has("unit")
                      and has("chip") and has("source"))
         and any(.[]; .name == "TCPU" and .key == "coretemp/temp1" and (.value | type) == "number" and .unit == "°C"
                      and .chip == "coretemp-isa-0000")
         and all(.[]; .text != "")' "$scratch/out" >/dev/null || fail "--json printed: $(head -c 600 "$scratch/out")"

  # A fault is no number; the label's Latin-1 byte comes out as U+FFFD in the JSON, as "?"
  # in a table of ASCII, where the degree sign is a blank as lm-sensors prints it.
  cp -a "$machine/../server" "$scratch/server"
  mkdir -p "$scratch/server/etc"
  printf 'chip "lm90-*"\n  label temp1 "B\374hne"\n' >"$scratch/server/etc/sensors3.conf"
  "$program" --json --root "$scratch/server" >"$scratch/out" 2>"$scratch/err"; status=$?
  [ $status -eq 0 ] || fail "--json of the server exited $status: $(cat "$scratch/err")"
  iconv -f UTF-8 -t UTF-8 "$scratch/out" >/dev/null || fail "--json printed bytes that are no UTF-8"
  jq -e 'any(.[]; .label == "temp2" and .text == "FAULT" and .value == null and .flag == "fault")
         and any(.[]; .label == "B\ufffdhne" and (.value | type) == "number" and .flag == null)
         and any(.[]; .name == "SCPUUTI" and .key == "system/cpu-use" and .value == null and .flag == "unread")
         and any(.[]; .name == "TCPU" and .key == "coretemp@0000/temp1" and .value == 48 and .flag == null)' \
    "$scratch/out" >/dev/null || fail "--json of the server printed: $(grep -a 'lm90' "$scratch/out")"
  # A feature of flags alone, none set; an intrusion alarm, with its number.
  "$program" --json --root "$machine/../raspberry-pi" >"$scratch/out" 2>"$scratch/err"
  jq -e 'any(.[]; .chip == "rpi_volt-virtual-0" and .text == "N/A" and .value == null
                  and .flag == "novalue")' "$scratch/out" >/dev/null ||
    fail "--json of the Raspberry Pi printed: $(grep -a 'rpi_volt' "$scratch/out")"
  "$program" --json --root "$machine" >"$scratch/out" 2>"$scratch/err"
  jq -e 'any(.[]; .label == "intrusion0" and .text == "ALARM" and .value == 1 and .flag == "alarm")' \
    "$scratch/out" >/dev/null || fail "--json of the desktop printed: $(grep -a 'intrusion' "$scratch/out")"
  LC_ALL=C "$program" --root "$scratch/server" >"$scratch/out" 2>"$scratch/err"
  grep -q "^TCPU  *coretemp@0000/temp1  *Package id 0  *48 C  " "$scratch/out" || fail "LC_ALL=C: $(grep TCPU "$scratch/out")"
  grep -q "B?hne" "$scratch/out" || fail "LC_ALL=C: $(grep lm90 "$scratch/out")"
  LC_ALL=C grep -q '[^ -~]' "$scratch/out" && fail "LC_ALL=C printed bytes past ASCII"
  "$program" --root "$scratch/server" | grep -q "^TCPU  *coretemp@0000/temp1  *Package id 0  *48°C  " ||
    fail "a UTF-8 locale's table has no degree sign"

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
