#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/speed.sh: how fast we encode against the peers, and how one long file
# scales over cores with -j. It prints two Markdown tables:
#
#   1. One core: the CPU time (user + system) of aenc at its defaults (the
#      tuned profile, 192 kbit/s joint stereo) and at 128 kbit/s joint and
#      256 kbit/s stereo, against FFmpeg's mp2 encoder and TwoLAME at the same
#      rate (those installed), as medians of paired runs on one pinned core:
#      each round runs every encoder once, in turn, on the same input, and the
#      ratio is the median of the rounds' ratios.
#   2. -j scaling: the wall time of aenc -j 1, 2, 4 and 8 on a long file that
#      the script makes by repeating the input, pinned to CORES, as medians,
#      with the speed-up over -j 1 and the peak memory (max RSS) of each.
#      For comparison it adds eight separate single-threaded encodes of an
#      eighth of the file each, one per core, run at once: what the cores
#      give equal shares of work (on a virtual machine, or with turbo clocks,
#      eight busy cores do less than eight times the work of one, and the
#      slowest of the eight sets the time).
#
# A benchmark, not a test: the machine should be otherwise idle on the cores
# it uses (check with top); the tables say which cores and how many rounds.
#
#   bench/speed.sh [IN.wav]
#
# IN.wav: 44.1 kHz stereo music (default: the 44.1 kHz stereo items of
# CORPUS, /work/peaq/corpus, joined). Settings, from the environment:
#   AENC=PATH          the command (default: the release build's)
#   SECONDS_ONE=180    length of the one-core input, made from IN.wav
#   SECONDS_LONG=900   length of the -j input
#   ROUNDS=5           paired rounds (one core) and runs per -j (scaling)
#   CORE=N             the core of the one-core runs (default: the last one)
#   CORES=LIST         taskset's list for -j (default: the last eight cores)
# Needs sox (to cut and repeat the input) and taskset.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
aenc=${AENC:-$here/build/default/tools/aenc/aenc}
corpus=${CORPUS:-/work/peaq/corpus}
one_seconds=${SECONDS_ONE:-180}
long_seconds=${SECONDS_LONG:-900}
rounds=${ROUNDS:-5}
cores=$(nproc)
core=${CORE:-$((cores - 1))}
if [ -z "${CORES:-}" ]; then
  first=$((cores > 8 ? cores - 8 : 0))
  CORES="$first-$((cores - 1))"
fi
for tool in sox taskset; do
  command -v "$tool" >/dev/null || { echo "speed.sh: needs $tool" >&2; exit 2; }
done
[ -x "$aenc" ] || { echo "speed.sh: no aenc at $aenc (set AENC)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs: IN.wav (or the corpus joined), repeated and cut to length.
if [ $# -ge 1 ]; then
  src=$1
else
  mapfile -t items < <(ls "$corpus"/*-44100.wav 2>/dev/null | grep -v 'm-44100' || true)
  [ ${#items[@]} -gt 0 ] || { echo "speed.sh: give IN.wav (no corpus in $corpus)" >&2; exit 2; }
  sox "${items[@]}" "$work/src.wav"
  src=$work/src.wav
fi
repeat() {  # repeat SRC SECONDS OUT
  local length times
  length=$(soxi -D "$1")
  times=$(awk -v l="$length" -v s="$2" 'BEGIN { n = int(s / l); if (n * l < s) n++; print n }')
  local list=()
  for ((i = 0; i < times; i++)); do list+=("$1"); done
  sox "${list[@]}" -r 44100 -c 2 -b 16 "$3" trim 0 "$2"
}
repeat "$src" "$one_seconds" "$work/one.wav"
repeat "$src" "$long_seconds" "$work/long.wav"

# Seconds of CPU (user + system) of one pinned run: cpu CORE COMMAND...
# The outputs are removed first: replacing a file frees the old one's blocks,
# which is the file system's time, not the encoder's.
cpu() {
  local core=$1 t
  shift
  rm -f "$out" "$work/ff.mp2" "$work/tl.mp2"
  t=$({ TIMEFORMAT='%U %S'; time taskset -c "$core" "$@" >/dev/null 2>&1 </dev/null; } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.4f\n", a[1] + a[2] }'
}
# Wall seconds of one run: wall CORES COMMAND...
wall() {
  local list=$1 t
  shift
  rm -f "$out"
  t=$({ TIMEFORMAT='%R'; time taskset -c "$list" "$@" >/dev/null 2>&1 </dev/null; } 2>&1)
  echo "$t"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

in=$work/one.wav out=$work/out.mp2
printf '## One core (core %s, %s s of 44.1 kHz stereo, median of %s paired rounds)\n\n' \
  "$core" "$one_seconds" "$rounds"
peers=()
command -v ffmpeg >/dev/null && peers+=(ffmpeg)
command -v twolame >/dev/null && peers+=(twolame)
header="| setting | aenc CPU s |"
rule="|---|---|"
for p in "${peers[@]}"; do
  header+=" $p CPU s | aenc / $p |"
  rule+="---|---|"
done
echo "$header"
echo "$rule"
for setting in 192j 128j 256s; do
  kbps=${setting%[sj]} mode=${setting#"$kbps"}
  flags="-b $kbps -m $mode"
  [ "$setting" = 192j ] && flags=""  # the defaults
  : >"$work/aenc.t"
  for p in "${peers[@]}"; do : >"$work/$p.t" && : >"$work/$p.r"; done
  for ((r = 0; r < rounds; r++)); do
    # shellcheck disable=SC2086
    a=$(cpu "$core" "$aenc" --quiet -f $flags "$in" "$out")
    echo "$a" >>"$work/aenc.t"
    for p in "${peers[@]}"; do
      case $p in
        ffmpeg)
          # its default mode at that bit rate, as a user runs it
          t=$(cpu "$core" ffmpeg -nostdin -v error -y -i "$in" -c:a mp2 -b:a "${kbps}k" "$work/ff.mp2") ;;
        twolame)  # its default mode, as a user runs it
          t=$(cpu "$core" twolame --quiet -b "$kbps" "$in" "$work/tl.mp2") ;;
      esac
      echo "$t" >>"$work/$p.t"
      awk -v a="$a" -v t="$t" 'BEGIN { printf "%.4f\n", a / t }' >>"$work/$p.r"
    done
  done
  row="| $setting$([ "$setting" = 192j ] && echo ' (defaults)') | $(median <"$work/aenc.t") |"
  for p in "${peers[@]}"; do
    row+=" $(median <"$work/$p.t") | $(median <"$work/$p.r" | awk '{ printf "%.3f", $1 }') |"
  done
  echo "$row"
done

printf '\n## -j scaling (cores %s, %s s of 44.1 kHz stereo at the defaults, median of %s rounds)\n\n' \
  "$CORES" "$long_seconds" "$rounds"
# Each round runs -j 1, 2, 4 and 8 in turn (and the eight separate encodes
# below): a speed-up is the median of the rounds' ratios to -j 1, so that a
# core slowed for a while by something else weighs on one round only.
expand() {  # "0-3,6" -> "0 1 2 3 6"
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done | tr '\n' ' '
}
read -r -a list <<<"$(expand "$CORES")"
separate=0
if [ ${#list[@]} -ge 8 ]; then
  separate=1
  eighth=$(awk -v s="$long_seconds" 'BEGIN { print s / 8 }')
  for ((i = 0; i < 8; i++)); do
    at=$(awk -v e="$eighth" -v i="$i" 'BEGIN { print e * i }')
    sox "$work/long.wav" "$work/part$i.wav" trim "$at" "$eighth"
  done
fi
# Eight single-threaded encodes of an eighth each, one per core, at once.
eight_separate() {
  rm -f "$work"/part*.mp2
  {
    TIMEFORMAT='%R'
    time {
      for ((i = 0; i < 8; i++)); do
        taskset -c "${list[$i]}" "$aenc" --quiet -f -j 1 "$work/part$i.wav" "$work/part$i.mp2" &
      done
      wait
    }
  } 2>&1
}
for j in 1 2 4 8 s; do : >"$work/wall-$j.t" && : >"$work/ratio-$j.t"; done
for ((r = 0; r < rounds; r++)); do
  one=""
  for j in 1 2 4 8 s; do
    if [ "$j" = s ]; then
      [ "$separate" = 1 ] || continue
      w=$(eight_separate)
    else
      w=$(wall "$CORES" "$aenc" --quiet -f -j "$j" "$work/long.wav" "$out")
    fi
    [ -n "$one" ] || one=$w
    echo "$w" >>"$work/wall-$j.t"
    awk -v a="$one" -v w="$w" 'BEGIN { printf "%.4f\n", a / w }' >>"$work/ratio-$j.t"
  done
done
echo "| -j | wall s | speed-up | max RSS MB |"
echo "|---|---|---|---|"
for j in 1 2 4 8 s; do
  [ -s "$work/wall-$j.t" ] || continue
  rss="–"
  if [ "$j" != s ] && [ -x /usr/bin/time ]; then
    rm -f "$out"
    rss=$(/usr/bin/time -f '%M' taskset -c "$CORES" "$aenc" --quiet -f -j "$j" "$work/long.wav" \
      "$out" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
  fi
  name=$j
  [ "$j" = s ] && name="8 × -j 1 on an eighth each"
  printf '| %s | %.3f | %.2f | %s |\n' "$name" "$(median <"$work/wall-$j.t")" \
    "$(median <"$work/ratio-$j.t")" "$rss"
done
