#!/usr/bin/env bash
# Makes the video clips of the default scene (scene/assets/videos), the streamed marker video
# of the content server (content/ftp/.../Marker09.mp4) and the 720p clip of the decoding
# benchmark (bench/data). The clips are committed; only someone who wants to make them again
# needs Debian's ffmpeg (apt-get install ffmpeg):  tools/make_videos.sh
#
# Each clip says which video it is: a big label and a running seconds counter on its own
# colour, with a white band along the top edge and a black stripe down the left one (so a
# picture upside down or mirrored is easy to see).
# H.264 with a quiet AAC tone, the index at the front (+faststart) so that a stream can start
# before the whole file has arrived.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v ffmpeg >/dev/null || { echo "make_videos.sh: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
filters=$(ffmpeg -hide_banner -filters 2>/dev/null)
if grep -q ' drawtext ' <<<"$filters" && [ -f "$FONT" ]; then
    HAVE_TEXT=1
else
    # Without drawtext or the font (fonts-dejavu-core) a clip is told by its colour and by
    # its number as a row of squares.
    HAVE_TEXT=0
    echo "make_videos.sh: no drawtext or no $FONT: clips get colours and squares instead of labels" >&2
fi

# clip OUT WIDTH HEIGHT SECONDS COLOUR LABEL NUMBER TONE_HZ VIDEO_BITRATE
clip() {
    local out=$1 w=$2 h=$3 secs=$4 colour=$5 label=$6 number=$7 tone=$8 rate=$9
    local band=$((h / 10)) size=$((w / 8)) vf
    vf="drawbox=x=0:y=0:w=iw:h=${band}:color=white:t=fill,drawbox=x=0:y=${band}:w=$((w / 20)):h=ih-${band}:color=black:t=fill"
    if [ "$HAVE_TEXT" = 1 ]; then
        vf+=",drawtext=fontfile=${FONT}:text='${label}':fontsize=${size}:fontcolor=white:x=(w-tw)/2:y=(h-th)/2-${size}"
        vf+=",drawtext=fontfile=${FONT}:text='%{eif\\:t\\:d}.%{eif\\:mod(t*10\\,10)\\:d} s':fontsize=$((size * 2 / 3)):fontcolor=white:x=(w-tw)/2:y=(h-th)/2+${size}"
    else
        local i
        for ((i = 0; i < number; i++)); do
            vf+=",drawbox=x=$((w / 12 + i * w / 10)):y=$((h / 2)):w=$((w / 14)):h=$((w / 14)):color=white:t=fill"
        done
    fi
    mkdir -p "$(dirname "$out")"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "color=c=${colour}:s=${w}x${h}:r=30:d=${secs}" \
        -f lavfi -i "sine=frequency=${tone}:sample_rate=48000:duration=${secs}" \
        -vf "$vf" -af "volume=0.05" \
        -c:v libx264 -preset slow -profile:v main -pix_fmt yuv420p -b:v "$rate" -maxrate "$rate" -bufsize "$rate" \
        -g 30 -x264-params threads=1 \
        -c:a aac -b:a 32k -ac 1 \
        -map_metadata -1 -fflags +bitexact -movflags +faststart -shortest "$out"
    printf '%-60s %7d bytes\n' "$out" "$(stat -c %s "$out")"
}

V=scene/assets/videos
clip "$V/stream.mp4" 360 640 4 0x2E4A9E "STREAM" 1 440 120k
clip "$V/ticket.mp4" 360 640 4 0x9E2E6A "TICKET" 2 494 120k
colours=(0xC0392B 0xD35400 0xB7950B 0x1E8449 0x117A65 0x1F618D 0x6C3483 0x5D6D7E)
for i in 1 2 3 4 5 6 7 8; do
    clip "$V/marker0$i.mp4" 360 640 4 "${colours[$((i - 1))]}" "MARKER 0$i" "$i" $((300 + 40 * i)) 120k
done
clip content/ftp/1tamblinwork/3212/Harbell/Marker09.mp4 360 640 4 0x0E6655 "MARKER 09" 9 660 120k

# The decoding benchmark: 10 s of 720p with a moving test pattern, so that the decoder has
# real work in every frame.
mkdir -p bench/data
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=s=1280x720:r=30:d=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
    -af "volume=0.05" \
    -c:v libx264 -preset slow -profile:v high -pix_fmt yuv420p -b:v 1000k -maxrate 1100k -bufsize 2000k -g 60 -x264-params threads=1 \
    -c:a aac -b:a 32k -ac 1 \
    -map_metadata -1 -fflags +bitexact -movflags +faststart -shortest bench/data/bench720.mp4
printf '%-60s %7d bytes\n' bench/data/bench720.mp4 "$(stat -c %s bench/data/bench720.mp4)"
