#!/usr/bin/env bash
# Compares corvatine-sensors with lm-sensors' own `sensors -j` on fixture machines: every
# reading lm-sensors prints is offered, under its chip and label, with the same value after
# rounding to the text shown, flagged "alarm" exactly when lm-sensors has an alarm set (its
# number still shown, as lm-sensors prints it; ALARM only for a reading without one), FAULT
# exactly when it has a fault set, and nothing more is offered. Each machine is shown to both in a private mount
# namespace (`unshare -m` as root, `unshare -Urm` where user namespaces allow).
# Usage: compare-with-lm-sensors.sh CORVATINE_SENSORS MACHINE_DIR...
set -euo pipefail
program=$1
shift

if unshare -m true 2>/dev/null; then
  namespace=(unshare -m)
elif unshare -Urm true 2>/dev/null; then
  namespace=(unshare -Urm)
else
  echo "no private mount namespace here: skipped"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/empty.d"
: >"$scratch/empty.conf"

# The comparison, as jq: $lm is sensors -j, $ours corvatine-sensors --json; prints one line
# per difference.
cat >"$scratch/compare.jq" <<'JQ'
def flags($suffix): [to_entries[] | select(.key | endswith($suffix)) | .value] | any(. != 0);
def value: (to_entries | map(select(.key | test("_input$|_average$|^cpu[0-9]+_vid$|^beep_enable$|^intrusion[0-9]+_alarm$")))
            | sort_by(.key | test("_average$")) | first | .value);
def prefix_scale: {"": 1, "k": 1e3, "M": 1e6, "G": 1e9, "T": 1e12};
($ours | map(select(.chip != "system"))) as $hw
| [ $lm | to_entries[] | .key as $chip | .value | to_entries[] | select(.key != "Adapter")
    | {chip: $chip, label: .key, sub: .value} ] as $printed
| ( $printed[] as $p
    | ([ $hw[] | select(.chip == $p.chip and .label == $p.label) ]) as $found
    | if ($found | length) != 1 then "\($p.chip) \($p.label): offered \($found | length) times"
      else $found[0] as $o
      | ($p.sub | flags("_fault")) as $fault
      | ($p.sub | flags("_alarm")) as $alarm
      | ($p.sub | value) as $v
      | if $fault then (if $o.text != "FAULT" then "\($p.chip) \($p.label): \($o.text), not FAULT" else empty end)
        elif $alarm and ($o.flag != "alarm") then "\($p.chip) \($p.label): \($o.text), flag \($o.flag), not alarm"
        elif $alarm and $v != null and $o.text == "ALARM" and ($p.sub | keys | any(test("^intrusion")) | not) then "\($p.chip) \($p.label): ALARM in place of \($v)"
        elif ($alarm | not) and ($o.text == "ALARM" or $o.text == "FAULT" or $o.flag == "alarm") then "\($p.chip) \($p.label): \($o.text) with no flag set"
        elif $v == null then (if $o.text != "N/A" and $o.text != "OK" and ($o.text != "ALARM" or ($alarm | not)) then "\($p.chip) \($p.label): \($o.text) for no value" else empty end)
        elif ($o.text | test("^-?[0-9]")) then
          ($o.text | capture("^(?<n>-?[0-9]+(\\.(?<d>[0-9]+))?)(?<p>[kMGT]?)")) as $t
          | (prefix_scale[$t.p]) as $scale
          | (if $t.d == null then 0 else ($t.d | length) end) as $decimals
          | ((($t.n | tonumber) * $scale) - $v | fabs) as $off
          | if $off > 0.5 * $scale * pow(10; -$decimals) + 1e-9 then "\($p.chip) \($p.label): \($o.text) for \($v)" else empty end
        else empty end
      end ),
  ( if ($hw | length) != ($printed | length) then "offered \($hw | length) readings, lm-sensors prints \($printed | length)" else empty end )
JQ

status=0
for machine in "$@"; do
  name=$(basename "$machine")
  main="$machine/etc/sensors3.conf"
  [ -f "$main" ] || main="$scratch/empty.conf"
  parts="$machine/etc/sensors.d"
  [ -d "$parts" ] || parts="$scratch/empty.d"
  "${namespace[@]}" bash -c '
    set -e
    mount --make-rprivate /
    mount --bind "$1/sys/class" /sys/class
    [ -d "$1/sys/devices" ] && mount --bind "$1/sys/devices" /sys/devices
    mount --bind "$2" /etc/sensors3.conf
    mount --bind "$3" /etc/sensors.d
    sensors -j 2>/dev/null' _ "$machine" "$main" "$parts" >"$scratch/$name.lm.json"
  "$program" --json --root "$machine" >"$scratch/$name.ours.json"
  differences=$(jq -n -r --slurpfile lm "$scratch/$name.lm.json" --slurpfile ours "$scratch/$name.ours.json" \
    '$lm[0] as $lm | $ours[0] as $ours | '"$(cat "$scratch/compare.jq")")
  count=$(jq '[.[] | keys[] | select(. != "Adapter")] | length' "$scratch/$name.lm.json")
  if [ -n "$differences" ]; then
    echo "$name: differs from sensors -j:"
    echo "$differences" | sed 's/^/  /'
    status=1
  elif [ "$count" -eq 0 ]; then
    echo "$name: sensors -j printed nothing"
    status=1
  else
    echo "$name: $count readings as sensors -j prints them"
  fi
done
exit $status
