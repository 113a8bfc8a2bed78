#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed programs run
# from an empty folder without QUILLMERE_DATA: the batch program finds the
# installed technology, the editor starts on the installed example and
# finds the installed help pages.
set -uo pipefail
build=${1:?build folder}
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
share=$prefix/share/quillmere
for f in bin/quillmere bin/quillmere-cli share/quillmere/default.rul share/quillmere/inverter.msk \
         share/quillmere/html/index.htm share/quillmere/html/rules.htm share/quillmere/html/img/r307.svg \
         share/quillmere/html/compile.htm share/applications/quillmere.desktop \
         share/icons/hicolor/scalable/apps/quillmere.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ -e "$share/html/tests" ] && fail "the page tests were installed"

cd "$work" || fail "cd"
env -u QUILLMERE_DATA "$prefix/bin/quillmere-cli" drc "$share/inverter.msk" >cli.out 2>cli.err
grep -q "share/quillmere/default.rul (from bundled)" cli.err || { cat cli.err; fail "the batch program did not use the installed technology"; }
grep -q "No design rule error" cli.out || { cat cli.out cli.err; fail "drc of the installed example"; }

if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
env -u QUILLMERE_DATA QUILLMERE_SMOKE_QUIT_MS=300 timeout 60 "$prefix/bin/quillmere" \
  "$share/inverter.msk" "$share/default.rul" >editor.out 2>editor.err || { cat editor.out editor.err; fail "the installed editor did not run"; }
grep -q "^title: Quillmere 3 - .*inverter.msk" editor.out || { cat editor.out; fail "the example was not opened"; }
grep -q "^layout: Boxes: 22" editor.out || { cat editor.out; fail "the example's boxes"; }
help=$(sed -n 's/^help: //p' editor.out)
[ "$(readlink -f "$help")" = "$(readlink -f "$share/html/index.htm")" ] || { cat editor.out; fail "help found at '$help'"; }
# started from the desktop menu: no arguments, no default.rul at hand
env -u QUILLMERE_DATA QUILLMERE_SMOKE_QUIT_MS=300 timeout 60 "$prefix/bin/quillmere" >bare.out 2>bare.err || { cat bare.out bare.err; fail "the installed editor without arguments"; }
grep -q "^panel2: QM250" bare.out || { cat bare.out; fail "without arguments the installed technology was not read"; }
grep -q "^Exec=quillmere" "$prefix/share/applications/quillmere.desktop" || fail "desktop entry"

echo "installed into $prefix: programs, data, help, desktop entry and icon; the editor found $help"
