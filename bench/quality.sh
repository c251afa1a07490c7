#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/quality.sh: how we sound against the peers, as PEAQ grades (ITU-R
# BS.1387 objective difference grade: 0 transparent, -4 very annoying). For
# each rate it prints the mean grade over the items for our tuned profile,
# our standard profile, TwoLAME and FFmpeg's mp2 encoder (those installed),
# as a Markdown table, and every item's grade on standard error.
#
# A benchmark, not a test: it needs a PEAQ implementation and a corpus of
# music, neither of which is part of the project.
#
#   ODG='odg.sh'          a command that, given REF.wav TEST.mp2, prints the
#                         grade on its last line (delay alignment included)
#   CORPUS=DIR            WAV files named ITEM.wav
#   bench/quality.sh [RATES] [ITEMS]
#
# RATES are words like "96j 128j 192s 256s" (kbit/s and a mode letter of
# aenc's -m: s j d m); "64m" encodes ITEM.wav files that are mono. ITEMS
# default to every WAV file in CORPUS. AENC defaults to the release build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
odg=${ODG:?set ODG to a command that prints the PEAQ grade of REF.wav TEST.mp2}
corpus=${CORPUS:?set CORPUS to a folder of WAV files}
aenc=${AENC:-$here/build/default/tools/aenc/aenc}
rates=${1:-96j 128j 160j 192s 256s 384s}
items=${2:-$(cd "$corpus" && ls *.wav | sed 's/\.wav$//')}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

encoders=("aenc:$aenc --quiet -f -b {kbps} -m {mode} {in} {out}"
          "aenc-standard:$aenc --standard --quiet -f -b {kbps} -m {mode} {in} {out}")
command -v twolame >/dev/null && encoders+=("twolame:twolame --quiet -b {kbps} -m {mode} {in} {out}")
command -v ffmpeg >/dev/null &&
  encoders+=("ffmpeg:ffmpeg -nostdin -v error -y -i {in} -c:a mp2 -b:a {kbps}k {out}")

# One line per encode: encoder, rate, item, then the command.
for entry in "${encoders[@]}"; do
  name=${entry%%:*} cmd=${entry#*:}
  for spec in $rates; do
    kbps=${spec%[sjdm]} mode=${spec#"$kbps"}
    for it in $items; do
      in=$corpus/$it.wav out=$work/$name-$spec-$it.mp2
      c=${cmd//\{in\}/$in}; c=${c//\{out\}/$out}; c=${c//\{kbps\}/$kbps}; c=${c//\{mode\}/$mode}
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$spec" "$it" "$in" "$out" "$c"
    done
  done
done >"$work/jobs"

grade() {
  IFS=$'\t' read -r name spec it in out cmd <<<"$1"
  local g=fail
  if eval "$cmd" >/dev/null 2>&1 </dev/null && [ -s "$out" ]; then
    g=$($ODG "$in" "$out" 2>/dev/null | tail -n 1) || g=fail
  fi
  printf '%s\t%s\t%s\t%s\n' "$name" "$spec" "$it" "$g"
}
export -f grade
export ODG
tr '\n' '\0' <"$work/jobs" | xargs -0 -P "$(nproc)" -I{} bash -c 'grade "$1"' _ {} >"$work/grades"
sort "$work/grades" >&2

names=$(for entry in "${encoders[@]}"; do printf '%s ' "${entry%%:*}"; done)
awk -F'\t' -v rates="$rates" -v names="$names" '
  $4 ~ /^-?[0-9.]+$/ { sum[$1 "," $2] += $4; n[$1 "," $2]++ }
  END {
    nn = split(names, enc, " "); nr = split(rates, rate, " ")
    printf "| rate |"; for (e = 1; e <= nn; e++) printf " %s |", enc[e]; print ""
    printf "|---|"; for (e = 1; e <= nn; e++) printf "---|"; print ""
    for (r = 1; r <= nr; r++) {
      printf "| %s |", rate[r]
      for (e = 1; e <= nn; e++) {
        k = enc[e] "," rate[r]
        if (n[k]) printf " %.3f |", sum[k] / n[k]; else printf " – |"
      }
      print ""
    }
  }' "$work/grades"
