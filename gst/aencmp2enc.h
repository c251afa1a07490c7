// SPDX-License-Identifier: MIT
/* aencmp2enc: an MPEG audio Layer I/II encoder element on libaenc. */
#ifndef AENC_GST_AENCMP2ENC_H
#define AENC_GST_AENCMP2ENC_H

#include <gst/audio/gstaudioencoder.h>
#include <gst/gst.h>

#include "aenc.h"
#include "aencpad.h"

G_BEGIN_DECLS

#define GST_TYPE_AENC_MP2_ENC (gst_aenc_mp2_enc_get_type())
G_DECLARE_FINAL_TYPE(GstAencMp2Enc, gst_aenc_mp2_enc, GST, AENC_MP2_ENC, GstAudioEncoder)

/* The channel modes of the "mode" property; the values of the TwoLAME
   element's, with auto first. */
typedef enum {
  GST_AENC_MODE_AUTO = -1,
  GST_AENC_MODE_STEREO = 0,
  GST_AENC_MODE_JOINT = 1,
  GST_AENC_MODE_DUAL = 2,
  GST_AENC_MODE_MONO = 3
} GstAencMode;

typedef enum {
  GST_AENC_EMPHASIS_NONE = 0,
  GST_AENC_EMPHASIS_5 = 1,
  GST_AENC_EMPHASIS_CCIT = 3
} GstAencEmphasis;

typedef enum { GST_AENC_PROFILE_TUNED = 1, GST_AENC_PROFILE_STANDARD = 0 } GstAencProfile;

struct _GstAencMp2Enc {
  GstAudioEncoder parent;

  /* Properties. */
  gint bitrate; /* kbit/s, 0 = automatic */
  GstAencMode mode;
  gboolean error_protection;
  gboolean copyright;
  gboolean original;
  GstAencEmphasis emphasis;
  gint layer;
  gboolean high_quality;
  GstAencProfile profile;
  /* Set in NULL or READY, under the object lock. */
  gboolean vbr;
  gint vbr_level;
  gint vbr_max_bitrate; /* kbit/s, 0 = the highest the mode allows */
  gint vbr_min_bitrate; /* kbit/s, 0 = the lowest the mode allows */
  gboolean free_format;
  gint ath_level; /* dB */
  gboolean private_bit;
  /* DAB: set in NULL or READY (dls at any time), under the object lock. */
  gboolean dab;
  gint pad_length;   /* PAD bytes a frame, 0 = automatic */
  gchar *dls;        /* the label text, NULL: from the tags */
  gchar *sls;        /* the slides' folder, NULL: none */
  gint sls_interval; /* seconds of stream time a slide */

  /* The label from the stream's tags, and whether the label changed since
     the streaming thread last took it (object lock). */
  gchar *tag_artist;
  gchar *tag_title;
  gboolean label_changed;

  /* The stream being encoded, set up by set_format. */
  AENCContext *context; /* NULL until a format is set */
  gint rate;
  gint in_channels;
  gint out_channels; /* 1 in mono, else 2 */
  gboolean stream_vbr;
  gint kbps;     /* the rate; with VBR the highest */
  gint min_kbps; /* with VBR the lowest rate, else kbps */
  GstAudioFormat format;
  guint64 samples_in;     /* input samples per channel since the start */
  guint64 calls;          /* encoding calls since the start */
  guint64 samples_out;    /* stream samples per channel in the frames pushed */
  GstClockTime first_pts; /* timestamp of the first input sample */
  /* DAB frames: the settings of this stream and the PAD encoder. */
  gboolean stream_dab;
  APadEncoder *pad; /* NULL without DAB */
  gint pad_bytes;
  gchar *slides;         /* the folder, NULL: none */
  guint64 slide_samples; /* samples per channel a slide is shown */
  guint64 next_slide;    /* stream samples at which the next slide is due */
  gchar *slide_name;     /* the file of the slide on air, NULL: none */
  GBytes *slide_data;    /* and its bytes */
  guint held_samples;    /* input samples of the call whose frame is held */
  guint8 pad_frame[APAD_MAX_PAD_BYTES];
  uint32_t ancillary[(APAD_MAX_PAD_BYTES + 3) / 4];
  int32_t left[AENC_SAMPLES_PER_CALL];
  int32_t right[AENC_SAMPLES_PER_CALL];
  uint32_t output[AENC_MAX_OUTPUT_BYTES / 4];
};

gboolean gst_aenc_mp2_enc_register(GstPlugin *plugin);

G_END_DECLS

#endif /* AENC_GST_AENCMP2ENC_H */
