#!/usr/bin/env bash
# Writes clip.webm, the media tests' clip (ffmpeg, used only here): 64x32 VP8, 10 frames at 10 fps.
# Frame n: red 20+20n on the left half, blue 230-20n on the right half, green 220 on the top half
# and 30 on the bottom half.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=black:s=64x32:r=10:d=1" \
    -vf "format=gbrp,geq=r='if(lt(X,W/2),20+N*20,0)':g='if(lt(Y,H/2),220,30)':b='if(lt(X,W/2),0,230-N*20)',format=yuv420p" \
    -c:v libvpx -b:v 0 -crf 4 -qmin 0 -qmax 10 -an clip.webm
