#!/usr/bin/env bash
# Installs what is missing, builds, and renders every page of the window into
# docs/screenshots/PAGE.png with tools/render_window under the offscreen platform. The pages that
# take files show a few short clips made here with ffmpeg (in a fixed scratch folder, so that a
# second run gives the same pictures); the Presets page shows a preset chosen, and the queue's view
# the three clips added from the Convert page.
#
#     scripts/screenshots.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
configure_and_build

out="$ROOT/docs/screenshots"
scratch=/tmp/reelsmith-screenshots
media="$scratch/Videos"
rm -rf "$scratch"
mkdir -p "$media" "$scratch/appdata" "$scratch/runtime" "$out"
chmod 700 "$scratch/runtime"
trap 'rm -rf "$scratch"' EXIT

# clip NAME SECONDS [FFMPEG OPTIONS...]: a test picture with a tone, 1280x720, H.264 and AAC.
clip() {
    local name="$1" seconds="$2"
    shift 2
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k "$@" "$media/$name"
}
clip Holiday.mp4 4 -metadata title="Summer Holiday" -metadata artist="Sam Rivers" \
    -metadata date=2026 -metadata comment="Filmed on the coast"
clip Concert.mkv 3
clip Interview.mov 2

export APPDATA="$scratch/appdata" QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$scratch/runtime}"
holiday=(--input "$media/Holiday.mp4")
three=(--input "$media/Holiday.mp4" --input "$media/Concert.mkv" --input "$media/Interview.mov")

render() {
    local page="$1"
    shift
    "$BUILD/tools/render_window" "$out/$page.png" "$page" "$@"
    echo "docs/screenshots/$page.png"
}
render presets "${holiday[@]}" --preset "MP4 YouTube Upload"
render convert "${three[@]}"
render trim "${holiday[@]}"
render audio "${holiday[@]}"
render filters "${holiday[@]}" --check "Denoise (hqdn3d)" --check "Sharpen (unsharp)"
render merge "${three[@]}"
render resize "${holiday[@]}"
render screenshots "${holiday[@]}"
render metadata "${holiday[@]}"
render advanced
render about
# The queue's view with the three clips added from the Convert page.
"$BUILD/tools/render_window" "$out/queue.png" convert "${three[@]}" --add-to-queue
echo "docs/screenshots/queue.png"
