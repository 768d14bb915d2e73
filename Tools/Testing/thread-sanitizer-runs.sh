#!/usr/bin/env bash
# The thread-sanitizer flavour's runs: every CTest entry of the tree that runs one of its programs,
# with the entry's arguments, environment and fixtures (Tools/Testing/thread-sanitizer-tests.py),
# then the sample player under a private X server in each device mode (called straight from the
# main thread, through the render thread, and through the recording client without a render
# thread), with each sample switch and each writer scene that starts threads of its own or hands
# work to the engine's (the render thread, job workers, GI workers, the sound kit's mixer, web,
# network, cluster, services and screenshot threads, and the loading thread's collision cooking),
# and in batch mode, headless and on the device. Every report goes into a log of its own below OUT;
# the summary at the end names each run that reported, then every case a program skipped, with its
# reason. The status is 1 when any run reported, when a run failed, or when a case skipped for a
# reason that neither the flavour nor the machine explains (Tools/Testing/tsan-skips.txt).
#   Tools/Testing/thread-sanitizer-runs.sh TREE OUT JOBS SLOTS PLAYERS [--left-out PROGRAM...]
#                                          [--filter ENTRY=PATTERN...]
# The programs run JOBS at a time within SLOTS of memory (each weighs its entry's RESOURCE_GROUPS,
# slots of 64 MiB), and at most PLAYERS players of the sample's runs play at once (two at least: a
# server plays beside its client, a cluster's master beside its slave); build.sh's plan gives all
# three from the memory. The options after PLAYERS go to thread-sanitizer-tests.py's run: the
# programs whose entries stay out, and the cases an entry runs.
# The sanitizer's options (suppressions included) come from the caller's TSAN_OPTIONS.
set -uo pipefail

tree=$(realpath "$1") out=$(realpath -m "$2") jobs=$3 slots=$4 players=$5
shift 5
[ "$players" -ge 2 ] || players=2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=Tools/Testing/wait-until.sh
. "$root/Tools/Testing/wait-until.sh"
player=$tree/Runtime/Player/ZanthPlayer
writer=$tree/Tools/SampleDataFolder/sample-data-folder
rm -rf "$out"
mkdir -p "$out/logs" "$out/games" "$out/reports"
base_options=${TSAN_OPTIONS:-}

# One run: NAME, then the command. Its output goes to logs/NAME, its reports to reports/NAME.*.
run() {
  local name=$1; shift
  TSAN_OPTIONS="$base_options:log_path=$out/reports/$name" "$@" >"$out/logs/$name" 2>&1
  echo $? >"$out/logs/$name.status"
}

# --- The test programs, as their CTest entries run them, JOBS at a time, drawing as those entries
# do: llvmpipe rasterises on each program's own drawing thread, so that the driver's hand-overs to
# its raster threads, which the sanitizer cannot see, stay out of the programs' reports (the
# players below keep those threads). The players of the suite's games that an entry plays run
# under the same options and report into the entry's reports.
LP_NUM_THREADS=${LP_NUM_THREADS:-0} python3 "$root/Tools/Testing/thread-sanitizer-tests.py" run "$tree" "$out" "$jobs" \
  --memory-slots "$slots" "$@"

# --- The sample player, on a private X server. The runs come and go, and one may start just as the
# last before it leaves: a server that reset then would drop its connection.
# The server writes its display's number once it accepts clients; the read waits for that line.
exec {display_pipe}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"$out/logs/xvfb")
xvfb=$!
read -r display <&"$display_pipe"
export DISPLAY=:$display
# What the suppressions still report and what they hide, on this server (its GL case draws).
suppressions_check=$tree/Tools/Testing/ThreadSanitizerSuppressions/ThreadSanitizerSuppressionsTests
run ThreadSanitizerSuppressionsTests timeout 600 "$suppressions_check" --gtest_brief=1
# A game folder written with the switches, beside the built sample's scripts and runtime.
make_game() { # name, writer switches...
  local name=$1; shift
  "$writer" "$out/games/$name/Game_Data" "$@" >"$out/logs/write-$name" 2>&1 || return 1
  for scripts in Managed Mono; do
    ln -s "$(cd "$tree/Runtime/Player/ZanthPlayer_Data" && pwd)/$scripts" "$out/games/$name/Game_Data/$scripts"
  done
}
make_game fountain --fountain
make_game falling-box --falling-box
make_game cluster --cluster-rendering
# Real-time GI: its worker threads solve while the renderer reads probes and uploads lightmaps.
make_game realtime-gi --realtime-gi-scene
# Render jobs write command streams of their own on the job workers.
make_game graphics-jobs --graphics-jobs
# Culling, shadow casters and deferred lighting split across the job workers.
make_game cube-grid --cube-grid 2000
make_game shadows --shadow-scene --two-cascades
make_game deferred --deferred-shading
# Particle jobs querying the physics world; many bodies stepping; the animator's jobs with a body
# taking the root motion; a humanoid's muscle jobs.
make_game sparks --sparks-world
make_game falling-boxes --falling-boxes 200
make_game root-motion --root-motion
make_game humanoid --humanoid
# Enough particles and rigs that their updates split into many jobs.
make_game particles --particles 5000
make_game animated-rigs --animated-rigs 64
# Meshes whose stored usage flags ask for their collision meshes: the loading thread cooks them into
# the physics kit while it reads the scene, and bodies come to rest on them.
make_game mesh-colliders --mesh-colliders
services_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
make_game services --connected-services "http://127.0.0.1:$services_port"

# A local server that answers every request, for the web fetches and the online services: a 3 x 2
# PNG at /picture.png, text elsewhere.
python3 - "$services_port" >"$out/logs/http-server" 2>&1 <<'EOF' &
import http.server, struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes([10, 20, 30, 255]) * 3 for _ in range(2))
picture = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
class Answer(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        body = picture if self.path == "/picture.png" else b"hello from the local server"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_GET = do_POST = do_PUT = answer
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Answer).serve_forever()
EOF
http_server=$!

# A private PulseAudio server with a null sink, for the sound kit's PulseAudio output.
pulse_home=$out/pulse
mkdir -p "$pulse_home"
HOME=$pulse_home XDG_RUNTIME_DIR=$pulse_home pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --system=no -n --load="module-null-sink sink_name=silent" \
  --load="module-native-protocol-unix socket=$pulse_home/native auth-anonymous=1" >"$out/logs/pulseaudio" 2>&1 &
pulse_server=$!
wait_until test -S "$pulse_home/native"

# The players at once: a player takes a token of the pool before it starts and gives it back when
# it ends, so that a group of runs larger than the memory holds plays a few at a time.
# shellcheck source=Tools/Testing/token-pool.sh
. "$root/Tools/Testing/token-pool.sh"
token_pool "$players"

# The sample in a window of its own; GAME is "" for the built sample.
play() { # name, game, switches...
  local name=$1 game=$2; shift 2
  local program=$player
  [ -n "$game" ] && program=$out/games/$game/Game
  take_token
  run "$name" timeout 900 env XDG_CONFIG_HOME="$out/config-$name" bash -c 'exec -a "$0" "$@"' "$program" "$player" \
    -logfile - -screen-width 1024 -screen-height 768 -screen-fullscreen 0 "$@"
  give_token
}

# Clicks the sample's "Quit" button until the player ends (the button lies at 804, 80, 160 by 40 from
# the window's top left; without a window manager the window sits at the screen's).
click_quit_until_gone() { # log file, the background job that plays
  local log=$1 pid=$2
  wait_until grep -q "Sample game: waited half a second" "$log" 2>/dev/null
  wait_until --every 0.5 click_quit_or_gone "$pid" || kill $(pgrep -P "$pid") 2>/dev/null
}
# Answers 0 once the player is gone, else clicks the button once and answers 1.
click_quit_or_gone() { # the background job that plays
  kill -0 "$1" 2>/dev/null || return 0
  python3 - <<'EOF'
import ctypes, ctypes.util
x = ctypes.CDLL(ctypes.util.find_library("X11"))
t = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
t.XTestFakeMotionEvent(ctypes.c_void_p(d), -1, 884, 100, 0)
x.XSync(ctypes.c_void_p(d), 0)
t.XTestFakeButtonEvent(ctypes.c_void_p(d), 1, 1, 100)
t.XTestFakeButtonEvent(ctypes.c_void_p(d), 1, 0, 100)
x.XSync(ctypes.c_void_p(d), 0)
x.XCloseDisplay(ctypes.c_void_p(d))
EOF
  return 1
}

# A UDP port free on every address, drawn below the range the system hands out to sockets bound to
# port 0 (a port taken from that range and let go may go to any other program before the player
# binds it), and never the same twice in a run.
port() {
  python3 - "$out/ports" <<'EOF'
import random, socket, sys
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
with open(sys.argv[1], "a+") as given:
    given.seek(0)
    used = set(given.read().split())
    while True:
        port = random.randrange(10000, low)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            try:
                probe.bind(("", port))
            except OSError:
                continue
        if str(port) not in used:
            break
    given.write("%d\n" % port)
print(port)
EOF
}

for mode in direct mt st; do
  device=-force-gfx-$mode
  wav=$out/sound-$mode.wav
  (
    play "sample-$mode" "" "$device" &
    play "navigation-$mode" "" "$device" -sampleNavAgent -sampleNavigation &
    play "mixer-snapshot-$mode" "" "$device" -sampleMixerQuiet &
    play "script-clip-$mode" "" "$device" -sampleScriptClip &
    wait
  )
  (
    ZANTH_SOUNDKIT_OUTPUT=wav:$wav play "wav-output-$mode" "" "$device" -sampleScriptClip &
    PULSE_SERVER=unix:$pulse_home/native ZANTH_SOUNDKIT_OUTPUT=pulse play "pulseaudio-$mode" "" "$device" &
    play "fountain-$mode" fountain "$device" &
    play "falling-box-$mode" falling-box "$device" &
    wait
  )
  (
    # The server and its client first: they take the group's first two tokens, so that the client
    # never waits for a token behind a run that plays alone.
    net=$(port)
    play "network-server-$mode" "" "$device" -sampleNetServer "$net" &
    # The client's first attempt finds the server's port open.
    wait_until grep -q "Sample game: serving the networked cube" "$out/logs/network-server-$mode" 2>/dev/null
    play "network-client-$mode" "" "$device" -sampleNetClient "$net" &
    play "web-fetch-$mode" "" "$device" -sampleFetch "http://127.0.0.1:$services_port/hello" &
    play "online-services-$mode" services "$device" -sampleAnalytics -sampleThrowThrice &
    wait
  )
  (
    master=$(port) slave=$(port)
    play "cluster-master-$mode" cluster "$device" -sampleCluster -server 1 "*:$master" &
    play "cluster-slave-$mode" cluster "$device" -sampleCluster -client 0 "127.0.0.1:$master" "*:$slave" 500 &
    wait
  )
  (
    play "realtime-gi-$mode" realtime-gi "$device" &
    play "gi-probe-$mode" realtime-gi "$device" -sampleGIProbe &
    play "graphics-jobs-$mode" graphics-jobs "$device" &
    play "cube-grid-$mode" cube-grid "$device" -sampleCullingGroup &
    wait
  )
  (
    play "shadows-$mode" shadows "$device" &
    play "deferred-$mode" deferred "$device" &
    play "sparks-$mode" sparks "$device" &
    play "falling-boxes-$mode" falling-boxes "$device" &
    wait
  )
  (
    play "root-motion-$mode" root-motion "$device" -sampleRootMotionTaken &
    play "humanoid-$mode" humanoid "$device" &
    play "screenshot-$mode" "" "$device" -sampleScreenshot "$out/screenshot-$mode.png" &
    play "audio-reset-$mode" "" "$device" -sampleAudioReset &
    wait
  )
  (
    play "audio-filter-$mode" "" "$device" -sampleAudioFilter negate &
    play "audio-filter-throw-$mode" "" "$device" -sampleAudioFilter throw &
    play "particles-$mode" particles "$device" &
    play "animated-rigs-$mode" animated-rigs "$device" &
    wait
  )
  (
    play "web-handlers-$mode" "" "$device" -sampleFetchScript "http://127.0.0.1:$services_port/body" \
      -sampleFetchTexture "http://127.0.0.1:$services_port/picture.png" &
    play "mesh-colliders-$mode" mesh-colliders "$device" &
    wait
  )
  play "gui-button-$mode" "" "$device" -sampleGUIButton &
  gui=$!
  click_quit_until_gone "$out/logs/gui-button-$mode" "$gui"
  wait $gui
done

# Batch mode: the player's loop without a shown window, headless and on the device (whose render
# thread still starts), over the sample and two scenes whose jobs run with no camera drawing.
(
  play batch-headless "" -batchmode -nographics &
  play batch-device "" -batchmode -force-gfx-mt &
  play batch-falling-boxes falling-boxes -batchmode -nographics &
  play batch-particles particles -batchmode -nographics &
  wait
)

kill "$http_server" "$pulse_server" "$xvfb" 2>/dev/null
wait 2>/dev/null

# --- The summary.
status=0
echo "== thread sanitizer runs"
for statusfile in "$out"/logs/*.status; do
  name=$(basename "$statusfile" .status)
  code=$(cat "$statusfile")
  reports=$(cat "$out"/reports/"$name".* 2>/dev/null | grep -c "^WARNING: ThreadSanitizer" || true)
  summary="ok"
  if [ "$reports" -gt 0 ]; then
    summary="$reports report(s): $(ls "$out"/reports/"$name".* | tr '\n' ' ')"
    status=1
  elif [ "$code" -ne 0 ]; then
    summary="exit status $code: $out/logs/$name"
    status=1
  fi
  printf '%-28s %s\n' "$name" "$summary"
done
echo "Reports outside the suppressions: $(cat "$out"/reports/* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)"
python3 "$root/Tools/Testing/thread-sanitizer-tests.py" skips "$out" "$root/Tools/Testing/tsan-skips.txt" || status=1
exit $status
