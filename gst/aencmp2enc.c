// SPDX-License-Identifier: MIT
/*
 * aencmp2enc: encodes raw audio into MPEG-1 Audio Layer I or II frames (and
 * the MPEG-2 frames of the lower sampling frequencies) with libaenc.
 *
 * Every output buffer is one frame. The encoder delays the signal by 481
 * samples: frame k holds stream samples 1152 k to 1152 (k + 1) (384 in Layer
 * I) and is stamped with that span from the first input timestamp on, so
 * that timestamps run on without gaps and every duration is exact (a gap
 * upstream, which the base class follows, restarts that count); at EOS
 * the element encodes as many frames again as the delay needs, so that every
 * input sample is in the output, and the segment it passes on stops late
 * enough that nothing downstream cuts those frames.
 *
 * With vbr on, each frame has the lowest bit rate that codes it under its
 * mask, so frame sizes vary; the stamps and durations still come from the
 * samples alone, and the caps name no bit rate (the tags give VBR's range).
 * With free-format on, the frames carry bit rate index 0 at any whole
 * kbit/s.
 *
 * With dab on, the frames are DAB (Eureka-147) audio frames: each call's PAD
 * comes from libaencpad (a dynamic label from the dls property or from the
 * stream's tags, slides from a folder), and the library gives each frame
 * one call late, so frame k leaves with call k + 1 and the drain makes one
 * call more. The frames' spans, and so their stamps, are the same.
 */
#include "aencmp2enc.h"

#include <glib/gstdio.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include "aenc_defaults.h"

GST_DEBUG_CATEGORY_STATIC(aenc_mp2_enc_debug);
#define GST_CAT_DEFAULT aenc_mp2_enc_debug

enum {
  PROP_0,
  PROP_BITRATE,
  PROP_MODE,
  PROP_ERROR_PROTECTION,
  PROP_COPYRIGHT,
  PROP_ORIGINAL,
  PROP_EMPHASIS,
  PROP_LAYER,
  PROP_HIGH_QUALITY,
  PROP_PROFILE,
  PROP_DAB,
  PROP_PAD_LENGTH,
  PROP_DLS,
  PROP_SLS,
  PROP_SLS_INTERVAL,
  PROP_VBR,
  PROP_VBR_LEVEL,
  PROP_VBR_MAX_BITRATE,
  PROP_VBR_MIN_BITRATE,
  PROP_FREE_FORMAT,
  PROP_ATH_LEVEL,
  PROP_PRIVATE_BIT
};

#define DEFAULT_BITRATE 0
#define DEFAULT_MODE GST_AENC_MODE_AUTO
#define DEFAULT_ERROR_PROTECTION TRUE
#define DEFAULT_COPYRIGHT FALSE
#define DEFAULT_ORIGINAL TRUE
#define DEFAULT_EMPHASIS GST_AENC_EMPHASIS_NONE
#define DEFAULT_LAYER 2
#define DEFAULT_HIGH_QUALITY FALSE
#define DEFAULT_PROFILE GST_AENC_PROFILE_TUNED
#define DEFAULT_DAB FALSE
#define DEFAULT_PAD_LENGTH 0
#define DEFAULT_SLS_INTERVAL 10
#define DEFAULT_VBR FALSE
#define DEFAULT_VBR_LEVEL 0
#define DEFAULT_VBR_MAX_BITRATE 0
#define DEFAULT_VBR_MIN_BITRATE 0
#define DEFAULT_FREE_FORMAT FALSE
#define DEFAULT_ATH_LEVEL 0
#define DEFAULT_PRIVATE_BIT FALSE

/* The library's delay: decoded sample 481 + i is input sample i. */
#define CODEC_DELAY 481

#define RATES "16000, 22050, 24000, 32000, 44100, 48000"
#define LOWEST_RATE 16000
#define RAW_CAPS(rates)                                      \
  "audio/x-raw, format = (string) { S16LE, S32LE, F32LE }, " \
  "layout = (string) interleaved, rate = (int) { " rates     \
  " }, "                                                     \
  "channels = (int) [ 1, 2 ]"

/* The PAD lengths of the automatic pad-length: room for slides (a variable
   size X-PAD of 56 bytes), else for a label (a short X-PAD), which the
   stream's tags may bring at any time. */
#define SLIDES_PAD_BYTES 58
#define LABEL_PAD_BYTES 6

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(RAW_CAPS(RATES)));

/* What the sink pad takes with dab on: the rates of DAB audio frames. */
static GstStaticCaps dab_sink_caps = GST_STATIC_CAPS(RAW_CAPS("48000, 24000"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) 1, mpegaudioversion = (int) [ 1, 2 ], "
                    "layer = (int) [ 1, 2 ], rate = (int) { " RATES " }, "
                    "channels = (int) [ 1, 2 ], parsed = (boolean) true"));

G_DEFINE_TYPE(GstAencMp2Enc, gst_aenc_mp2_enc, GST_TYPE_AUDIO_ENCODER);

#define GST_TYPE_AENC_MODE (gst_aenc_mode_get_type())
static GType gst_aenc_mode_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {
      {GST_AENC_MODE_AUTO, "Auto: mono for mono input, else joint stereo where it pays", "auto"},
      {GST_AENC_MODE_STEREO, "Stereo", "stereo"},
      {GST_AENC_MODE_JOINT, "Joint stereo", "joint"},
      {GST_AENC_MODE_DUAL, "Dual channel", "dual"},
      {GST_AENC_MODE_MONO, "Mono", "mono"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstAencMode", values));
  return type;
}

#define GST_TYPE_AENC_EMPHASIS (gst_aenc_emphasis_get_type())
static GType gst_aenc_emphasis_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {{GST_AENC_EMPHASIS_NONE, "No emphasis", "none"},
                                      {GST_AENC_EMPHASIS_5, "50/15 \u00b5s", "5"},
                                      {GST_AENC_EMPHASIS_CCIT, "CCITT J.17", "ccit"},
                                      {0, NULL, NULL}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstAencEmphasis", values));
  return type;
}

#define GST_TYPE_AENC_PROFILE (gst_aenc_profile_get_type())
static GType gst_aenc_profile_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {
      {GST_AENC_PROFILE_TUNED, "Tuned: model and allocation tuned for sound", "tuned"},
      {GST_AENC_PROFILE_STANDARD, "Standard: the original model, fixed byte for byte", "standard"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstAencProfile", values));
  return type;
}

static const char *ModeName(int mode) {
  static const char *const names[] = {"stereo", "joint stereo", "dual channel", "mono"};
  return mode >= 0 && mode < 4 ? names[mode] : "?";
}

/* Writes the host parameters for bit rate kbps into an initialised context;
   padBytes > 0 makes DAB frames with that much PAD. Returns FALSE when the
   context could not take the DAB option (out of memory). */
static gboolean StoreParameters(GstAencMp2Enc *self, AENCContext *c, int mode, int kbps,
                                int padBytes) {
  c->layer = self->layer;
  c->mode = mode;
  c->sampleRate = self->rate;
  c->bitrate = (uint32_t)kbps * 1000u;
  c->protection = self->error_protection ? 1 : 0;
  c->copyright = self->copyright ? 1 : 0;
  c->original = self->original ? 1 : 0;
  c->emphasis = (int32_t)self->emphasis;
  c->highQuality = self->high_quality ? 1 : 0;
  c->maskingOff = 0;
  /* Samples are handed over at 2^23 full scale. */
  c->inputGain = 1.0f / 256.0f;
  c->ancillaryUnitBits = 1;
  c->ancillaryUnitsPerCall = 0;
  AENCSetOption_C(c, AENC_OPTION_PROFILE, (int)self->profile);
  if (padBytes == 0) {
    AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
    return TRUE;
  }
  /* DAB frames take 24 kHz without the lower rates' option. */
  c->ancillaryUnitBits = 8;
  c->ancillaryUnitsPerCall = (uint32_t)padBytes;
  return AENCSetOption_C(c, AENC_OPTION_DAB, 1) == 1;
}

/* The bit rates (kbit/s) that validation accepts for mode, ascending, into
   rates (room for kMaxRates); returns how many. */
enum { kMaxRates = 56 };
static int AllowedRates(GstAencMp2Enc *self, AENCContext *scratch, int mode, int padBytes,
                        int *rates) {
  int count = 0;
  for (int kbps = 8; kbps <= 448 && count < kMaxRates; kbps += 8) {
    AENCEntry_C(scratch);
    const int ok =
        StoreParameters(self, scratch, mode, kbps, padBytes) && AENCCheckParameters_C(scratch);
    uint32_t last;
    int bits;
    AENCClose_C(scratch, &last, &bits);
    if (ok) rates[count++] = kbps;
  }
  return count;
}

static void FreeContext(GstAencMp2Enc *self) {
  if (self->context == NULL) return;
  uint32_t last;
  int bits;
  AENCClose_C(self->context, &last, &bits);
  g_free(self->context);
  self->context = NULL;
}

static void ResetCounters(GstAencMp2Enc *self) {
  self->samples_in = 0;
  self->calls = 0;
  self->samples_out = 0;
  self->first_pts = GST_CLOCK_TIME_NONE;
  self->held_samples = 0;
}

/* Forgets the slide on air. */
static void ClearSlide(GstAencMp2Enc *self) {
  g_clear_pointer(&self->slide_name, g_free);
  g_clear_pointer(&self->slide_data, g_bytes_unref);
}

static void FreeDab(GstAencMp2Enc *self) {
  APadClose(self->pad);
  self->pad = NULL;
  self->stream_dab = FALSE;
  self->pad_bytes = 0;
  g_clear_pointer(&self->slides, g_free);
  ClearSlide(self);
}

/* The DAB settings of a stream, taken under the object lock. */
typedef struct {
  gboolean dab;
  int pad_length; /* as set, 0 = automatic */
  int pad_bytes;  /* as used */
  gboolean label; /* dls is set */
  gchar *slides;  /* sls, NULL when unset */
  int interval;
} DabSettings;

static void TakeDabSettings(GstAencMp2Enc *self, DabSettings *d) {
  GST_OBJECT_LOCK(self);
  d->dab = self->dab;
  d->pad_length = self->pad_length;
  d->label = self->dls != NULL && self->dls[0] != '\0';
  d->slides = self->sls != NULL && self->sls[0] != '\0' ? g_strdup(self->sls) : NULL;
  d->interval = self->sls_interval;
  GST_OBJECT_UNLOCK(self);
  d->pad_bytes = 0;
  if (d->dab)
    d->pad_bytes = d->pad_length != 0  ? d->pad_length
                   : d->slides != NULL ? SLIDES_PAD_BYTES
                                       : LABEL_PAD_BYTES;
}

/* The settings that DAB frames do not take; posts an element error naming
   the setting and returns FALSE. */
static gboolean CheckDabSettings(GstAencMp2Enc *self, const DabSettings *d) {
  if (self->rate != 48000 && self->rate != 24000) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("dab: DAB audio frames are 48000 or 24000 Hz, not %d Hz (audioresample "
                       "before the encoder converts)",
                       self->rate),
                      (NULL));
    return FALSE;
  }
  if (self->layer != 2) {
    GST_ELEMENT_ERROR(
        self, STREAM, FORMAT,
        ("layer: DAB audio frames are Layer II; layer=%d does not go with dab", self->layer),
        (NULL));
    return FALSE;
  }
  if (!self->error_protection) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("error-protection: DAB audio frames carry a CRC; error-protection=false "
                       "does not go with dab"),
                      (NULL));
    return FALSE;
  }
  if (self->emphasis != GST_AENC_EMPHASIS_NONE) {
    GST_ELEMENT_ERROR(
        self, STREAM, FORMAT,
        ("emphasis: DAB audio frames have no emphasis; emphasis=%s does not go with dab",
         self->emphasis == GST_AENC_EMPHASIS_5 ? "5" : "ccit"),
        (NULL));
    return FALSE;
  }
  const int n = d->pad_bytes;
  if (n != APAD_FPAD_ONLY_BYTES && n != APAD_SHORT_XPAD_BYTES &&
      (n < APAD_MIN_VARIABLE_BYTES || n > APAD_MAX_PAD_BYTES)) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("pad-length: %d is not a PAD length; choose 2, 6 or 8 to 198", n), (NULL));
    return FALSE;
  }
  if (d->label && n == APAD_FPAD_ONLY_BYTES) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("pad-length: 2 bytes (F-PAD only) carry no label; dls needs 6 or more"),
                      (NULL));
    return FALSE;
  }
  if (d->slides != NULL && n < APAD_MIN_VARIABLE_BYTES) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("pad-length: %d bytes carry no slides; sls needs 8 or more", n), (NULL));
    return FALSE;
  }
  if (d->slides != NULL && !g_file_test(d->slides, G_FILE_TEST_IS_DIR)) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("sls: %s is not a folder", d->slides), (NULL));
    return FALSE;
  }
  return TRUE;
}

/* The rate and coding settings of a stream, taken under the object lock. */
typedef struct {
  gboolean vbr;
  int vbr_level;
  int vbr_max; /* kbit/s as set, 0 = automatic */
  int vbr_min;
  gboolean free_format;
  int ath_level;
  gboolean private_bit;
} CodingSettings;

static void TakeCodingSettings(GstAencMp2Enc *self, CodingSettings *s) {
  GST_OBJECT_LOCK(self);
  s->vbr = self->vbr;
  s->vbr_level = self->vbr_level;
  s->vbr_max = self->vbr_max_bitrate;
  s->vbr_min = self->vbr_min_bitrate;
  s->free_format = self->free_format;
  s->ath_level = self->ath_level;
  s->private_bit = self->private_bit;
  GST_OBJECT_UNLOCK(self);
}

/* "Layer II joint stereo at 44100 Hz", for the error messages. */
static gchar *StreamName(GstAencMp2Enc *self, int mode) {
  return g_strdup_printf("%s%s %s at %d Hz", AencIsMpeg2Rate(self->rate) ? "MPEG-2 " : "",
                         self->layer == 1 ? "Layer I" : "Layer II", ModeName(mode), self->rate);
}

static gchar *RateList(const int *rates, int count) {
  GString *list = g_string_new(NULL);
  for (int i = 0; i < count; ++i) g_string_append_printf(list, "%s%d", i ? ", " : "", rates[i]);
  return g_string_free(list, FALSE);
}

static gboolean RateIn(const int *rates, int count, int kbps) {
  for (int i = 0; i < count; ++i)
    if (rates[i] == kbps) return TRUE;
  return FALSE;
}

/* VBR's range for mode: the highest rate into *max, the lowest into *min,
   each from its property or, at 0, the end of the mode's list. Posts an
   element error naming the property and returns FALSE when either is not a
   rate of the list or the lowest lies above the highest. */
static gboolean VbrRange(GstAencMp2Enc *self, AENCContext *scratch, int mode,
                         const CodingSettings *s, int *max, int *min) {
  int rates[kMaxRates];
  const int count = AllowedRates(self, scratch, mode, 0, rates);
  *max = s->vbr_max != 0 || count == 0 ? s->vbr_max : rates[count - 1];
  *min = s->vbr_min != 0 || count == 0 ? s->vbr_min : rates[0];
  const char *bad = !RateIn(rates, count, *max)   ? "vbr-max-bitrate"
                    : !RateIn(rates, count, *min) ? "vbr-min-bitrate"
                                                  : NULL;
  if (bad != NULL) {
    gchar *name = StreamName(self, mode);
    gchar *list = RateList(rates, count);
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("%s: %d kbit/s is not allowed in %s; choose one of: %s", bad,
                       RateIn(rates, count, *max) ? *min : *max, name, list),
                      (NULL));
    g_free(name);
    g_free(list);
    return FALSE;
  }
  if (*min > *max) {
    GST_ELEMENT_ERROR(
        self, STREAM, FORMAT,
        ("vbr-min-bitrate: %d kbit/s is above the highest rate, %d kbit/s (vbr-max-bitrate)", *min,
         *max),
        (NULL));
    return FALSE;
  }
  return TRUE;
}

/* Free format takes any whole kbit/s from the lowest rate of the list that
   the mode allows to the highest rate of the layer's list. Posts an element
   error and returns FALSE for a rate outside that range. */
static gboolean CheckFreeFormatRate(GstAencMp2Enc *self, AENCContext *scratch, int mode, int kbps) {
  int rates[kMaxRates];
  const int count = AllowedRates(self, scratch, mode, 0, rates);
  const gboolean lower = AencIsMpeg2Rate(self->rate);
  const int lo = count > 0 ? rates[0] : 0;
  const int hi = self->layer == 1 ? (lower ? 256 : 448) : (lower ? 160 : 384);
  if (kbps >= lo && kbps <= hi) return TRUE;
  gchar *name = StreamName(self, mode);
  GST_ELEMENT_ERROR(
      self, STREAM, FORMAT,
      ("bitrate: %d kbit/s is outside free format's %d to %d kbit/s in %s", kbps, lo, hi, name),
      (NULL));
  g_free(name);
  return FALSE;
}

/* The options beyond the host parameters. Each at its default sets what
   AENCEntry_C stored, so the bytes are the plain stream's. */
static void StoreOptions(AENCContext *c, const CodingSettings *s, int minKbps) {
  AENCSetOption_C(c, AENC_OPTION_ATH_LEVEL, s->ath_level);
  AENCSetOption_C(c, AENC_OPTION_PRIVATE_BIT, s->private_bit ? 1 : 0);
  if (s->vbr) {
    AENCSetOption_C(c, AENC_OPTION_VBR, 1);
    AENCSetOption_C(c, AENC_OPTION_VBR_LEVEL, s->vbr_level);
    AENCSetOption_C(c, AENC_OPTION_VBR_MIN_BITRATE, minKbps * 1000);
  }
  if (s->free_format) AENCSetOption_C(c, AENC_OPTION_FREE_FORMAT, 1);
}

/* Validates the properties for the negotiated input and opens a fresh
   stream in self->context (and with dab a fresh PAD encoder). Posts an
   element error naming the setting and returns FALSE when they do not make
   a valid stream. */
static gboolean OpenStream(GstAencMp2Enc *self) {
  AENCContext *c = g_malloc0(sizeof *c);
  AENCContext *scratch = g_malloc0(sizeof *scratch);
  APadEncoder *pad = NULL;
  gboolean ok = FALSE;
  int rates[kMaxRates];
  DabSettings dab;
  TakeDabSettings(self, &dab);
  const int padBytes = dab.pad_bytes;
  if (dab.dab && !CheckDabSettings(self, &dab)) goto done;
  CodingSettings coding;
  TakeCodingSettings(self, &coding);
  if (dab.dab && (coding.vbr || coding.free_format)) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                      ("%s: DAB audio frames have one bit rate of the table; %s does not go with "
                       "dab",
                       coding.vbr ? "vbr" : "free-format", coding.vbr ? "vbr" : "free-format"),
                      (NULL));
    goto done;
  }
  if (coding.vbr && coding.free_format) {
    GST_ELEMENT_ERROR(
        self, STREAM, FORMAT,
        ("free-format: a free-format stream has one bit rate; free-format does not go with vbr"),
        (NULL));
    goto done;
  }
  int kbps = self->bitrate;
  int minKbps = 0;
  int mode = (int)self->mode;
  const gboolean standard = self->profile == GST_AENC_PROFILE_STANDARD;
  if (coding.vbr) {
    /* As the command does: the mode for the highest rate (the highest of
       all when it is automatic), then the range for the mode. */
    if (self->mode == GST_AENC_MODE_AUTO)
      mode = AencAutoMode(self->in_channels, standard, coding.vbr_max != 0 ? coding.vbr_max : 384);
    if (!VbrRange(self, scratch, mode, &coding, &kbps, &minKbps)) goto done;
  } else if (self->mode == GST_AENC_MODE_AUTO) {
    /* As the command does: the rate of the input's mode (mono, or stereo),
       then the mode for that rate. */
    if (kbps == 0) {
      const int inputMode = self->in_channels == 1 ? 3 : 0;
      const int count = AllowedRates(self, scratch, inputMode, padBytes, rates);
      kbps = AencNearestKbps(rates, count, AencDefaultTargetKbps(inputMode, self->rate));
    }
    mode = AencAutoMode(self->in_channels, standard, kbps);
  } else if (kbps == 0) {
    const int count = AllowedRates(self, scratch, mode, padBytes, rates);
    kbps = AencNearestKbps(rates, count, AencDefaultTargetKbps(mode, self->rate));
  }
  if (coding.free_format && !CheckFreeFormatRate(self, scratch, mode, kbps)) goto done;
  if (!AENCEntry_C(c) || !StoreParameters(self, c, mode, kbps, padBytes)) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("out of memory"), (NULL));
    AENCClose_C(c, NULL, NULL);
    goto done;
  }
  StoreOptions(c, &coding, minKbps);
  if (!AENCCheckParameters_C(c)) {
    const int code = AENCGetError_C(c);
    const char *layer = self->layer == 1 ? "Layer I" : "Layer II";
    const char *mpeg = AencIsMpeg2Rate(self->rate) ? "MPEG-2 " : "";
    if (code == AENC_ERROR_BITRATE || code == AENC_ERROR_ANCILLARY) {
      const int count = AllowedRates(self, scratch, mode, padBytes, rates);
      GString *list = g_string_new(NULL);
      for (int i = 0; i < count; ++i) g_string_append_printf(list, "%s%d", i ? ", " : "", rates[i]);
      if (code == AENC_ERROR_BITRATE)
        GST_ELEMENT_ERROR(
            self, STREAM, FORMAT,
            ("bitrate: %d kbit/s is not allowed in %s%s %s at %d Hz; choose one of: "
             "%s",
             kbps, mpeg, layer, ModeName(mode), self->rate, list->str),
            ("bitrate %d, mode %d, layer %d, rate %d", kbps, mode, self->layer, self->rate));
      else
        GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                          ("pad-length: %d PAD bytes leave no room for the audio at %d kbit/s "
                           "(%s at %d Hz); choose a smaller pad-length or a bitrate of: %s",
                           padBytes, kbps, ModeName(mode), self->rate, list->str),
                          (NULL));
      g_string_free(list, TRUE);
    } else {
      GST_ELEMENT_ERROR(
          self, STREAM, FORMAT,
          ("invalid encoder settings for %s%s at %d Hz (error %d)", mpeg, layer, self->rate, code),
          (NULL));
    }
    uint32_t last;
    int bits;
    AENCClose_C(c, &last, &bits);
    goto done;
  }
  if (dab.dab) {
    int error = APAD_OK;
    pad = APadOpen(padBytes, &error);
    if (pad == NULL) {
      GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("PAD encoder: %s", APadErrorString(error)),
                        (NULL));
      AENCClose_C(c, NULL, NULL);
      goto done;
    }
  }
  FreeContext(self);
  FreeDab(self);
  self->context = c;
  c = NULL;
  self->out_channels = mode == 3 ? 1 : 2;
  self->stream_vbr = coding.vbr;
  self->kbps = kbps;
  self->min_kbps = coding.vbr ? minKbps : kbps;
  ResetCounters(self);
  if (dab.dab) {
    self->stream_dab = TRUE;
    self->pad = pad;
    pad = NULL;
    self->pad_bytes = padBytes;
    self->slides = dab.slides;
    dab.slides = NULL;
    self->slide_samples = (guint64)dab.interval * (guint64)self->rate;
    self->next_slide = 0;
    /* The label goes to the new PAD encoder with the first call. */
    GST_OBJECT_LOCK(self);
    self->label_changed = TRUE;
    GST_OBJECT_UNLOCK(self);
  }
  ok = TRUE;
done:
  APadClose(pad);
  g_free(dab.slides);
  g_free(c);
  g_free(scratch);
  return ok;
}

static gboolean gst_aenc_mp2_enc_set_format(GstAudioEncoder *enc, GstAudioInfo *info) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  self->rate = GST_AUDIO_INFO_RATE(info);
  self->in_channels = GST_AUDIO_INFO_CHANNELS(info);
  self->format = GST_AUDIO_INFO_FORMAT(info);
  if (!OpenStream(self)) return FALSE;

  GstCaps *caps = gst_caps_new_simple(
      "audio/mpeg", "mpegversion", G_TYPE_INT, 1, "mpegaudioversion", G_TYPE_INT,
      AencIsMpeg2Rate(self->rate) ? 2 : 1, "layer", G_TYPE_INT, self->layer, "rate", G_TYPE_INT,
      self->rate, "channels", G_TYPE_INT, self->out_channels, "parsed", G_TYPE_BOOLEAN, TRUE, NULL);
  const gboolean set = gst_audio_encoder_set_output_format(enc, caps);
  gst_caps_unref(caps);
  if (!set) return FALSE;
  /* The caps name no bit rate, which VBR changes from frame to frame; the
     tags give the rate of a constant-rate stream and VBR's range. */
  GstTagList *tags = gst_tag_list_new_empty();
  if (self->stream_vbr)
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_MAXIMUM_BITRATE,
                     (guint)self->kbps * 1000u, GST_TAG_MINIMUM_BITRATE,
                     (guint)self->min_kbps * 1000u, NULL);
  else
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_BITRATE, (guint)self->kbps * 1000u,
                     GST_TAG_NOMINAL_BITRATE, (guint)self->kbps * 1000u, NULL);
  gst_audio_encoder_merge_tags(enc, tags, GST_TAG_MERGE_REPLACE);
  gst_tag_list_unref(tags);

  gst_audio_encoder_set_frame_samples_min(enc, AENC_SAMPLES_PER_CALL);
  gst_audio_encoder_set_frame_samples_max(enc, AENC_SAMPLES_PER_CALL);
  gst_audio_encoder_set_frame_max(enc, 1);
  /* The delay, and the samples that wait for a whole call (DAB frames wait
     for one call more). */
  const int held = self->stream_dab ? AENC_SAMPLES_PER_CALL : 0;
  const GstClockTime latency =
      gst_util_uint64_scale_int(CODEC_DELAY + AENC_SAMPLES_PER_CALL + held, GST_SECOND, self->rate);
  gst_audio_encoder_set_latency(enc, latency, latency);
  return TRUE;
}

/* One call's input at 2^23 full scale: n samples per channel from data,
   silence after them. Floats in -1..1 keep their exact value. */
static void ConvertInput(GstAencMp2Enc *self, const guint8 *data, guint n) {
  const int ch = self->in_channels;
  for (guint i = 0; i < AENC_SAMPLES_PER_CALL; ++i) {
    int32_t v[2] = {0, 0};
    for (int k = 0; k < ch && i < n; ++k) {
      const guint index = i * (guint)ch + (guint)k;
      switch (self->format) {
        case GST_AUDIO_FORMAT_S16LE: {
          gint16 s;
          memcpy(&s, data + 2 * index, sizeof s);
          v[k] = (int32_t)GINT16_FROM_LE(s) * 256;
          break;
        }
        case GST_AUDIO_FORMAT_S32LE: {
          gint32 s;
          memcpy(&s, data + 4 * index, sizeof s);
          v[k] = GINT32_FROM_LE(s) >> 8;
          break;
        }
        default: {
          float f;
          memcpy(&f, data + 4 * index, sizeof f);
          double d = (double)f * 8388608.0;
          if (!(d == d)) d = 0.0;  // NaN
          if (d > 2147483647.0) d = 2147483647.0;
          if (d < -2147483648.0) d = -2147483648.0;
          v[k] = (int32_t)lrint(d);
          break;
        }
      }
    }
    if (ch == 1) v[1] = v[0];
    if (self->out_channels == 1 && ch == 2) {
      /* Mono from two channels: their mean. */
      v[0] = (int32_t)(((int64_t)v[0] + v[1]) / 2);
    }
    self->left[i] = v[0];
    self->right[i] = v[1];
  }
}

/* At most 128 bytes of text, cut at a character boundary, made valid UTF-8;
   NULL for NULL or an empty text. */
static gchar *LabelText(const gchar *text) {
  if (text == NULL || text[0] == '\0') return NULL;
  gchar *valid = g_utf8_make_valid(text, -1);
  const gchar *end = valid;
  while (*end != '\0') {
    const gchar *next = g_utf8_next_char(end);
    if (next - valid > APAD_MAX_LABEL_BYTES) break;
    end = next;
  }
  if (*end != '\0') GST_INFO("label cut to %d bytes: %s", (int)(end - valid), valid);
  gchar *cut = g_strndup(valid, (gsize)(end - valid));
  g_free(valid);
  return cut;
}

/* Hands a new label to the PAD encoder: dls, or else "Artist - Title" from
   the tags (or whichever of the two they have), tagged for DL Plus. */
static void TakeLabel(GstAencMp2Enc *self) {
  GST_OBJECT_LOCK(self);
  if (!self->label_changed) {
    GST_OBJECT_UNLOCK(self);
    return;
  }
  self->label_changed = FALSE;
  gchar *text = NULL, *artist = NULL, *title = NULL;
  if (self->dls != NULL && self->dls[0] != '\0') {
    text = LabelText(self->dls);
  } else if (self->tag_artist != NULL || self->tag_title != NULL) {
    artist = g_strdup(self->tag_artist);
    title = g_strdup(self->tag_title);
    gchar *joined = artist != NULL && title != NULL ? g_strconcat(artist, " - ", title, NULL)
                                                    : g_strdup(artist != NULL ? artist : title);
    text = LabelText(joined);
    g_free(joined);
  }
  GST_OBJECT_UNLOCK(self);
  if (self->pad_bytes == APAD_FPAD_ONLY_BYTES) {
    if (text != NULL) GST_INFO_OBJECT(self, "pad-length 2 carries no label: \"%s\" not sent", text);
  } else {
    const int rc = APadSetLabel(self->pad, text, artist, title);
    if (rc != APAD_OK)
      GST_WARNING_OBJECT(self, "label \"%s\" not sent: %s", text, APadErrorString(rc));
    else
      GST_DEBUG_OBJECT(self, "label \"%s\"", text != NULL ? text : "(none)");
  }
  g_free(text);
  g_free(artist);
  g_free(title);
}

static gint CompareNames(gconstpointer a, gconstpointer b) {
  return strcmp(*(const gchar *const *)a, *(const gchar *const *)b);
}

/* The next picture of the slides' folder, read anew, after the one on air
   in name order: JPEG and PNG files of at most 51200 bytes (others are
   skipped with a warning). The slide on air stays when it is the only one,
   unchanged, so that its carousel goes on. An empty folder stops the
   slideshow. */
static void NextSlide(GstAencMp2Enc *self) {
  GError *error = NULL;
  GDir *dir = g_dir_open(self->slides, 0, &error);
  if (dir == NULL) {
    GST_WARNING_OBJECT(self, "sls: %s", error->message);
    g_error_free(error);
    return;
  }
  GPtrArray *names = g_ptr_array_new_with_free_func(g_free);
  for (const gchar *name; (name = g_dir_read_name(dir)) != NULL;)
    if (name[0] != '.') g_ptr_array_add(names, g_strdup(name));
  g_dir_close(dir);
  g_ptr_array_sort(names, CompareNames);
  guint first = 0;
  if (self->slide_name != NULL)
    while (first < names->len &&
           strcmp((const gchar *)g_ptr_array_index(names, first), self->slide_name) <= 0)
      ++first;
  gboolean shown = FALSE;
  for (guint k = 0; k < names->len && !shown; ++k) {
    const gchar *name = g_ptr_array_index(names, (first + k) % names->len);
    gchar *path = g_build_filename(self->slides, name, NULL);
    GStatBuf st;
    gchar *data = NULL;
    gsize size = 0;
    if (g_stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      /* Not a file: a folder, or gone since the listing. */
    } else if (st.st_size > APAD_MAX_SLIDE_BYTES) {
      GST_WARNING_OBJECT(self, "slide %s skipped: %" G_GINT64_FORMAT " bytes, over %d", path,
                         (gint64)st.st_size, APAD_MAX_SLIDE_BYTES);
    } else if (!g_file_get_contents(path, &data, &size, &error)) {
      GST_WARNING_OBJECT(self, "slide %s skipped: %s", path, error->message);
      g_clear_error(&error);
    } else {
      GBytes *bytes = g_bytes_new_take(data, size);
      data = NULL;
      if (self->slide_name != NULL && strcmp(name, self->slide_name) == 0 &&
          g_bytes_equal(bytes, self->slide_data)) {
        shown = TRUE; /* still on air */
        g_bytes_unref(bytes);
      } else {
        gchar *utf8 = g_filename_to_utf8(name, -1, NULL, NULL, NULL);
        const gchar *title = utf8 != NULL && strlen(utf8) <= APAD_MAX_NAME_BYTES ? utf8 : NULL;
        const int rc = APadSetSlide(self->pad, g_bytes_get_data(bytes, NULL), size, title);
        g_free(utf8);
        if (rc == APAD_OK) {
          GST_DEBUG_OBJECT(self, "slide %s", path);
          ClearSlide(self);
          self->slide_name = g_strdup(name);
          self->slide_data = bytes;
          shown = TRUE;
        } else {
          GST_WARNING_OBJECT(self, "slide %s skipped: %s", path, APadErrorString(rc));
          g_bytes_unref(bytes);
        }
      }
    }
    g_free(path);
  }
  if (!shown && self->slide_name != NULL) {
    GST_DEBUG_OBJECT(self, "no slides in %s", self->slides);
    APadSetSlide(self->pad, NULL, 0, NULL);
    ClearSlide(self);
  }
  g_ptr_array_unref(names);
}

/* The PAD of the next call as its ancillary words, most significant byte
   first. */
static const uint32_t *NextPad(GstAencMp2Enc *self) {
  TakeLabel(self);
  if (self->slides != NULL && self->calls * AENC_SAMPLES_PER_CALL >= self->next_slide) {
    NextSlide(self);
    self->next_slide += self->slide_samples;
  }
  APadNextFrame(self->pad, self->pad_frame);
  memset(self->ancillary, 0, sizeof self->ancillary);
  for (int i = 0; i < self->pad_bytes; ++i)
    self->ancillary[i / 4] |= (uint32_t)self->pad_frame[i] << (24 - 8 * (i % 4));
  return self->ancillary;
}

/* Encodes the prepared call and finishes its frames; samples is the number
   of input samples per channel the call consumed. A DAB frame leaves with
   the call after its own, so it finishes the samples of the call before. */
static GstFlowReturn EncodeCall(GstAencMp2Enc *self, guint samples) {
  GstAudioEncoder *enc = GST_AUDIO_ENCODER(self);
  AENCContext *c = self->context;
  const uint32_t *ancillary = self->stream_dab ? NextPad(self) : NULL;
  AENCFrameEncode_C(c, self->left, self->right, ancillary, self->output);
  self->calls += 1;
  const gboolean held = self->stream_dab && self->calls == 1;
  if (c->configured != 1 || (c->framesWritten < 1 && !held)) {
    GST_ELEMENT_ERROR(self, LIBRARY, ENCODE, ("encoding failed"), (NULL));
    return GST_FLOW_ERROR;
  }
  const guint8 *bytes = (const guint8 *)self->output;
  const int frames = c->framesWritten;
  guint left = samples;
  if (self->stream_dab) {
    left = self->held_samples;
    self->held_samples = samples;
  }
  GstFlowReturn ret = GST_FLOW_OK;
  for (int k = 0; k < frames && ret == GST_FLOW_OK; ++k) {
    /* A frame starts 32 bits before its header's last bit + 1. */
    const gsize start = (gsize)(c->headerEndBits[k] + 1) / 8 - 4;
    const gsize end =
        k + 1 < frames ? (gsize)(c->headerEndBits[k + 1] + 1) / 8 - 4 : (gsize)c->outBytes;
    GstBuffer *buf = gst_audio_encoder_allocate_output_buffer(enc, end - start);
    gst_buffer_fill(buf, 0, bytes + start, end - start);
    const guint share = AENC_SAMPLES_PER_CALL / (guint)frames;
    const guint used = left < share || k + 1 == frames ? left : share;
    left -= used;
    ret = gst_audio_encoder_finish_frame(enc, buf, (gint)used);
  }
  return ret;
}

static GstFlowReturn gst_aenc_mp2_enc_handle_frame(GstAudioEncoder *enc, GstBuffer *buffer) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  if (self->context == NULL) return GST_FLOW_NOT_NEGOTIATED;
  if (buffer == NULL) {
    /* Drain: silence until the frames hold every input sample after the
       delay. */
    GstFlowReturn ret = GST_FLOW_OK;
    if (self->samples_in == 0) return ret;
    const guint64 held = self->stream_dab ? 1 : 0;
    while (ret == GST_FLOW_OK &&
           (self->calls - held) * AENC_SAMPLES_PER_CALL < self->samples_in + CODEC_DELAY) {
      memset(self->left, 0, sizeof self->left);
      memset(self->right, 0, sizeof self->right);
      ret = EncodeCall(self, 0);
    }
    return ret;
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const guint bpf = (guint)(self->in_channels * (self->format == GST_AUDIO_FORMAT_S16LE ? 2 : 4));
  guint n = (guint)(map.size / bpf);
  if (n > AENC_SAMPLES_PER_CALL) n = AENC_SAMPLES_PER_CALL;
  if (self->samples_in == 0 && GST_BUFFER_PTS_IS_VALID(buffer))
    self->first_pts = GST_BUFFER_PTS(buffer);
  ConvertInput(self, map.data, n);
  gst_buffer_unmap(buffer, &map);
  self->samples_in += n;
  return EncodeCall(self, n);
}

/* Stamps each frame with its span of the stream. */
static GstFlowReturn gst_aenc_mp2_enc_pre_push(GstAudioEncoder *enc, GstBuffer **buffer) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  const guint64 frame = self->layer == 1 ? 384 : 1152;
  *buffer = gst_buffer_make_writable(*buffer);
  GstClockTime base = GST_CLOCK_TIME_IS_VALID(self->first_pts) ? self->first_pts : 0;
  GstClockTime pts = base + gst_util_uint64_scale_int(self->samples_out, GST_SECOND, self->rate);
  /* The base class follows upstream's timestamps across a gap (within its
     "tolerance" it keeps them perfect); where its stamp lies more than a
     frame from ours, the stream's time starts again from its stamp. */
  const GstClockTime upstream = GST_BUFFER_PTS(*buffer);
  const GstClockTime span = gst_util_uint64_scale_int(frame, GST_SECOND, self->rate);
  const GstClockTime done = gst_util_uint64_scale_int(self->samples_out, GST_SECOND, self->rate);
  if (GST_CLOCK_TIME_IS_VALID(upstream) && (upstream > pts + span || upstream + span < pts) &&
      upstream >= done) {
    self->first_pts = base = upstream - done;
    pts = upstream;
  }
  self->samples_out += frame;
  const GstClockTime next =
      base + gst_util_uint64_scale_int(self->samples_out, GST_SECOND, self->rate);
  GST_BUFFER_PTS(*buffer) = pts;
  GST_BUFFER_DTS(*buffer) = pts;
  GST_BUFFER_DURATION(*buffer) = next - pts;
  GST_BUFFER_OFFSET(*buffer) = self->samples_out - frame;
  GST_BUFFER_OFFSET_END(*buffer) = self->samples_out;
  return GST_FLOW_OK;
}

/* The frames run on past the last input sample by the delay and the rest of
   the last call, up to 481 + 1151 samples. A segment that stops at the last
   input sample, as a demuxer's does, would cut them: a sink drops a frame
   that starts after the stop, and a decoder after it clips the samples past
   the stop. So the segment passed downstream stops that much later (the
   delay and a whole call at the lowest rate, which covers every rate and a
   caps change within the segment); the input is still clipped to upstream's
   stop. */
/* A tag string, NULL when absent or empty. */
static gchar *TagString(const GstTagList *tags, const gchar *tag) {
  gchar *value = NULL;
  if (gst_tag_list_get_string(tags, tag, &value) && value[0] != '\0') return value;
  g_free(value);
  return NULL;
}

/* Tags with an artist or a title make the label (unless dls is set): a new
   one when either differs from the last. */
static void TakeTags(GstAencMp2Enc *self, GstEvent *event) {
  GstTagList *tags = NULL;
  gst_event_parse_tag(event, &tags);
  gchar *artist = TagString(tags, GST_TAG_ARTIST);
  gchar *title = TagString(tags, GST_TAG_TITLE);
  if (artist == NULL && title == NULL) return;
  GST_OBJECT_LOCK(self);
  if (g_strcmp0(artist, self->tag_artist) != 0 || g_strcmp0(title, self->tag_title) != 0) {
    g_free(self->tag_artist);
    g_free(self->tag_title);
    self->tag_artist = artist;
    self->tag_title = title;
    artist = title = NULL;
    /* dls wins: the tags wait until it is unset. */
    if (self->dls == NULL || self->dls[0] == '\0') self->label_changed = TRUE;
  }
  GST_OBJECT_UNLOCK(self);
  g_free(artist);
  g_free(title);
}

static gboolean gst_aenc_mp2_enc_sink_event(GstAudioEncoder *enc, GstEvent *event) {
  GstAudioEncoderClass *parent = GST_AUDIO_ENCODER_CLASS(gst_aenc_mp2_enc_parent_class);
  if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) TakeTags(GST_AENC_MP2_ENC(enc), event);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return parent->sink_event(enc, event);
  GstSegment upstream;
  gst_event_copy_segment(event, &upstream);
  if (upstream.format != GST_FORMAT_TIME || upstream.rate < 0.0 ||
      !GST_CLOCK_TIME_IS_VALID(upstream.stop))
    return parent->sink_event(enc, event);
  const GstClockTime tail =
      gst_util_uint64_scale_int(CODEC_DELAY + AENC_SAMPLES_PER_CALL, GST_SECOND, LOWEST_RATE);
  GstSegment downstream = upstream;
  downstream.stop += tail;
  if (GST_CLOCK_TIME_IS_VALID(downstream.duration)) downstream.duration += tail;
  GstEvent *later = gst_event_new_segment(&downstream);
  gst_event_set_seqnum(later, gst_event_get_seqnum(event));
  gst_event_unref(event);
  const gboolean ok = parent->sink_event(enc, later);
  GST_AUDIO_ENCODER_STREAM_LOCK(enc);
  if (ok && enc->input_segment.format == GST_FORMAT_TIME) enc->input_segment = upstream;
  GST_AUDIO_ENCODER_STREAM_UNLOCK(enc);
  return ok;
}

static void gst_aenc_mp2_enc_flush(GstAudioEncoder *enc) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  /* A new stream: fresh filter history and counters. */
  if (self->context != NULL) OpenStream(self);
}

/* With dab on, the sink pad offers the rates of DAB frames only, so that an
   audioresample before the element converts to one of them. */
static GstCaps *gst_aenc_mp2_enc_getcaps(GstAudioEncoder *enc, GstCaps *filter) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  GST_OBJECT_LOCK(self);
  const gboolean dab = self->dab;
  GST_OBJECT_UNLOCK(self);
  if (!dab) return gst_audio_encoder_proxy_getcaps(enc, NULL, filter);
  GstCaps *caps = gst_static_caps_get(&dab_sink_caps);
  GstCaps *result = gst_audio_encoder_proxy_getcaps(enc, caps, filter);
  gst_caps_unref(caps);
  return result;
}

static gboolean gst_aenc_mp2_enc_start(GstAudioEncoder *enc) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  ResetCounters(self);
  return TRUE;
}

static gboolean gst_aenc_mp2_enc_stop(GstAudioEncoder *enc) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  FreeContext(self);
  FreeDab(self);
  /* The next stream brings its own tags. */
  GST_OBJECT_LOCK(self);
  g_clear_pointer(&self->tag_artist, g_free);
  g_clear_pointer(&self->tag_title, g_free);
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

/* Whether a stream property (DAB's, VBR's, free format's and the other
   options') may change now: in NULL and READY only, since a running stream
   keeps the settings it was opened with. Called with the object lock. */
static gboolean StreamPropertyChangeable(GstAencMp2Enc *self, GParamSpec *pspec) {
  if (GST_STATE(self) <= GST_STATE_READY) return TRUE;
  GST_WARNING_OBJECT(self, "%s can only be changed in the NULL or READY state", pspec->name);
  return FALSE;
}

/* The field of an integer property of the stream. */
static gint *IntField(GstAencMp2Enc *self, guint id) {
  switch (id) {
    case PROP_VBR_LEVEL:
      return &self->vbr_level;
    case PROP_VBR_MAX_BITRATE:
      return &self->vbr_max_bitrate;
    case PROP_VBR_MIN_BITRATE:
      return &self->vbr_min_bitrate;
    default:
      return &self->ath_level;
  }
}

static void gst_aenc_mp2_enc_set_property(GObject *object, guint id, const GValue *value,
                                          GParamSpec *pspec) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(object);
  switch (id) {
    case PROP_BITRATE:
      self->bitrate = g_value_get_int(value);
      break;
    case PROP_MODE:
      self->mode = (GstAencMode)g_value_get_enum(value);
      break;
    case PROP_ERROR_PROTECTION:
      self->error_protection = g_value_get_boolean(value);
      break;
    case PROP_COPYRIGHT:
      self->copyright = g_value_get_boolean(value);
      break;
    case PROP_ORIGINAL:
      self->original = g_value_get_boolean(value);
      break;
    case PROP_EMPHASIS:
      self->emphasis = (GstAencEmphasis)g_value_get_enum(value);
      break;
    case PROP_LAYER:
      self->layer = g_value_get_int(value);
      break;
    case PROP_HIGH_QUALITY:
      self->high_quality = g_value_get_boolean(value);
      break;
    case PROP_PROFILE:
      self->profile = (GstAencProfile)g_value_get_enum(value);
      break;
    case PROP_DAB:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) self->dab = g_value_get_boolean(value);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_PAD_LENGTH:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) self->pad_length = g_value_get_int(value);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_DLS:
      GST_OBJECT_LOCK(self);
      if (g_strcmp0(self->dls, g_value_get_string(value)) != 0) {
        g_free(self->dls);
        self->dls = g_value_dup_string(value);
        self->label_changed = TRUE;
      }
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_SLS:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) {
        g_free(self->sls);
        self->sls = g_value_dup_string(value);
      }
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_SLS_INTERVAL:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) self->sls_interval = g_value_get_int(value);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_VBR:
    case PROP_FREE_FORMAT:
    case PROP_PRIVATE_BIT:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) {
        gboolean *field = id == PROP_VBR           ? &self->vbr
                          : id == PROP_FREE_FORMAT ? &self->free_format
                                                   : &self->private_bit;
        *field = g_value_get_boolean(value);
      }
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_VBR_LEVEL:
    case PROP_VBR_MAX_BITRATE:
    case PROP_VBR_MIN_BITRATE:
    case PROP_ATH_LEVEL:
      GST_OBJECT_LOCK(self);
      if (StreamPropertyChangeable(self, pspec)) *IntField(self, id) = g_value_get_int(value);
      GST_OBJECT_UNLOCK(self);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void gst_aenc_mp2_enc_get_property(GObject *object, guint id, GValue *value,
                                          GParamSpec *pspec) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(object);
  switch (id) {
    case PROP_BITRATE:
      g_value_set_int(value, self->bitrate);
      break;
    case PROP_MODE:
      g_value_set_enum(value, self->mode);
      break;
    case PROP_ERROR_PROTECTION:
      g_value_set_boolean(value, self->error_protection);
      break;
    case PROP_COPYRIGHT:
      g_value_set_boolean(value, self->copyright);
      break;
    case PROP_ORIGINAL:
      g_value_set_boolean(value, self->original);
      break;
    case PROP_EMPHASIS:
      g_value_set_enum(value, self->emphasis);
      break;
    case PROP_LAYER:
      g_value_set_int(value, self->layer);
      break;
    case PROP_HIGH_QUALITY:
      g_value_set_boolean(value, self->high_quality);
      break;
    case PROP_PROFILE:
      g_value_set_enum(value, self->profile);
      break;
    case PROP_DAB:
      GST_OBJECT_LOCK(self);
      g_value_set_boolean(value, self->dab);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_PAD_LENGTH:
      GST_OBJECT_LOCK(self);
      g_value_set_int(value, self->pad_length);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_DLS:
      GST_OBJECT_LOCK(self);
      g_value_set_string(value, self->dls);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_SLS:
      GST_OBJECT_LOCK(self);
      g_value_set_string(value, self->sls);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_SLS_INTERVAL:
      GST_OBJECT_LOCK(self);
      g_value_set_int(value, self->sls_interval);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_VBR:
    case PROP_FREE_FORMAT:
    case PROP_PRIVATE_BIT:
      GST_OBJECT_LOCK(self);
      g_value_set_boolean(value, id == PROP_VBR           ? self->vbr
                                 : id == PROP_FREE_FORMAT ? self->free_format
                                                          : self->private_bit);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_VBR_LEVEL:
    case PROP_VBR_MAX_BITRATE:
    case PROP_VBR_MIN_BITRATE:
    case PROP_ATH_LEVEL:
      GST_OBJECT_LOCK(self);
      g_value_set_int(value, *IntField(self, id));
      GST_OBJECT_UNLOCK(self);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void gst_aenc_mp2_enc_finalize(GObject *object) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(object);
  FreeContext(self);
  FreeDab(self);
  g_free(self->dls);
  g_free(self->sls);
  g_free(self->tag_artist);
  g_free(self->tag_title);
  G_OBJECT_CLASS(gst_aenc_mp2_enc_parent_class)->finalize(object);
}

static void gst_aenc_mp2_enc_class_init(GstAencMp2EncClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstAudioEncoderClass *encoder_class = GST_AUDIO_ENCODER_CLASS(klass);
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;

  gobject_class->set_property = gst_aenc_mp2_enc_set_property;
  gobject_class->get_property = gst_aenc_mp2_enc_get_property;
  gobject_class->finalize = gst_aenc_mp2_enc_finalize;

  g_object_class_install_property(
      gobject_class, PROP_BITRATE,
      g_param_spec_int("bitrate", "Bitrate (kb/s)",
                       "Total bit rate in kbit/s of a constant-rate stream (with free-format any "
                       "whole kbit/s in range; with vbr unused: vbr-max-bitrate is the highest "
                       "rate); 0: 192 stereo, 96 mono at 44.1 and 48 kHz (two thirds at 32 kHz, "
                       "half at 22.05 and 24 kHz, a third at 16 kHz)",
                       0, 448, DEFAULT_BITRATE, flags));
  g_object_class_install_property(
      gobject_class, PROP_MODE,
      g_param_spec_enum("mode", "Mode", "Encoding mode", GST_TYPE_AENC_MODE, DEFAULT_MODE, flags));
  g_object_class_install_property(
      gobject_class, PROP_ERROR_PROTECTION,
      g_param_spec_boolean("error-protection", "Error protection", "A CRC-16 in every frame",
                           DEFAULT_ERROR_PROTECTION, flags));
  g_object_class_install_property(
      gobject_class, PROP_COPYRIGHT,
      g_param_spec_boolean("copyright", "Copyright", "Mark the stream as copyrighted",
                           DEFAULT_COPYRIGHT, flags));
  g_object_class_install_property(
      gobject_class, PROP_ORIGINAL,
      g_param_spec_boolean("original", "Original", "Mark the stream as original", DEFAULT_ORIGINAL,
                           flags));
  g_object_class_install_property(
      gobject_class, PROP_EMPHASIS,
      g_param_spec_enum("emphasis", "Emphasis", "Pre-emphasis of the input, as the header says",
                        GST_TYPE_AENC_EMPHASIS, DEFAULT_EMPHASIS, flags));
  g_object_class_install_property(
      gobject_class, PROP_LAYER,
      g_param_spec_int("layer", "Layer", "MPEG audio layer", 1, 2, DEFAULT_LAYER, flags));
  g_object_class_install_property(
      gobject_class, PROP_HIGH_QUALITY,
      g_param_spec_boolean("high-quality", "High quality", "Ten-pass bit allocation",
                           DEFAULT_HIGH_QUALITY, flags));
  g_object_class_install_property(
      gobject_class, PROP_PROFILE,
      g_param_spec_enum("profile", "Profile", "Psychoacoustic model and allocation",
                        GST_TYPE_AENC_PROFILE, DEFAULT_PROFILE, flags));
  const GParamFlags ready = flags | GST_PARAM_MUTABLE_READY;
  g_object_class_install_property(
      gobject_class, PROP_DAB,
      g_param_spec_boolean(
          "dab", "DAB",
          "DAB (Eureka-147) audio frames: Layer II at 48 or 24 kHz with CRC, ScF-CRC and PAD "
          "(a dynamic label and slides); no emphasis",
          DEFAULT_DAB, ready));
  g_object_class_install_property(
      gobject_class, PROP_PAD_LENGTH,
      g_param_spec_int("pad-length", "PAD length",
                       "With dab: PAD bytes per frame, the F-PAD's two included: 2 (F-PAD only), "
                       "6 (short X-PAD: label only) or 8 to 198 (label and slides); 0: 58 with "
                       "sls, else 6",
                       0, APAD_MAX_PAD_BYTES, DEFAULT_PAD_LENGTH, ready));
  g_object_class_install_property(
      gobject_class, PROP_DLS,
      g_param_spec_string(
          "dls", "Dynamic label",
          "With dab: the dynamic label text (UTF-8, up to 128 bytes; may change while "
          "playing); unset: \"Artist - Title\" from the stream's tags, with DL Plus tags",
          NULL, flags | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      gobject_class, PROP_SLS,
      g_param_spec_string("sls", "Slideshow folder",
                          "With dab: a folder whose JPEG and PNG pictures (up to 51200 bytes) are "
                          "sent in name order as MOT slides, one every sls-interval seconds; "
                          "read again at each change of slide",
                          NULL, ready));
  g_object_class_install_property(
      gobject_class, PROP_SLS_INTERVAL,
      g_param_spec_int("sls-interval", "Slide interval",
                       "With sls: seconds of stream time each slide is shown", 1, 3600,
                       DEFAULT_SLS_INTERVAL, ready));
  g_object_class_install_property(
      gobject_class, PROP_VBR,
      g_param_spec_boolean("vbr", "VBR",
                           "Variable bit rate: each frame takes the lowest rate from "
                           "vbr-min-bitrate to vbr-max-bitrate that brings its noise under the "
                           "mask (bitrate is then not used); not with dab or free-format",
                           DEFAULT_VBR, ready));
  g_object_class_install_property(
      gobject_class, PROP_VBR_LEVEL,
      g_param_spec_int("vbr-level", "VBR level",
                       "With vbr: the room between noise and mask; higher gives better sound and "
                       "more bits",
                       -10, 10, DEFAULT_VBR_LEVEL, ready));
  g_object_class_install_property(
      gobject_class, PROP_VBR_MAX_BITRATE,
      g_param_spec_int("vbr-max-bitrate", "VBR maximum bitrate (kb/s)",
                       "With vbr: the highest total bit rate in kbit/s, a rate of the layer's "
                       "list that the mode allows (in place of bitrate, which stays the rate "
                       "without vbr); 0: the highest such rate",
                       0, 448, DEFAULT_VBR_MAX_BITRATE, ready));
  g_object_class_install_property(
      gobject_class, PROP_VBR_MIN_BITRATE,
      g_param_spec_int("vbr-min-bitrate", "VBR minimum bitrate (kb/s)",
                       "With vbr: the lowest total bit rate in kbit/s, a rate of the layer's list "
                       "that the mode allows, not above vbr-max-bitrate; 0: the lowest such rate",
                       0, 448, DEFAULT_VBR_MIN_BITRATE, ready));
  g_object_class_install_property(
      gobject_class, PROP_FREE_FORMAT,
      g_param_spec_boolean(
          "free-format", "Free format",
          "Free-format frames (bit rate index 0): bitrate may be any whole kbit/s from the "
          "mode's lowest rate to 448 (Layer I) or 384 (Layer II), 256 or 160 at 16 to 24 kHz; "
          "decoders need not support free format",
          DEFAULT_FREE_FORMAT, ready));
  g_object_class_install_property(
      gobject_class, PROP_ATH_LEVEL,
      g_param_spec_int("ath-level", "ATH level (dB)",
                       "dB added to the threshold in quiet: positive drops quiet content, "
                       "negative codes content below it",
                       -40, 40, DEFAULT_ATH_LEVEL, ready));
  g_object_class_install_property(
      gobject_class, PROP_PRIVATE_BIT,
      g_param_spec_boolean("private-bit", "Private bit",
                           "The private bit of every frame header (decoders ignore it)",
                           DEFAULT_PRIVATE_BIT, ready));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "aenc MPEG audio Layer I/II encoder", "Codec/Encoder/Audio",
      "Encodes raw audio into MPEG-1 Audio Layer I or II (and MPEG-2 at 16, 22.05 and 24 kHz) "
      "with aenc",
      "aenc developers");

  encoder_class->start = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_start);
  encoder_class->stop = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_stop);
  encoder_class->set_format = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_set_format);
  encoder_class->handle_frame = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_handle_frame);
  encoder_class->pre_push = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_pre_push);
  encoder_class->flush = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_flush);
  encoder_class->sink_event = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_sink_event);
  encoder_class->getcaps = GST_DEBUG_FUNCPTR(gst_aenc_mp2_enc_getcaps);

  gst_type_mark_as_plugin_api(GST_TYPE_AENC_MODE, 0);
  gst_type_mark_as_plugin_api(GST_TYPE_AENC_EMPHASIS, 0);
  gst_type_mark_as_plugin_api(GST_TYPE_AENC_PROFILE, 0);
}

static void gst_aenc_mp2_enc_init(GstAencMp2Enc *self) {
  self->bitrate = DEFAULT_BITRATE;
  self->mode = DEFAULT_MODE;
  self->error_protection = DEFAULT_ERROR_PROTECTION;
  self->copyright = DEFAULT_COPYRIGHT;
  self->original = DEFAULT_ORIGINAL;
  self->emphasis = DEFAULT_EMPHASIS;
  self->layer = DEFAULT_LAYER;
  self->high_quality = DEFAULT_HIGH_QUALITY;
  self->profile = DEFAULT_PROFILE;
  self->dab = DEFAULT_DAB;
  self->pad_length = DEFAULT_PAD_LENGTH;
  self->sls_interval = DEFAULT_SLS_INTERVAL;
  self->vbr = DEFAULT_VBR;
  self->vbr_level = DEFAULT_VBR_LEVEL;
  self->vbr_max_bitrate = DEFAULT_VBR_MAX_BITRATE;
  self->vbr_min_bitrate = DEFAULT_VBR_MIN_BITRATE;
  self->free_format = DEFAULT_FREE_FORMAT;
  self->ath_level = DEFAULT_ATH_LEVEL;
  self->private_bit = DEFAULT_PRIVATE_BIT;
  self->context = NULL;
  ResetCounters(self);
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_ENCODER_SINK_PAD(self));
}

gboolean gst_aenc_mp2_enc_register(GstPlugin *plugin) {
  GST_DEBUG_CATEGORY_INIT(aenc_mp2_enc_debug, "aencmp2enc", 0, "aenc MPEG audio encoder");
  return gst_element_register(plugin, "aencmp2enc", GST_RANK_SECONDARY, GST_TYPE_AENC_MP2_ENC);
}
