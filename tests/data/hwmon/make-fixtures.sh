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

# subsystem MACHINE DEVICE_DIR BUS: the device's subsystem link, which tells its bus.
subsystem() {
  local dir="$here/$1/sys/devices/$2"
  mkdir -p "$dir"
  ln -sfn "$(realpath -m --relative-to="$dir" "$here/$1/sys/bus/$3")" "$dir/subsystem"
}

# adapter MACHINE N NAME: an I2C adapter as the i2c-adapter class lists it.
adapter() {
  mkdir -p "$here/$1/sys/class/i2c-adapter/i2c-$2"
  printf '%s\n' "$3" >"$here/$1/sys/class/i2c-adapter/i2c-$2/name"
}

# config MACHINE FILE TEXT: a sensors configuration file below the machine's etc.
config() {
  mkdir -p "$(dirname "$here/$1/etc/$2")"
  printf '%s\n' "$3" >"$here/$1/etc/$2"
}

machines="desktop amd raspberry-pi laptop nuvoton-configured amd-two-gpus laptop-nvme-wifi
  server workstation workstation-plugged asus-board arm-board usb-fans usb-fans-moved gpus
  gpus-moved desktop-labelled"
for machine in $machines; do rm -rf "${here:?}/$machine"; done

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
d=$(chip amd hwmon1 pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0 pci0000:00/0000:00:01.1/0000:01:00.0)
put "$d" name=nvme temp1_label=Composite temp1_input=38850 temp1_max=84850 \
  temp2_label="Sensor 1" temp2_input=38850 temp3_label="Sensor 2" temp3_input=42850
d=$(chip amd hwmon0 pci0000:00/0000:00:01.2/0000:04:00.0/nvme/nvme1 pci0000:00/0000:00:01.2/0000:04:00.0)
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
d=$(chip laptop hwmon0 LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00/thermal_zone0 LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00)
subsystem laptop LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00 acpi
put "$d" name=acpitz temp1_input=48000 temp1_crit=128000
d=$(chip laptop hwmon5 platform/thinkpad_hwmon/hwmon platform/thinkpad_hwmon)
put "$d" name=thinkpad fan1_input=2911 temp1_input=47000 temp2_input=39000 pwm1_enable=2
d=$(chip laptop hwmon6 platform/coretemp.0/hwmon platform/coretemp.0)
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=50000 temp2_label="Core 0" \
  temp2_input=49000 temp3_label="Core 1" temp3_input=51000
d=$(chip laptop hwmon3 LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0/hwmon \
  LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00)
subsystem laptop LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00 acpi
put "$d" name=BAT0 in0_input=12385 curr1_input=1255
proc laptop 7937332 3968666

# An Intel desktop with a Nuvoton NCT6796D whose board file names its fans and voltages,
# scales its +12 V and 5 V inputs behind their dividers and hides an unused input; in6 is
# below its minimum. The set statements are for `sensors -s`, which a reader never runs.
d=$(chip nuvoton-configured hwmon1 platform/coretemp.0/hwmon platform/coretemp.0)
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=38000 temp1_max=80000 \
  temp2_label="Core 0" temp2_input=36000 temp3_label="Core 1" temp3_input=37000
d=$(chip nuvoton-configured hwmon3 platform/nct6775.656/hwmon platform/nct6775.656)
put "$d" name=nct6796 in0_input=904 in0_min=300 in0_max=1800 in1_input=1008 in2_input=3392 \
  in3_input=3360 in4_input=1016 in5_input=136 in6_input=528 in6_min=800 in6_alarm=1 \
  in7_input=3440 in8_input=3232 fan1_input=0 fan2_input=1107 fan3_input=0 fan5_input=836 \
  temp1_label=SYSTIN temp1_input=33000 temp1_alarm=0 temp2_label=CPUTIN temp2_input=39500 \
  temp3_label=AUXTIN0 temp3_input=101000 temp7_label="PECI Agent 0" temp7_input=38000 \
  intrusion0_alarm=0 beep_enable=0
config nuvoton-configured sensors3.conf 'chip "nct6776-*" "nct6779-*" "nct6791-*" "nct6792-*" "nct6793-*" "nct6795-*" "nct6796-*"
    label in0 "Vcore"
    label in2 "AVCC"
    label in3 "+3.3V"
    label in7 "3VSB"
    label in8 "Vbat"
    set in2_min  3.3 * 0.90
    set in2_max  3.3 * 1.10'
config nuvoton-configured sensors.d/board.conf '# ASUS PRIME Z390-A
chip "nct6796-isa-0290"
    label fan1 "Chassis Fan 1"
    label fan2 "CPU Fan"
    label fan5 "AIO Pump"
    label in1 "+5V"
    compute in1 @*(40/10), @/(40/10)
    label in4 "+12V"
    compute in4 @*12, @/12
    label in6 "DRAM"
    ignore fan3
    ignore in5
    ignore temp3
    set in6_min 1.2 * 0.95'
config nuvoton-configured sensors.d/.board.conf.swp 'chip "*"
    ignore in0'
proc nuvoton-configured 16318412 9837012

# An AMD desktop with two Radeon cards, a k10temp processor and a board chip of ITE.
d=$(chip amd-two-gpus hwmon0 pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
put "$d" name=k10temp temp1_label=Tctl temp1_input=61250 temp3_label=Tccd1 temp3_input=57000
for card in 03 0b; do
  d=$(chip amd-two-gpus "hwmon$((16#$card == 3 ? 2 : 1))" \
    "pci0000:00/0000:00:01.1/0000:$card:00.0/hwmon" "pci0000:00/0000:00:01.1/0000:$card:00.0")
  put "$d" name=amdgpu temp1_label=edge temp1_input=$((44000 + 16#$card * 100)) \
    temp2_label=junction temp2_input=52000 temp3_label=mem temp3_input=58000 \
    fan1_input=$((900 + 16#$card)) fan1_min=0 fan1_max=3300 in0_label=vddgfx in0_input=856 \
    in1_label=vddnb in1_input=1006 power1_label=PPT power1_average=41000000 \
    power1_cap=203000000 freq1_label=sclk freq1_input=500000000
done
d=$(chip amd-two-gpus hwmon3 platform/it87.2608/hwmon platform/it87.2608)
put "$d" name=it8688 in0_input=1344 in1_input=1992 in2_input=2004 fan1_input=1564 \
  fan2_input=0 fan3_input=1071 temp1_input=36000 temp2_input=47000 temp3_input=40000 \
  intrusion0_alarm=0
proc amd-two-gpus 32768000 25165824

# A laptop: processor, battery, an NVMe disk, the Wi-Fi card's thermal sensor (a chip with
# no device), the ACPI thermal zone and the embedded controller.
d=$(chip laptop-nvme-wifi hwmon4 platform/coretemp.0/hwmon platform/coretemp.0)
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=57000 temp1_crit=100000 \
  temp1_crit_alarm=0 temp2_label="Core 0" temp2_input=55000 temp3_label="Core 4" \
  temp3_input=56000 temp4_label="Core 8" temp4_input=54000
d=$(chip laptop-nvme-wifi hwmon2 pci0000:00/0000:00:06.0/0000:04:00.0/nvme/nvme0 pci0000:00/0000:00:06.0/0000:04:00.0)
put "$d" name=nvme temp1_label=Composite temp1_input=40850 temp1_alarm=0 temp2_label="Sensor 1" \
  temp2_input=40850 temp3_label="Sensor 2" temp3_input=45850
mkdir -p "$here/laptop-nvme-wifi/sys/devices/virtual/thermal/thermal_zone3/hwmon5"
ln -sfn ../../devices/virtual/thermal/thermal_zone3/hwmon5 "$here/laptop-nvme-wifi/sys/class/hwmon/hwmon5"
put "$here/laptop-nvme-wifi/sys/devices/virtual/thermal/thermal_zone3/hwmon5" name=iwlwifi_1 temp1_input=43000
d=$(chip laptop-nvme-wifi hwmon1 LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0/hwmon \
  LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00)
subsystem laptop-nvme-wifi LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00 acpi
put "$d" name=BAT0 in0_input=12603 curr1_input=1118
d=$(chip laptop-nvme-wifi hwmon0 LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00/thermal_zone0 LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00)
subsystem laptop-nvme-wifi LNXSYSTM:00/LNXSYBUS:00/LNXTHERM:00 acpi
put "$d" name=acpitz temp1_input=52000 temp1_crit=103000
d=$(chip laptop-nvme-wifi hwmon3 platform/thinkpad_hwmon/hwmon platform/thinkpad_hwmon)
put "$d" name=thinkpad fan1_input=2400 temp1_label=CPU temp1_input=57000 temp2_label=GPU \
  temp2_input=0 temp3_input=38000
proc laptop-nvme-wifi 16069596 8034798

# A two-socket server: two packages, two sensors of the board, and 32 memory modules'
# jc42 sensors on four SMBus segments, eight on each, all alike but for bus and address.
d=$(chip server hwmon0 platform/coretemp.0/hwmon platform/coretemp.0)
put "$d" name=coretemp temp1_label="Package id 0" temp1_input=48000 temp2_label="Core 0" temp2_input=46000
d=$(chip server hwmon1 platform/coretemp.1/hwmon platform/coretemp.1)
put "$d" name=coretemp temp1_label="Package id 1" temp1_input=51000 temp2_label="Core 0" temp2_input=49000
d=$(chip server hwmon2 pci0000:00/0000:00:1f.3/i2c-9/9-004c/hwmon pci0000:00/0000:00:1f.3/i2c-9/9-004c)
put "$d" name=lm90 temp1_input=31000 temp2_input=0 temp2_fault=1
adapter server 9 "SMBus I801 adapter at 3000"
hw=3
for bus in 0 1 2 3; do
  adapter server "$bus" "SMBus iMC adapter"
  for address in 18 19 1a 1b 1c 1d 1e 1f; do
    d=$(chip server "hwmon$hw" "pci0000:00/0000:00:1e.$bus/i2c-$bus/$bus-00$address/hwmon" \
      "pci0000:00/0000:00:1e.$bus/i2c-$bus/$bus-00$address")
    put "$d" name=jc42 temp1_input=$((30000 + hw * 250)) temp1_max=85000 temp1_crit=95000 \
      temp1_max_alarm=0 temp1_crit_alarm=0
    hw=$((hw + 1))
  done
done
proc server 263921708 197941281

# A workstation, and the same one after a USB fan controller was plugged in and a driver
# was reloaded: every chip has another hwmonN.
for machine in workstation workstation-plugged; do
  if [ "$machine" = workstation ]; then n=(0 1 2); else n=(3 5 1); fi
  d=$(chip "$machine" "hwmon${n[0]}" pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
  put "$d" name=k10temp temp1_label=Tctl temp1_input=49000
  d=$(chip "$machine" "hwmon${n[1]}" platform/nct6775.656/hwmon platform/nct6775.656)
  put "$d" name=nct6798 in0_label=Vcore in0_input=1100 fan1_input=0 fan2_input=1320 \
    temp1_label=SYSTIN temp1_input=35000
  d=$(chip "$machine" "hwmon${n[2]}" pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0 pci0000:00/0000:00:01.1/0000:01:00.0)
  put "$d" name=nvme temp1_label=Composite temp1_input=36850
  proc "$machine" 65536000 50000000
done
dev=pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/0003:1B1C:0C10.0005
d=$(chip workstation-plugged hwmon0 "$dev/hwmon" "$dev")
subsystem workstation-plugged "$dev" hid
put "$d" name=corsaircpro fan1_label="fan1 4pin" fan1_input=890 fan2_label="fan2 4pin" \
  fan2_input=0 temp1_input=29500 in0_label="12V" in0_input=12096

# An ASUS board: the embedded controller's sensors, whose CPU_Opt header has no fan on it,
# and the Super I/O chip, whose fan2 is the CPU's fan but says so only where the user
# labels it.
d=$(chip asus-board hwmon1 pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
put "$d" name=k10temp temp1_label=Tctl temp1_input=55250
d=$(chip asus-board hwmon2 platform/asus-ec-sensors/hwmon platform/asus-ec-sensors)
put "$d" name=asusec fan1_label=CPU_Opt fan1_input=0 temp1_label=Chipset temp1_input=51000 \
  temp2_label=CPU temp2_input=47000 temp3_label=Motherboard temp3_input=35000
d=$(chip asus-board hwmon3 platform/nct6775.656/hwmon platform/nct6775.656)
put "$d" name=nct6798 in0_input=1048 fan1_input=0 fan2_input=1250 fan3_input=0 \
  temp1_label=SYSTIN temp1_input=33000
proc asus-board 32768000 24576000

# An ARM board (RK3588): the SoC's thermal zones, each its own chip with no device.
mkdir -p "$here/arm-board/sys/class/hwmon"
n=0
for zone in soc_thermal bigcore0_thermal bigcore1_thermal littlecore_thermal center_thermal \
  gpu_thermal npu_thermal; do
  mkdir -p "$here/arm-board/sys/devices/virtual/thermal/thermal_zone$n/hwmon$n"
  ln -sfn "../../devices/virtual/thermal/thermal_zone$n/hwmon$n" "$here/arm-board/sys/class/hwmon/hwmon$n"
  put "$here/arm-board/sys/devices/virtual/thermal/thermal_zone$n/hwmon$n" name=$zone \
    temp1_input=$((41000 + n * 925))
  n=$((n + 1))
done
proc arm-board 16181148 13008312

# usb MACHINE HWMON PORT HID SERIAL FAN: a USB fan controller with its serial number on the
# root hub's PORT, its HID device numbered HID.
usb() {
  local usb=pci0000:00/0000:00:14.0/usb1/1-$3
  local dev=$usb/1-$3:1.0/0003:1B1C:0C10.$4
  mkdir -p "$here/$1/sys/devices/$usb"
  put "$here/$1/sys/devices/$usb" idVendor=1b1c idProduct=0c10 serial="$5"
  local d
  d=$(chip "$1" "$2" "$dev/hwmon" "$dev")
  subsystem "$1" "$dev" hid
  put "$d" name=corsaircpro fan1_input="$6" temp1_input=29500
}

# Two USB fan controllers of one kind, and the same two after a replug: other ports, found in
# the other order, other HID and hwmonN numbers.
for machine in usb-fans usb-fans-moved; do
  d=$(chip "$machine" hwmon0 pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
  put "$d" name=k10temp temp1_label=Tctl temp1_input=49000
  proc "$machine" 65536000 50000000
done
usb usb-fans hwmon1 3 0005 2A41F9C3 890
usb usb-fans hwmon2 4 0006 7D0E15B8 1210
usb usb-fans-moved hwmon2 6 0009 2A41F9C3 890
usb usb-fans-moved hwmon1 2 0008 7D0E15B8 1210

# gpu MACHINE HWMON BUS SUBSYSTEM_VENDOR SUBSYSTEM_DEVICE EDGE: a Radeon card of one model in
# PCI bus BUS, told apart by its board maker's ids.
gpu() {
  local dev=pci0000:00/0000:00:01.1/0000:$3:00.0
  mkdir -p "$here/$1/sys/devices/$dev"
  put "$here/$1/sys/devices/$dev" vendor=0x1002 device=0x73bf class=0x030000 \
    subsystem_vendor="0x$4" subsystem_device="0x$5"
  local d
  d=$(chip "$1" "$2" "$dev/hwmon" "$dev")
  put "$d" name=amdgpu temp1_label=edge temp1_input="$6" temp2_label=junction \
    temp2_input=$(($6 + 8000)) fan1_input=$(($6 / 40))
}

# Two cards of one model from two board makers, and the same two moved to other slots.
for machine in gpus gpus-moved; do
  d=$(chip "$machine" hwmon0 pci0000:00/0000:00:18.3/hwmon pci0000:00/0000:00:18.3)
  put "$d" name=k10temp temp1_label=Tctl temp1_input=58000
  proc "$machine" 32768000 25165824
done
gpu gpus hwmon1 03 1da2 e445 51000
gpu gpus hwmon2 0b 1458 2313 47000
gpu gpus-moved hwmon2 0b 1da2 e445 51000
gpu gpus-moved hwmon1 04 1458 2313 47000

# The desktop after its board file gave two of its inputs labels.
rm -rf "${here:?}/desktop-labelled"
cp -a "$here/desktop" "$here/desktop-labelled"
config desktop-labelled sensors3.conf 'chip "nct6798-*"
    label in0 "Vcore"
    label fan2 "Rear Fan"'
