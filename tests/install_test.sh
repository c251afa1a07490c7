#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, as a user without root would,
# and runs what it installed in a clean environment: the command, the man
# page, and the GStreamer plugin through GST_PLUGIN_PATH.
#   install_test.sh CMAKE BUILD_DIR LIBDIR BINDIR MANDIR PLUGIN_DIR MAKE_SAMPLE
# PLUGIN_DIR is the plugin's folder under the prefix, empty without the plugin.
set -eu
cmake=$1 build=$2 libdir=$3 bindir=$4 mandir=$5 plugindir=$6 make_sample=$7

fail() {
  echo "install test: $*" >&2
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/aenc-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

# Staged under DESTDIR, so that even a rule that points outside the prefix
# writes nothing outside $tmp; then moved to the prefix itself.
DESTDIR=$tmp/stage "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"

# Everything CMake installed lies under the prefix (its manifest names the
# files without DESTDIR).
manifest=$build/install_manifest.txt
[ -s "$manifest" ] || fail "no install manifest"
outside=$(grep -v "^$prefix/" "$manifest" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
outside=$(cd "$tmp/stage" && find . ! -type d | grep -v "^\.$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
for f in "$bindir/aenc" "$libdir/libaenc.so.0" "$mandir/man1/aenc.1" ${plugindir:+"$plugindir/libgstaenc.so"}; do
  grep -qx "$prefix/$f" "$manifest" && [ -e "$tmp/stage$prefix/$f" ] || fail "$f not installed"
done
mv "$tmp/stage$prefix" "$prefix"

# A clean environment: nothing from the build tree or the caller.
run() {
  env -i PATH=/usr/bin:/bin HOME="$tmp" GST_REGISTRY="$tmp/registry.bin" "$@"
}

# RUNPATH: one entry, relative to the file, that leads to the installed
# library (and the loader takes it from there).
check_runpath() {
  file=$1
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN'/* | '$ORIGIN') ;;
    *) fail "$file: RUNPATH '$runpath' is not relative to the file" ;;
  esac
  case "$runpath" in *:*) fail "$file: RUNPATH '$runpath' has more than one entry" ;; esac
  dir=$(dirname "$file")${runpath#\$ORIGIN}
  [ "$(cd "$dir" && pwd -P)" = "$(cd "$prefix/$libdir" && pwd -P)" ] ||
    fail "$file: RUNPATH '$runpath' does not lead to $prefix/$libdir"
  loaded=$(run ldd "$file" | sed -n 's/^[[:space:]]*libaenc\.so\.0 => \(.*\) (0x.*/\1/p')
  [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$prefix/$libdir/libaenc.so.0")" ] ||
    fail "$file loads libaenc.so.0 from '$loaded', not from $prefix/$libdir"
}

# The command, found through PATH, encodes; its man page is where MANPATH
# looks.
"$make_sample" "$tmp/in.wav" || fail "make_sample failed"
check_runpath "$prefix/$bindir/aenc"
onpath() {
  run PATH="$prefix/$bindir:/usr/bin:/bin" "$@"
}
[ "$(onpath sh -c 'command -v aenc')" = "$prefix/$bindir/aenc" ] || fail "aenc is not found through PATH"
onpath aenc "$tmp/in.wav" "$tmp/cli.mp2" >"$tmp/cli.log" 2>&1 ||
  fail "the installed aenc failed: $(cat "$tmp/cli.log")"
[ "$(od -An -tx1 -N1 "$tmp/cli.mp2" | tr -d ' ')" = ff ] || fail "aenc wrote no MPEG audio frame"
grep -q '^\.TH' "$prefix/$mandir/man1/aenc.1" || fail "the man page is not a man page"
if command -v man >/dev/null; then
  [ "$(run MANPATH="$prefix/$mandir" man -w aenc)" = "$prefix/$mandir/man1/aenc.1" ] ||
    fail "man does not find the page through MANPATH"
fi

if [ -n "$plugindir" ]; then
  # The plugin, through GST_PLUGIN_PATH: gst-inspect-1.0 finds the installed
  # file, and a pipeline encodes with it; GStreamer's own decoder decodes
  # every sample back (and the command's stream too).
  plugin=$prefix/$plugindir/libgstaenc.so
  check_runpath "$plugin"
  gst() {
    run GST_PLUGIN_PATH="$prefix/$plugindir" "$@" >"$tmp/gst.log" 2>&1 || fail "$*: $(cat "$tmp/gst.log")"
  }
  decoded() {
    gst gst-launch-1.0 -q filesrc location="$1" ! mpegaudioparse ! mpg123audiodec ! audioconvert ! \
      audio/x-raw,format=S16LE,channels=2 ! filesink location="$tmp/decoded.raw"
    echo $(($(wc -c <"$tmp/decoded.raw") / 4))
  }
  gst gst-inspect-1.0 aencmp2enc
  grep -q "Filename *$plugin\$" "$tmp/gst.log" ||
    fail "gst-inspect-1.0 did not load the installed plugin: $(grep Filename "$tmp/gst.log")"
  gst gst-launch-1.0 -q audiotestsrc num-buffers=50 samplesperbuffer=1000 ! \
    audio/x-raw,rate=48000,channels=2 ! aencmp2enc ! filesink location="$tmp/gst.mp2"
  samples=$(decoded "$tmp/gst.mp2")
  [ "$samples" -ge $((50000 + 481)) ] || fail "the pipeline's stream decodes to $samples samples"
  samples=$(decoded "$tmp/cli.mp2")
  [ "$samples" -ge $((5 * 44100 + 481)) ] || fail "the command's stream decodes to $samples samples"
fi

# The prefix can move: the command and the plugin still find the library.
mv "$prefix" "$tmp/moved"
prefix=$tmp/moved
run "$prefix/$bindir/aenc" "$tmp/in.wav" "$tmp/moved.mp2" >"$tmp/cli.log" 2>&1 ||
  fail "aenc in a moved prefix: $(cat "$tmp/cli.log")"
if [ -n "$plugindir" ]; then
  rm -f "$tmp/registry.bin"
  gst gst-inspect-1.0 aencmp2enc
  grep -q "Filename *$prefix/$plugindir/libgstaenc.so\$" "$tmp/gst.log" ||
    fail "gst-inspect-1.0 did not load the moved plugin"
fi
echo "installed into a prefix and ran from it"
