#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and the machine lacks. It asks dpkg
# first, so on a machine that has everything it returns at once.
#   Tools/install-dependencies.sh
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  # The allocator the compilers run on: it takes a few per cent off a build's processor time.
  libjemalloc2
  # The linker of both flavours: the build falls back on the compiler's own where it is missing.
  lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev liblz4-dev lzma-dev libxxhash-dev libsparsehash-dev libglm-dev libtinyxml-dev
  # The MD5 and SHA-1 digests of the platform utilities.
  libssl-dev
  # Images: the PNG and JPEG codecs, the DXT encoder and the resampler, libsquish as a benchmark
  # anchor, and Mesa's llvmpipe behind a surfaceless EGL display as the tests' reference decoder.
  libpng-dev libjpeg62-turbo-dev libstb-dev libsquish-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  # The managed runtime: Mono's static runtime for the engine's libmono.so, its class library, the C#
  # compiler for the engine assembly, the unwinder of the crash handler and the demangler its
  # report names frames with, which needs no heap; the system's mono runs the engine assembly's
  # table tests.
  libmono-2.0-dev mono-runtime-common libmono-corlib4.5-cil mono-mcs libunwind-dev libiberty-dev mono-runtime
  # The class libraries the data folders ship beside the core library: System and System.Core, and
  # what those reference.
  libmono-system4.0-cil libmono-system-core4.0-cil libmono-system-configuration4.0-cil libmono-system-xml4.0-cil
  libmono-system-security4.0-cil libmono-system-numerics4.0-cil libmono-security4.0-cil
  # The player window: Xlib with XRandR and GLX, and the private X server the window tests start.
  libx11-dev libxrandr-dev libgl-dev libglx-dev xvfb xauth
  # The user's X authority, which the display scan brings to the servers it reads itself.
  libxau-dev
  # The real window manager the window tests run the player under once more.
  openbox
  # The input tests' synthetic key presses and clicks through the XTest extension.
  libxtst-dev
  # Cursors made from textures, and the cursor image the cursor tests read back through XFixes.
  libxcursor-dev libxfixes-dev
  # The JSON documents, parser and writers of the JSON transfers (headers only).
  rapidjson-dev
  # Eigen (headers only), the anchor of the box-transform benchmarks.
  libeigen3-dev
  # The font engine's FreeType, and the sans-serif face the sample's built-in font is made of.
  libfreetype-dev fonts-dejavu-core
  # The sound kit's outputs (ALSA, PulseAudio) and its Ogg Vorbis decoding; libvorbis-dev brings
  # the encoder the sound fixtures are written with.
  libasound2-dev libpulse-dev libvorbis-dev libogg-dev
  # The private PulseAudio server the thread-sanitizer command plays the sample into.
  pulseaudio
  # The movie decoder's Theora video (its legacy interface), and the encoder the movie fixtures are
  # written with.
  libtheora-dev
  # The 3D physics kit's rigid bodies, collision, queries and cloth soft bodies (libBulletSoftBody;
  # single precision, through pkg-config).
  libbullet-dev
  # The tessellator behind the polygon tessellation layer (Platform/Tess2).
  libglu1-mesa-dev
  # The web downloads and requests (HTTP, HTTPS over OpenSSL, proxies).
  libcurl4-openssl-dev
  # The system's /bin/ping, the one the networking tests hold the engine's Ping to on the loopback.
  iputils-ping
  # The transport's web socket host (a libwebsockets server).
  libwebsockets-dev
  # The table of benchmark goals that closes the benchmark command.
  python3
  # The sanitizer flavour's compiler with its sanitizer runtimes, which the fuzzers use too.
  clang libclang-rt-dev
)

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" = "installed" ]; }

missing=()
for package in "${packages[@]}"; do
  installed "$package" && continue
  # LLVM's unwinder has the same interface and conflicts with the other: either serves.
  [ "$package" = libunwind-dev ] && installed libunwind-14-dev && continue
  missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
