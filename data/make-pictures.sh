#!/usr/bin/env bash
# Writes the two start pictures, 176 x 132 like the screen, into this directory.
# back1.jpg lies behind bright green sensor lines, back2.jpg behind a large silver clock: both are
# dark and low in contrast so that the text drawn on them stays readable.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
output=(-strip -quality 90 -type TrueColor)

# Dark blue fading to black, with a faint 4-pixel grid like the cells of an LCD.
grid=()
for x in $(seq 0 4 175); do grid+=(-draw "line $x,0 $x,131"); done
for y in $(seq 0 4 131); do grid+=(-draw "line 0,$y 175,$y"); done
"$convert" -size 176x132 gradient:'#0c2250'-'#02040c' \
  '(' -size 176x132 xc:black -stroke white "${grid[@]}" ')' \
  -compose blend -define compose:args=6 -composite "${output[@]}" back1.jpg

# Deep violet glowing out of a near-black rim.
"$convert" -size 176x132 radial-gradient:'#2e1838'-'#060308' "${output[@]}" back2.jpg
