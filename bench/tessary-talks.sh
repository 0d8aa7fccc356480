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
#
# and, three of each with other seeds and strengths (N = 1, 2, 3):
#
#   shake-N         a hand-held camera: the whole picture moves by a random
#                   0-3 px (0-2 px for N = 3) each frame, sensor noise 8 to 16,
#                   slight blur for N = 2
#   fade-N          1-second cross-fades between slides at change times moved
#                   by a seeded fraction of a second, the exposure drifting
#                   slowly by up to 3 to 5 %, light noise
#   inset-N         a moving picture of its own size and corner, light
#                   noise: a 320x240 testsrc2 speaker bottom left (N = 1),
#                   a 400x300 testsrc pattern top right under the title bar
#                   (N = 2), a 160x60 clock-like counter bottom right (N = 3)
#   caption-N       a lower-third caption (the bottom 17 % of the picture)
#                   sliding in for 8 seconds every 25 seconds, light noise; at
#                   960x540 for N = 2; its args leave out the band in percent
#   presenter-N     a presenter in front of the slides (11 to 19 % of the
#                   picture with his head), walking in, standing and swaying
#                   with a gesturing arm, walking across, out and back in on a
#                   path of his own; slide changes behind him while he stands;
#                   light noise (N = 1, 3) or none (N = 2)
#   demo-N          a screen recording (no noise) with a 20-second live demo
#                   (a terminal typing and scrolling with pauses, a moving
#                   pointer) followed by slides of 6 to 9 seconds
#   clip-N          an 18-second clip (testsrc2 over the whole picture, a
#                   mandelbrot zoom over 43 % of it, or the game of life over
#                   the whole picture) followed by slides of 6 to 9 seconds;
#                   light noise (N = 1, 2) or none (N = 3)
#   letterbox-N     4:3 slides pillarboxed into 16:9 with black bars, a
#                   filmed look (blur, noise 10 to 16), change times moved to a
#                   seeded point within their second
#   zoom-N          a camera zooming slowly in and out (by 8.5 to 15.5 %, once
#                   or twice), light noise
#
# The demo and clip talks also get NAME.videos: "START END" of the moving
# picture, which should come out as one video line within 2 seconds of it
# (its start and end are also in NAME.changes).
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

# Like deck, for slides that cross-fade: each slide is a picture of its own
# and ffmpeg's xfade blends each into the next over the second after each
# change time (the known change is the start of the fade).
fade_deck() {
    local name=$1; shift
    local times=(0 "$@" "$duration")
    : > "$name.changes"
    local count=$((${#times[@]} - 1))
    {
        for ((i = 0; i < count; i++)); do
            local length
            length=$(awk "BEGIN { print ${times[$((i + 1))]} - ${times[$i]} + ($i > 0 ? 1 : 0) + ($i < $count - 1 ? 1 : 0) }")
            printf "color=c=white:s=1280x720:r=25:d=%s,format=yuv420p,drawbox=x=0:y=0:w=1280:h=110:color=0x1f3b73:t=fill" "$length"
            slide_filters $((i + 1)) 0 "$length"
            printf "[p%d];" "$i"
        done
        local last=p0
        for ((i = 1; i < count; i++)); do
            printf "[%s][p%d]xfade=transition=fade:duration=1:offset=%s[x%d];" "$last" "$i" "${times[$i]}" "$i"
            last=x$i
        done
        printf "[%s]null" "$last"
    } > "$name.slides"
    for ((i = 1; i < count; i++)); do echo "${times[$i]}" >> "$name.changes"; done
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
# A whole-pixel offset of 0 to $2 for frame n, the same for every run with
# the same seed $1 (a hash of the frame number: ffmpeg's own random() cannot
# be seeded per talk).
offset() {
    printf "floor(%d.999*mod(abs(sin((n+1)*12.9898+%d*78.233))*43758.5453,1))" "$2" "$1"
}
shake() { # seed max-offset noise blur
    local blur=""
    [ "$4" != 0 ] && blur=",gblur=sigma=$4"
    printf ",crop=1276:716:x='%s':y='%s'%s,noise=alls=%d:allf=t" \
        "$(offset "$1" "$2")" "$(offset $(($1 + 17)) "$2")" "$blur" "$3"
}
# The change times moved by a fraction of a second of its own for the seed.
moved_changes() {
    awk -v seed="$1" 'BEGIN { srand(seed) } { printf "%.2f\n", $1 - 0.5 + rand() * 0.9 }' \
        <(printf '%s\n' "${changes[@]}")
}
# The change times moved to a seeded point anywhere within their second.
moving_changes_seeded() {
    awk -v seed="$1" 'BEGIN { srand(seed + 40) } { printf "%.2f\n", int($1) + rand() * 0.98 }' \
        <(printf '%s\n' "${changes[@]}")
}
caption() { # width height
    local w=$1 h=$2
    printf "[s];color=c=0x202a40:s=1280x122:r=25:d=%s,drawtext=fontfile=%s:text='Speaker name, affiliation':fontsize=40:fontcolor=white:x=40:y=38[c];[s][c]overlay=x='if(lt(mod(t,25),0.5),1280*(1-2*mod(t,25)),0)':y=598:enable='between(mod(t,25),0,8)':eval=frame,scale=%d:%d,%s" \
        "$duration" "$font" "$w" "$h" "$noise_light"
}
for seed in 1 2 3; do
    case $seed in
        1) deck "shake-$seed" plain 0 "${changes[@]}"; make_talk "shake-$seed" "$(shake 1 3 8 0)" 23 "" ;;
        2) deck "shake-$seed" plain 0 "${changes[@]}"; make_talk "shake-$seed" "$(shake 2 3 16 0.8)" 23 "" ;;
        3) deck "shake-$seed" plain 0 "${changes[@]}"; make_talk "shake-$seed" "$(shake 3 2 12 0)" 23 "" ;;
    esac
    mapfile -t fade_times < <(moved_changes "$seed")
    fade_deck "fade-$seed" "${fade_times[@]}"
    drift=$(awk "BEGIN { print 0.02 + 0.01 * $seed }")
    make_talk "fade-$seed" ",eq=brightness='$drift*sin(2*PI*t/(20+7*$seed))':eval=frame,$noise_light" 23 ""
    deck "caption-$seed" plain 0 "${changes[@]}"
    if [ "$seed" = 2 ]; then size="960 540"; else size="1280 720"; fi
    make_talk "caption-$seed" "$(caption $size)" 23 "--ignore 0,83%,100%,17%"
done
# Insets found by themselves: no option.
deck inset-1 plain 0 "${changes[@]}"
make_talk inset-1 "[s];testsrc2=s=320x240:r=25:d=$duration[i];[s][i]overlay=40:460,$noise_light" 23 ""
deck inset-2 plain 0 "${changes[@]}"
make_talk inset-2 "[s];testsrc=s=400x300:r=25:d=$duration[i];[s][i]overlay=860:130,$noise_light" 23 ""
deck inset-3 plain 0 "${changes[@]}"
make_talk inset-3 "[s];color=c=black:s=160x60:r=25:d=$duration,drawtext=fontfile=$bold:text='%{eif\\:t*100\\:d}':fontsize=40:fontcolor=white:x=10:y=10[i];[s][i]overlay=1100:640,$noise_light" 23 ""

# A piecewise linear function of t through the points "T:V" given (held
# before the first and after the last), as an ffmpeg expression.
path_expr() {
    local points=("$@") expr last
    last=${points[-1]#*:}
    expr=$last
    for ((k = ${#points[@]} - 1; k > 0; k--)); do
        local t0=${points[$((k - 1))]%%:*} v0=${points[$((k - 1))]#*:} t1=${points[$k]%%:*} v1=${points[$k]#*:}
        expr="if(lt(t,$t1),$v0+($v1-$v0)*(t-$t0)/($t1-$t0),$expr)"
    done
    printf "if(lt(t,%s),%s,%s)" "${points[0]%%:*}" "${points[0]#*:}" "$expr"
}
# A presenter: body WxH, head, an arm that gestures, on the path given
# (points "T:X" for the left edge of the body), swaying by 7 px.
presenter() { # body-width body-height noise points...
    local bw=$1 bh=$2 noise=$3; shift 3
    local x hw=$((bw * 2 / 5)) hh=$((bh / 5))
    x="$(path_expr "$@")+7*sin(2*PI*t/1.7)"
    printf "[s];color=c=0x2b2f38:s=%dx%d:r=25:d=%s[body];color=c=0xc49a7c:s=%dx%d:r=25:d=%s[head];" \
        "$bw" "$bh" "$duration" "$hw" "$hh" "$duration"
    printf "color=c=0x2b2f38:s=44x%d:r=25:d=%s[arm];" $((bh / 3)) "$duration"
    printf "[s][body]overlay=x='%s':y=%d:eval=frame[a];" "$x" $((720 - bh))
    printf "[a][head]overlay=x='%s+%d':y=%d:eval=frame[b];" "$x" $(((bw - hw) / 2)) $((720 - bh - hh + 8))
    printf "[b][arm]overlay=x='%s+%d':y='%d+%d*sin(2*PI*t/2.9)':eval=frame" "$x" $((bw - 6)) $((720 - bh + 40)) \
        $((bh / 8))
    [ "$noise" = 0 ] || printf ",noise=alls=%d:allf=t" "$noise"
}
deck presenter-1 plain 0 "${changes[@]}"
make_talk presenter-1 "$(presenter 200 480 6 0:-260 4:150 16:150 23:820 41:820 46:430 63:430 71:1400 78:1400 84:900)" 23 ""
deck presenter-2 plain 0 "${changes[@]}"
make_talk presenter-2 "$(presenter 230 540 0 0:1300 6:700 20:700 24:380 44:380 52:1050 66:1050 72:-300 80:-300 86:250)" 23 ""
deck presenter-3 plain 0 "${changes[@]}"
make_talk presenter-3 "$(presenter 250 580 8 0:560 12:560 17:60 35:60 45:900 60:900 64:600 90:600)" 23 ""

# A live demo or a clip from $2 to $3 over the slides, and slides after it.
moving_deck() { # name start end
    deck "$1" plain 0 8.5 19.5 "$2" "$3" 57.5 66.5 72.5 81.5
    printf '%s %s\n' "$2" "$3" > "$1.videos"
}
# A terminal in which commands are typed and their output scrolls up, one
# line every 0.6 s but for two pauses of 1.5 s, and a pointer moving.
demo() { # start end pause1 pause2
    local lines=$dir/demo-lines.txt
    for k in $(seq 1 60); do
        printf '$ make test-%02d && ./run --case %d --verbose | tee log-%d.txt\n' "$k" "$((k * 7 % 31))" "$k"
    done > "$lines"
    local tt="(t-$1-clip(t-$1-$3,0,1.5)-clip(t-$1-$4,0,1.5))"
    printf "[s];color=c=0x1e1e1e:s=1280x720:r=25:d=%s,drawtext=fontfile=%s:textfile=%s:fontsize=24:fontcolor=0xd0d0d0:x=30:y='660-32*floor(%s/0.6)':line_spacing=8[t];" \
        "$duration" "$font" "$lines" "$tt"
    printf "color=c=white:s=14x20:r=25:d=%s[p];[t][p]overlay=x='640+400*sin((t-%s)*0.9)':y='360+250*sin((t-%s)*1.7)':eval=frame[d];" \
        "$duration" "$1" "$1"
    printf "[s][d]overlay=enable='between(t,%s,%s)'" "$1" "$2"
}
moving_deck demo-1 30.5 50.5
make_talk demo-1 "$(demo 30.5 50.5 5 13)" 20 ""
moving_deck demo-2 29.5 49.5
make_talk demo-2 "$(demo 29.5 49.5 8 15)" 20 ""
moving_deck demo-3 31.5 51.5
make_talk demo-3 "$(demo 31.5 51.5 3 11)" 20 ""
# A clip from $1 to $2: a lavfi source of the given size at the given place.
clip() { # start end source x y noise
    printf "[s];%s:r=25,trim=duration=%s,setpts=PTS+%s/TB[c];[s][c]overlay=x=%s:y=%s:eof_action=pass:enable='between(t,%s,%s)'" \
        "$3" "$(awk "BEGIN { print $2 - $1 }")" "$1" "$4" "$5" "$1" "$2"
    [ "$6" = 0 ] || printf ",noise=alls=%d:allf=t" "$6"
}
moving_deck clip-1 40.5 50.5
make_talk clip-1 "$(clip 40.5 50.5 testsrc2=s=1280x720 0 0 6)" 23 ""
moving_deck clip-2 38.5 50.5
make_talk clip-2 "$(clip 38.5 50.5 mandelbrot=s=880x460 200 200 6)" 23 ""
moving_deck clip-3 36.5 50.5
make_talk clip-3 "$(clip 36.5 50.5 'life=s=1280x720:mold=10:ratio=0.1:death_color=#C83232:life_color=#00ff00' 0 0 0)" 23 ""
for seed in 1 2 3; do
    mapfile -t moved < <(moving_changes_seeded "$seed")
    deck "letterbox-$seed" plain 0 "${moved[@]}"
    noise=$(( (seed * 6 + 2) % 9 + 8 )) # 16, 13, 10
    make_talk "letterbox-$seed" ",scale=960:720,pad=1280:720:160:0:black,gblur=sigma=0.7,noise=alls=$noise:allf=t" 23 ""
    deck "zoom-$seed" plain 0 "${changes[@]}"
    zoom=$(awk "BEGIN { print 0.05 + 0.035 * $seed }") # 8.5, 12, 15.5 %
    cycles=$(( seed == 2 ? 2 : 1 )) # in and out once, or twice
    make_talk "zoom-$seed" ",zoompan=z='1+$zoom*sin(PI*on*$cycles/(25*$duration))':d=1:x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':s=1280x720:fps=25,$noise_light" 23 ""
done

# Seeds 4 and 5 of every kind, drawn after the rules were made on seeds 1 to
# 3 and never tuned on: tessary-quality.sh reports them apart.
#
#   shake-4, -5      0-3 px with noise 10 and blur 0.6; 0-2 px with noise 14
#   fade-4, -5       as fade-N, with their own change times and drift
#   caption-4        a band over the bottom 14 % sliding in from the left
#                    over 0.6 s, from 4 s on for 9 s every 22 s
#   caption-5        at 960x540, a band over the bottom 21 % sliding in from
#                    the right, from 12 s on for 10 s every 30 s
#   inset-4          a 360x200 testsrc2 picture top right, over the text
#   inset-5          a tall 240x400 testsrc2 picture at the right edge
#   presenter-4, -5  other figures and paths; light noise for 4, none for 5
#   demo-4, -5       the live demo at other times, with other pauses
#   clip-4           a 960x540 testsrc picture in the middle, light noise
#   clip-5           a mandelbrot zoom over the whole picture, no noise
#   letterbox-4, -5  as letterbox-N, with their own change times and noise
#   zoom-4           10 % in and out twice, towards the upper left third
#   zoom-5           14 % in and out once, towards the text
caption_at() { # width height band-height start period shown from
    local w=$1 h=$2 band=$3 start=$4 period=$5 shown=$6 from=$7 m x
    m="mod(t-$start,$period)"
    if [ "$from" = left ]; then x="if(lt($m,0.6),-1280*(1-$m/0.6),0)"; else x="if(lt($m,0.5),1280*(1-2*$m),0)"; fi
    printf "[s];color=c=0x202a40:s=1280x%d:r=25:d=%s,drawtext=fontfile=%s:text='Speaker name, affiliation':fontsize=40:fontcolor=white:x=40:y=%d[c];[s][c]overlay=x='%s':y=%d:enable='gte(t,%s)*between(%s,0,%s)':eval=frame,scale=%d:%d,%s" \
        "$band" "$duration" "$font" $(((band - 40) / 2)) "$x" $((720 - band)) "$start" "$m" "$shown" "$w" "$h" \
        "$noise_light"
}
for seed in 4 5; do
    case $seed in
        4) deck "shake-$seed" plain 0 "${changes[@]}"; make_talk "shake-$seed" "$(shake 4 3 10 0.6)" 23 "" ;;
        5) deck "shake-$seed" plain 0 "${changes[@]}"; make_talk "shake-$seed" "$(shake 5 2 14 0)" 23 "" ;;
    esac
    mapfile -t fade_times < <(moved_changes "$seed")
    fade_deck "fade-$seed" "${fade_times[@]}"
    drift=$(awk "BEGIN { print 0.02 + 0.01 * $seed }")
    make_talk "fade-$seed" ",eq=brightness='$drift*sin(2*PI*t/(20+7*$seed))':eval=frame,$noise_light" 23 ""
    deck "caption-$seed" plain 0 "${changes[@]}"
    case $seed in
        4) make_talk "caption-$seed" "$(caption_at 1280 720 100 4 22 9 left)" 23 "--ignore 0,86%,100%,14%" ;;
        5) make_talk "caption-$seed" "$(caption_at 960 540 150 12 30 10 right)" 23 "--ignore 0,79%,100%,21%" ;;
    esac
    mapfile -t moved < <(moving_changes_seeded "$seed")
    deck "letterbox-$seed" plain 0 "${moved[@]}"
    noise=$(( (seed * 6 + 2) % 9 + 8 )) # 16, 13
    make_talk "letterbox-$seed" ",scale=960:720,pad=1280:720:160:0:black,gblur=sigma=0.7,noise=alls=$noise:allf=t" 23 ""
done
deck inset-4 plain 0 "${changes[@]}"
make_talk inset-4 "[s];testsrc2=s=360x200:r=25:d=$duration[i];[s][i]overlay=880:130,$noise_light" 23 ""
deck inset-5 plain 0 "${changes[@]}"
make_talk inset-5 "[s];testsrc2=s=240x400:r=25:d=$duration[i];[s][i]overlay=1040:300,$noise_light" 23 ""
deck presenter-4 plain 0 "${changes[@]}"
make_talk presenter-4 "$(presenter 210 500 6 0:1400 5:900 18:900 23:250 40:250 44:700 61:700 66:-300 74:-300 80:560)" 23 ""
deck presenter-5 plain 0 "${changes[@]}"
make_talk presenter-5 "$(presenter 180 430 0 0:-250 3:480 29:480 35:1050 58:1050 61:820 90:820)" 23 ""
moving_deck demo-4 27.5 47.5
make_talk demo-4 "$(demo 27.5 47.5 6 14)" 20 ""
moving_deck demo-5 33.5 53.5
make_talk demo-5 "$(demo 33.5 53.5 4 12)" 20 ""
moving_deck clip-4 39.5 51.5
make_talk clip-4 "$(clip 39.5 51.5 testsrc=s=960x540 160 90 6)" 23 ""
moving_deck clip-5 37.5 50.5
make_talk clip-5 "$(clip 37.5 50.5 mandelbrot=s=1280x720 0 0 0)" 23 ""
deck zoom-4 plain 0 "${changes[@]}"
make_talk zoom-4 ",zoompan=z='1+0.10*sin(PI*on*2/(25*$duration))':d=1:x='(iw-iw/zoom)/3':y='(ih-ih/zoom)/3':s=1280x720:fps=25,$noise_light" 23 ""
deck zoom-5 plain 0 "${changes[@]}"
make_talk zoom-5 ",zoompan=z='1+0.14*sin(PI*on/(25*$duration))':d=1:x='(iw-iw/zoom)*0.3':y='(ih-ih/zoom)*0.4':s=1280x720:fps=25,$noise_light" 23 ""
echo "Talks ready in $dir"
