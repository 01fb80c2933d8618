#!/usr/bin/env bash
# Writes the JPEG fixtures of tst_jpeg_decoder into this directory. Flat colour blocks aligned
# to 16-pixel MCUs keep the expected colours clear despite JPEG's loss.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
# 4:2:0 chroma subsampling, as cameras write, so decoding exercises the upsampling.
common=(-strip -quality 95 -sampling-factor 2x2,1x1,1x1)

quadrants=(
  -size 32x32 xc:'#c03020' xc:'#20a040' +append
  '(' -size 32x32 xc:'#2040c0' xc:'#e0d040' +append ')' -append
)
"$convert" "${quadrants[@]}" "${common[@]}" -interlace none colour.jpg
"$convert" "${quadrants[@]}" "${common[@]}" -interlace JPEG progressive.jpg

"$convert" -size 32x32 xc:'#202020' xc:'#c0c0c0' +append -strip -quality 95 \
  -colorspace Gray -type Grayscale grey.jpg

# Larger than the 176 x 132 screen; the light lower right quarter lies outside it.
"$convert" -size 400x300 xc:'#102040' -fill '#f0f0f0' -draw 'rectangle 200,150 399,299' \
  "${common[@]}" large.jpg

# Flat rows over noisy ones: the noise holds most of the data, so cutting the file in half keeps
# the flat top whole and ends the data in the middle of the picture.
"$convert" -size 128x48 xc:'#3060a0' '(' -size 128x80 xc:'#808080' +noise Random ')' \
  -append "${common[@]}" truncation-source.jpg
size=$(stat -c %s truncation-source.jpg)
head -c $((size / 2)) truncation-source.jpg > truncated.jpg
rm truncation-source.jpg
