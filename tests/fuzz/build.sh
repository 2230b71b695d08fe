#!/usr/bin/env bash
# Builds the libFuzzer targets (not built by CMake, not run by CI) with clang:
#   bash tests/fuzz/build.sh [OUTDIR]            # default build-fuzz/
# The DXF and picture targets are built with the undefined-behaviour checks beside the address
# checks, and a finding of either stops the run. Runs one on its seeds, for example:
#   build-fuzz/fuzz_exif -max_total_time=60 -rss_limit_mb=512 build-fuzz/corpus-exif tests/fuzz/seeds/exif
#   build-fuzz/fuzz_ini -max_total_time=60 build-fuzz/corpus-ini tests/fuzz/seeds/ini
#   build-fuzz/fuzz_viewer -max_total_time=60 build-fuzz/corpus-viewer tests/fuzz/seeds/exif
#   build-fuzz/fuzz_dxf -max_total_time=600 -timeout=10 build-fuzz/corpus-dxf tests/fuzz/seeds/dxf tests/cad/fixtures
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-fuzz}
mkdir -p "$out" "$out/corpus-exif" "$out/corpus-ini" "$out/corpus-viewer" "$out/corpus-dxf"
cxx=${CXX:-clang++}
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address -fPIC -I src)
# Conversions out of range, overflows, shifts, bad enum and bool values and the like: undefined
# behaviour that a release build may survive by chance.
checked=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC -I src)
# dialogs.cpp (through errors.cpp) needs the print-support module.
read -r -a qt <<<"$(pkg-config --cflags --libs Qt6Widgets Qt6PrintSupport)"
read -r -a pictures <<<"$(pkg-config --cflags --libs libopenjp2 libtiff-4 libpng)"
platform=(src/platform/paths.cpp src/platform/errors.cpp src/platform/cp949.cpp src/platform/dialogs.cpp)
exif=(src/viewer/exif.cpp src/viewer/mymemorystream.cpp)

"$cxx" "${checked[@]}" tests/fuzz/fuzz_viewer.cpp src/viewer/imageloader.cpp src/viewer/imageloader_tiff.cpp \
  "${exif[@]}" "${platform[@]}" "${qt[@]}" "${pictures[@]}" -ljpeg -o "$out/fuzz_viewer"
"$cxx" "${flags[@]}" tests/fuzz/fuzz_exif.cpp "${exif[@]}" "${platform[@]}" "${qt[@]}" -o "$out/fuzz_exif"
"$cxx" "${flags[@]}" tests/fuzz/fuzz_ini.cpp src/platform/ini.cpp "${platform[@]}" "${qt[@]}" -o "$out/fuzz_ini"
cad=(src/cad/caddxf.cpp src/cad/dxftokens.cpp src/cad/caddrawing.cpp src/cad/cadpaint.cpp src/cad/cadlinetype.cpp
     src/platform/cp949.cpp)
"$cxx" "${checked[@]}" tests/fuzz/fuzz_dxf.cpp "${cad[@]}" "${qt[@]}" -o "$out/fuzz_dxf"
echo "fuzz targets in $out"
