// SPDX-License-Identifier: MIT
/* The aenc GStreamer plugin: one element, aencmp2enc. */
#include <gst/gst.h>

#include "aencmp2enc.h"

#ifndef PACKAGE
#define PACKAGE "aenc"
#endif

static gboolean plugin_init(GstPlugin *plugin) { return gst_aenc_mp2_enc_register(plugin); }

/* MIT, as LICENSE says: "MIT/X11" is GStreamer's name for it (a plain "MIT"
   is an unknown licence to its registry). The origin is the project. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, aenc,
                  "MPEG audio Layer I/II encoding with aenc", plugin_init, AENC_VERSION, "MIT/X11",
                  "aenc", "aenc")
