#!/usr/bin/env bash
# The layer check passes on a small legal tree and fails on each include that
# goes up or sideways, or reaches into the vectorizer.
set -u
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

tree() {  # tree FILE INCLUDE: a fresh tree where FILE includes INCLUDE
    rm -rf "$tmp/src"
    mkdir -p "$tmp/src"/{app,exchange,settings,geometry,raster,document}
    mkdir -p "$tmp/src/vectorizer"/{store,stages}
    touch "$tmp/src/app/main_window.h" "$tmp/src/settings/units.h" "$tmp/src/geometry/point.h" \
          "$tmp/src/raster/raster_edit.h" "$tmp/src/vectorizer/vectorizer.h" "$tmp/src/vectorizer/stages/thin.h" \
          "$tmp/src/exchange/dxf_writer.h" "$tmp/src/document/raster_layer.h"
    mkdir -p "$(dirname "$tmp/src/$1")"
    printf '#include "%s"\n' "$2" > "$tmp/src/$1"
}
expect() {  # expect 0|1 FILE INCLUDE
    tree "$2" "$3"
    "$check" "$tmp/src" >/dev/null 2>&1
    local got=$?
    [ "$got" -ne 0 ] && got=1
    if [ "$got" -ne "$1" ]; then
        echo "FAIL: $2 including $3 gave $got, expected $1"; fail=1
    fi
}

expect 0 exchange/dxf_entities.cpp settings/units.h
expect 0 document/vector_records.cpp exchange/dxf_writer.h
expect 0 raster/convert_dispatch.cpp vectorizer/vectorizer.h
expect 0 vectorizer/passes/snap.cpp vectorizer/stages/thin.h
expect 0 app/wiring.cpp document/raster_layer.h
expect 1 exchange/dxf_writer.cpp app/main_window.h
expect 1 geometry/lines.cpp settings/units.h
expect 1 raster/warp.cpp document/raster_layer.h
expect 1 settings/units.cpp raster/raster_edit.h
expect 1 raster/convert_dispatch.cpp vectorizer/stages/thin.h
expect 1 vectorizer/store/store.cpp vectorizer/stages/thin.h

# The GUI row in its order: app, view, tools, dialogs, toolbars, platform/ui,
# platform/qt; each includes itself and those after it, never one before it.
# One tree holds every pair: the legal ones pass, each illegal one is named.
gui=(app view tools dialogs toolbars platform/ui platform/qt)
rm -rf "$tmp/src"
wanted=()
for ((i = 0; i < ${#gui[@]}; ++i)); do
    for ((j = 0; j < ${#gui[@]}; ++j)); do
        file="${gui[i]}/uses_${gui[j]//\//_}.cpp"
        mkdir -p "$(dirname "$tmp/src/$file")"
        printf '#include "%s/other.h"\n' "${gui[j]}" > "$tmp/src/$file"
        [ "$j" -lt "$i" ] && wanted+=("$file")
    done
done
out=$("$check" "$tmp/src" 2>&1)
named=$(grep -c ': includes a GUI folder before its own' <<<"$out")
if [ "$named" -ne "${#wanted[@]}" ]; then
    echo "FAIL: the GUI order named $named includes, expected ${#wanted[@]}:"; echo "$out"; fail=1
fi
for file in "${wanted[@]}"; do
    grep -q "^$file:1: " <<<"$out" || { echo "FAIL: $file includes a GUI folder before its own, not named"; fail=1; }
done
expect 0 platform/qt/qt_dc.cpp platform/fileio/file.h
expect 0 dialogs/layer_dialogs.cpp document/raster_layer.h
expect 1 document/sdr_doc.cpp dialogs/file_dialogs.h

"$check" "$2" || fail=1
exit $fail
