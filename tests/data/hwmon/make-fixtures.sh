#!/usr/bin/env bash
# Builds the sysfs and procfs trees of four kinds of machine, laid out as the kernel lays
# them out: /sys/class/hwmon/hwmonN links into /sys/devices (relative links, as in the
# kernel), attributes in the kernel's units. The Raspberry Pi tree is a copy made with the
# links followed, so its hwmonN entries are plain directories.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# chip MACHINE HWMON DEVICE_DIR [DEVICE_LINK]: makes the chip's directory below
# sys/devices/DEVICE_DIR and its class link; DEVICE_LINK, when given, is the device's path
# below sys/devices for the chip's "device" link. Prints the chip's directory.
chip() {
  local machine=$1 hwmon=$2 device_dir=$3 device_link=${4:-}
  local dir="$here/$machine/sys/devices/$device_dir/$hwmon"
  mkdir -p "$dir" "$here/$machine/sys/class/hwmon"
  ln -sfn "../../devices/$device_dir/$hwmon" "$here/$machine/sys/class/hwmon/$hwmon"
  if [ -n "$device_link" ]; then
    ln -sfn "$(realpath --relative-to="$dir" "$here/$machine/sys/devices/$device_link")" "$dir/device"
  fi
  echo "$dir"
}

# put DIR NAME=VALUE...: writes each attribute file with its value and a newline.
put() {
  local dir=$1
  shift
  for pair in "$@"; do
    printf '%s\n' "${pair#*=}" >"$dir/${pair%%=*}"
  done
}

proc() {
  local machine=$1 memtotal=$2 memavailable=$3
  mkdir -p "$here/$machine/proc"
  printf 'cpu  84710 312 22150 1893422 4120 0 1190 0 0 0\ncpu0 21190 80 5530 473300 1030 0 610 0 0 0\nintr 1 2 3\nctxt 41231\nbtime 1766390400\n' \
    >"$here/$machine/proc/stat"
  printf 'MemTotal:       %8d kB\nMemFree:         1203344 kB\nMemAvailable:   %8d kB\nBuffers:          402112 kB\nCached:          5123400 kB\nSwapCached:            0 kB\n' \
    "$memtotal" "$memavailable" >"$here/$machine/proc/meminfo"
}

rm -rf "$here/desktop" "$here/amd" "$here/raspberry-pi" "$here/laptop"

# A desktop with an Intel processor and a Nuvoton Super I/O chip on the board.
d=$(chip desktop hwmon2 platform/coretemp.0/hwmon platform/coretemp.0)
mkdir -p "$here/desktop/sys/devices/platform/coretemp.0"
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=41000 temp1_max=80000 \
  temp1_crit=100000 temp1_crit_alarm=0 temp2_label="Core 0" temp2_input=39000 \
  temp3_label="Core 1" temp3_input=40000 temp4_label="Core 2" temp4_input=38000 \
  temp5_label="Core 3" temp5_input=42000
d=$(chip desktop hwmon3 platform/nct6775.656/hwmon platform/nct6775.656)
put "$d" name=nct6798 in0_input=1264 in0_min=0 in0_max=1744 in1_input=1016 in2_input=3360 \
  in3_input=3344 in4_input=1032 fan1_input=0 fan1_min=0 fan2_input=1875 fan3_input=982 \
  temp1_label=SYSTIN temp1_input=36000 temp2_label=CPUTIN temp2_input=45500 \
  temp3_label=AUXTIN0 temp3_input=-62000 temp7_label="PECI Agent 0" temp7_input=41000 \
  pwm1=128 pwm1_enable=5 intrusion0_alarm=1
proc desktop 16318412 12238809

# An AMD machine: k10temp, an amdgpu card and two NVMe disks.
d=$(chip amd hwmon2 pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
put "$d" name=k10temp temp1_label=Tctl temp1_input=52125 temp3_label=Tccd1 temp3_input=48250 \
  temp4_label=Tccd2 temp4_input=47000
d=$(chip amd hwmon4 pci0000:00/0000:00:03.1/0000:0b:00.0/hwmon pci0000:00/0000:00:03.1/0000:0b:00.0)
put "$d" name=amdgpu temp1_label=edge temp1_input=45000 temp1_crit=100000 \
  temp2_label=junction temp2_input=47000 temp3_label=mem temp3_input=52000 fan1_input=1203 \
  fan1_min=0 fan1_max=3300 pwm1=76 in0_label=vddgfx in0_input=806 power1_label=PPT \
  power1_average=31000000 power1_cap=220000000 freq1_label=sclk freq1_input=500000000
d=$(chip amd hwmon1 pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0 pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0)
put "$d" name=nvme temp1_label=Composite temp1_input=38850 temp1_max=84850 \
  temp2_label="Sensor 1" temp2_input=38850 temp3_label="Sensor 2" temp3_input=42850
d=$(chip amd hwmon0 pci0000:00/0000:00:01.2/0000:04:00.0/nvme/nvme1 pci0000:00/0000:00:01.2/0000:04:00.0/nvme/nvme1)
put "$d" name=nvme temp1_label=Composite temp1_input=33850
proc amd 32768000 20971520

# A Raspberry Pi: the SoC's thermal zone, and the firmware's under-voltage alarm, which has
# no reading of its own.
mkdir -p "$here/raspberry-pi/sys/class/hwmon/hwmon0" "$here/raspberry-pi/sys/class/hwmon/hwmon1"
put "$here/raspberry-pi/sys/class/hwmon/hwmon0" name=cpu_thermal temp1_input=47236
put "$here/raspberry-pi/sys/class/hwmon/hwmon1" name=rpi_volt in0_lcrit_alarm=0
proc raspberry-pi 3884096 3204120

# A ThinkPad: the ACPI thermal zone, the embedded controller's fan and temperatures, the
# processor, and the battery's voltage and current.
d=$(chip laptop hwmon0 virtual/thermal/thermal_zone0)
put "$d" name=acpitz temp1_input=48000 temp1_crit=128000
d=$(chip laptop hwmon5 platform/thinkpad_hwmon/hwmon platform/thinkpad_hwmon)
put "$d" name=thinkpad fan1_input=2911 temp1_input=47000 temp2_input=39000 pwm1_enable=2
d=$(chip laptop hwmon6 platform/coretemp.0/hwmon platform/coretemp.0)
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=50000 temp2_label="Core 0" \
  temp2_input=49000 temp3_label="Core 1" temp3_input=51000
d=$(chip laptop hwmon3 LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0/hwmon \
  LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0)
put "$d" name=BAT0 in0_input=12385 curr1_input=1255
proc laptop 7937332 3968666
