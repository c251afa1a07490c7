#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/vbr-quality.sh: our VBR levels against our CBR and TwoLAME's VBR, as
# PEAQ grades (ITU-R BS.1387 objective difference grade: 0 transparent, -4
# very annoying). For each of our levels it prints, as a Markdown table, the
# mean bit rate and mean grade over the items; our CBR at the nearest table
# rate at or above that mean; and TwoLAME's VBR at the level whose mean rate
# lands nearest ours (searched over TWOLAME_LEVELS). Every grade goes to
# standard error.
#
# A benchmark, not a test: it needs a PEAQ implementation and a corpus of
# music, neither of which is part of the project.
#
#   ODG='odg.sh'      a command that, given REF.wav TEST.mp2, prints the grade
#                     on its last line (delay alignment included)
#   CORPUS=DIR        WAV files named ITEM.wav
#   bench/vbr-quality.sh [LEVELS] [ITEMS]
#
# LEVELS default to "-10 -5 0 5 10"; ITEMS to six music items at 48, 44.1 and
# 32 kHz. AENC defaults to the release build, AENC_ARGS to nothing (the tuned
# profile, joint stereo); TwoLAME, when installed, runs as `twolame -V LEVEL`
# in joint stereo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
odg=${ODG:?set ODG to a command that prints the PEAQ grade of REF.wav TEST.mp2}
corpus=${CORPUS:?set CORPUS to a folder of WAV files}
aenc=${AENC:-$here/build/default/tools/aenc/aenc}
args=${AENC_ARGS:-}
levels=${1:--10 -5 0 5 10}
items=${2:-w0-48000 w1-48000 w2-48000 s0-48000 s1-44100 s2-32000}
twolame_levels=${TWOLAME_LEVELS:--20 -15 -10 -5 0 5 10 15 20 25 30 35 40 50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
export odg work

# Encodes one job (NAME TAG ITEM COMMAND) into $work/NAME-TAG-ITEM.mp2 and
# prints NAME TAG ITEM KBPS.
encode() {
  local name=$1 tag=$2 it=$3 cmd=$4 out="$work/$1-$2-$3.mp2"
  if eval "$cmd" >/dev/null 2>&1 </dev/null && [ -s "$out" ]; then
    local seconds
    seconds=$(soxi -D "$CORPUS/$it.wav")
    printf '%s\t%s\t%s\t%s\n' "$name" "$tag" "$it" \
      "$(echo "$(stat -c %s "$out") * 8 / $seconds / 1000" | bc -l)"
  else
    printf '%s\t%s\t%s\tfail\n' "$name" "$tag" "$it"
  fi
}
grade() {
  local name=$1 tag=$2 it=$3 g
  g=$($odg "$CORPUS/$it.wav" "$work/$name-$tag-$it.mp2" 2>/dev/null | tail -n 1) || g=fail
  printf '%s\t%s\t%s\t%s\n' "$name" "$tag" "$it" "$g"
}
export -f encode grade
export CORPUS=$corpus

run() {  # lines of NAME<TAB>TAG<TAB>ITEM<TAB>COMMAND on standard input
  tr '\n' '\0' | xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r a b c d <<<"$1"; encode "$a" "$b" "$c" "$d"' _ {}
}
mean() {  # NAME TAG FILE: the mean of column 4
  awk -F'\t' -v n="$1" -v t="$2" '$1 == n && $2 == t && $4 ~ /^-?[0-9.]+$/ { s += $4; k++ }
    END { if (k) printf "%.3f", s / k; else printf "nan" }' "$3"
}

# Our VBR levels and TwoLAME's level grid: the mean rates.
for l in $levels; do
  for it in $items; do
    printf 'vbr\t%s\t%s\t%s\n' "$l" "$it" \
      "$aenc $args --quiet -f -v --vbr-level $l $corpus/$it.wav $work/vbr-$l-$it.mp2"
  done
done >"$work/jobs"
if command -v twolame >/dev/null; then
  for l in $twolame_levels; do
    for it in $items; do
      printf 'twolame\t%s\t%s\t%s\n' "$l" "$it" \
        "twolame --quiet -m j -V $l $corpus/$it.wav $work/twolame-$l-$it.mp2"
    done
  done >>"$work/jobs"
fi
run <"$work/jobs" >"$work/rates"

# For each level: the CBR rate at or above its mean, and TwoLAME's nearest level.
list="32 48 56 64 80 96 112 128 160 192 224 256 320 384"
: >"$work/jobs2"
: >"$work/pairs"
for l in $levels; do
  m=$(mean vbr "$l" "$work/rates")
  cbr=$(for r in $list; do if [ "$(echo "$r >= $m" | bc -l)" = 1 ]; then echo "$r"; break; fi; done)
  cbr=${cbr:-384}
  tl=$(awk -F'\t' -v m="$m" '$1 == "twolame" && $4 ~ /^[0-9.]+$/ { s[$2] += $4; k[$2]++ }
    END { best = ""; for (l in s) { d = s[l] / k[l] - m; if (d < 0) d = -d;
          if (best == "" || d < bd) { best = l; bd = d } } print best }' "$work/rates")
  printf '%s\t%s\t%s\t%s\n' "$l" "$m" "$cbr" "$tl" >>"$work/pairs"
  for it in $items; do
    printf 'cbr\t%s\t%s\t%s\n' "$cbr" "$it" \
      "$aenc $args --quiet -f -b $cbr $corpus/$it.wav $work/cbr-$cbr-$it.mp2" >>"$work/jobs2"
  done
done
sort -u "$work/jobs2" | run >>"$work/rates"

# Every encode that the table needs, graded.
{
  while IFS=$'\t' read -r l m cbr tl; do
    for it in $items; do
      printf 'vbr\t%s\t%s\n' "$l" "$it"
      printf 'cbr\t%s\t%s\n' "$cbr" "$it"
      [ -n "$tl" ] && printf 'twolame\t%s\t%s\n' "$tl" "$it"
    done
  done <"$work/pairs"
} | sort -u | tr '\n' '\0' |
  xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r a b c <<<"$1"; grade "$a" "$b" "$c"' _ {} \
    >"$work/grades"
sort "$work/grades" >&2

echo "| level | kbit/s | ODG | CBR kbit/s | CBR ODG | VBR - CBR | TwoLAME level | TwoLAME kbit/s | TwoLAME ODG | VBR - TwoLAME |"
echo "|---|---|---|---|---|---|---|---|---|---|"
while IFS=$'\t' read -r l m cbr tl; do
  g=$(mean vbr "$l" "$work/grades")
  gc=$(mean cbr "$cbr" "$work/grades")
  if [ -n "$tl" ]; then
    mt=$(mean twolame "$tl" "$work/rates") gt=$(mean twolame "$tl" "$work/grades")
    dt=$(echo "$g - $gt" | bc -l | xargs printf '%+.3f')
  else
    tl=– mt=– gt=– dt=–
  fi
  printf '| %s | %.1f | %s | %s | %s | %+.3f | %s | %s | %s | %s |\n' "$l" "$m" "$g" "$cbr" "$gc" \
    "$(echo "$g - $gc" | bc -l)" "$tl" "$mt" "$gt" "$dt"
done <"$work/pairs"
