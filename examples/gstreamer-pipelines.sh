#!/bin/sh
# SPDX-License-Identifier: MIT
# aencmp2enc in GStreamer pipelines, run from the build tree:
#   examples/gstreamer-pipelines.sh INPUT [BUILD_DIR]
# writes INPUT.mp2 (any file GStreamer decodes, at 192 kbit/s) and INPUT.ts
# (an MPEG transport stream for DVB, one MPEG-1 Layer II audio stream).
set -eu
input=${1:?usage: gstreamer-pipelines.sh INPUT [BUILD_DIR]}
build=${2:-"$(dirname "$0")/../build/default"}
# The plugin in the build tree; after `cmake --install --prefix P` it is
# P/lib/gstreamer-1.0 instead (see the README's Install section).
GST_PLUGIN_PATH="$build/gst${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
export GST_PLUGIN_PATH

gst-launch-1.0 filesrc location="$input" ! decodebin ! audioconvert ! audioresample ! \
  aencmp2enc bitrate=192 ! filesink location="$input.mp2"

gst-launch-1.0 filesrc location="$input" ! decodebin ! audioconvert ! audioresample ! \
  aencmp2enc bitrate=256 mode=stereo ! mpegaudioparse ! mpegtsmux ! filesink location="$input.ts"
