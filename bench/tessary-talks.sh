#!/usr/bin/env bash
# Makes the realistic talks for the tessary quality benchmark, once, into a
# folder (default bench/work/tessary-quality/):
#
#   bench/tessary-talks.sh [DIR]
#
# Each talk is 90 seconds of 1280x720 at 25 frames per second, H.264, slides
# of text on a white page with a title bar. Next to each NAME.mp4 go
# NAME.changes (the known change times in seconds, one a line) and NAME.args
# (extra tessary options the talk needs, such as --ignore for an inset).
#
#   clean           screen recording, slides change
#   camera-mild     filmed: slight crop and blur, +-1.2 % brightness drifting
#                   slowly, light sensor noise
#   camera-strong   filmed: more blur, +-2.5 % brightness flickering fast,
#                   strong sensor noise
#   inset-small     a 240x180 moving speaker picture in a corner, light noise
#   inset-large     a 480x360 moving speaker picture in a corner, light noise
#   reveals-pointer one bullet line at a time, a red pointer always moving,
#                   light noise
#   compressed      heavy compression (crf 42) over light noise
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/bench/work/tessary-quality}
mkdir -p "$dir"
cd "$dir"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for f in "$font" "$bold"; do
    [ -r "$f" ] || { echo "missing font $f (Debian package fonts-dejavu-core)" >&2; exit 1; }
done
duration=90

# One slide: a title and four bullet lines shown from $2 to $3; with
# $4 = reveal, line k appears $5 * k seconds after the slide.
slide_filters() {
    local n=$1 from=$2 to=$3 mode=${4:-} step=${5:-0}
    printf ",drawtext=fontfile=%s:text='Part %d of the talk':fontsize=44:fontcolor=white:x=60:y=28:enable='between(t,%s,%s)'" \
        "$bold" "$n" "$from" "$to"
    local words=("Measured results across all sites" "Why the old method fails here" \
        "What changes for the users" "Open questions and next steps" "Costs compared with last year" \
        "Three cases from the field" "The numbers behind the chart")
    for k in 1 2 3 4; do
        local start=$from
        [ "$mode" = reveal ] && [ "$k" -gt 1 ] && start=$(awk "BEGIN { print $from + $step * ($k - 1) }")
        printf ",drawtext=fontfile=%s:text='- %s (%d.%d)':fontsize=32:fontcolor=black:x=90:y=%d:enable='between(t,%s,%s)'" \
            "$font" "${words[$(( (n + k) % 7 ))]}" "$n" "$k" $((130 + 70 * k)) "$start" "$to"
    done
}

# Writes NAME.filter (the slides) and NAME.changes for change times $2...
deck() {
    local name=$1 mode=$2 step=$3; shift 3
    local times=(0 "$@" "$duration")
    : > "$name.changes"
    {
        printf "color=c=white:s=1280x720:r=25:d=%s,format=yuv420p,drawbox=x=0:y=0:w=1280:h=110:color=0x1f3b73:t=fill" "$duration"
        for ((i = 0; i < ${#times[@]} - 1; i++)); do
            slide_filters $((i + 1)) "${times[$i]}" "${times[$((i + 1))]}" "$mode" "$step"
        done
    } > "$name.slides"
    for ((i = 1; i < ${#times[@]} - 1; i++)); do
        echo "${times[$i]}" >> "$name.changes"
        if [ "$mode" = reveal ]; then
            for k in 1 2 3; do awk "BEGIN { print ${times[$((i))]} + $step * $k }" >> "$name.changes"; done
        fi
    done
    if [ "$mode" = reveal ]; then
        # the first slide's own reveals
        for k in 1 2 3; do awk "BEGIN { print $step * $k }" >> "$name.changes"; done
        sort -g -o "$name.changes" "$name.changes"
    fi
}

changes=(7.5 15.5 22.5 31.5 38.5 47.5 55.5 62.5 71.5 79.5 84.5)
noise_light="noise=alls=6:allf=t"
camera_mild="crop=1264:711:8:5,scale=1280:720,gblur=sigma=0.8,eq=brightness='0.012*sin(2*PI*t/9)':eval=frame,noise=alls=8:allf=t"
camera_strong="crop=1252:704:14:8,scale=1280:720,gblur=sigma=1.4,eq=brightness='0.025*sin(2*PI*t/2.3)':eval=frame,noise=alls=20:allf=t"

make_talk() {
    local name=$1 post=$2 crf=$3 args=$4 extra_input=${5:-}
    [ -s "$name.mp4" ] && return 0
    echo "Generating $name..."
    local graph
    graph="$(cat "$name.slides")$post"
    printf '%s\n' "$graph" > "$name.filter"
    ffmpeg -nostdin -v error -y -f lavfi -i "$graph" -c:v libx264 -preset veryfast -crf "$crf" \
        -pix_fmt yuv420p -g 250 "$name.tmp.mp4"
    mv "$name.tmp.mp4" "$name.mp4"
    printf '%s\n' "$args" > "$name.args"
}

deck clean plain 0 "${changes[@]}"
make_talk clean "" 20 ""
deck camera-mild plain 0 "${changes[@]}"
make_talk camera-mild ",$camera_mild" 23 ""
deck camera-strong plain 0 "${changes[@]}"
make_talk camera-strong ",$camera_strong" 23 ""
deck inset-small plain 0 "${changes[@]}"
make_talk inset-small "[s];testsrc2=s=240x180:r=25:d=$duration[i];[s][i]overlay=1020:520,$noise_light" 23 \
    "--ignore 1020,520,240,180"
deck inset-large plain 0 "${changes[@]}"
make_talk inset-large "[s];testsrc2=s=480x360:r=25:d=$duration[i];[s][i]overlay=780:340,$noise_light" 23 \
    "--ignore 780,340,480,360"
deck reveals-pointer reveal 4 16.5 33.5 50.5 67.5
make_talk reveals-pointer "[s];color=c=red:s=12x12:r=25:d=$duration[p];[s][p]overlay=x='700+350*sin(t*0.7)':y='420+150*sin(t*1.3)':eval=frame,$noise_light" 23 ""
deck compressed plain 0 "${changes[@]}"
make_talk compressed ",$noise_light" 42 ""
echo "Talks ready in $dir"
