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
 */
#include "aencmp2enc.h"

#include <math.h>
#include <string.h>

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
  PROP_PROFILE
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

/* The library's delay: decoded sample 481 + i is input sample i. */
#define CODEC_DELAY 481

#define RATES "16000, 22050, 24000, 32000, 44100, 48000"
#define LOWEST_RATE 16000

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { S16LE, S32LE, F32LE }, "
                    "layout = (string) interleaved, rate = (int) { " RATES " }, "
                    "channels = (int) [ 1, 2 ]"));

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

/* Writes the host parameters for bit rate kbps into an initialised context. */
static void StoreParameters(GstAencMp2Enc *self, AENCContext *c, int mode, int kbps) {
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
  AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
}

/* The bit rates (kbit/s) that validation accepts for mode, ascending, into
   rates (room for kMaxRates); returns how many. */
enum { kMaxRates = 56 };
static int AllowedRates(GstAencMp2Enc *self, AENCContext *scratch, int mode, int *rates) {
  int count = 0;
  for (int kbps = 8; kbps <= 448 && count < kMaxRates; kbps += 8) {
    AENCEntry_C(scratch);
    StoreParameters(self, scratch, mode, kbps);
    const int ok = AENCCheckParameters_C(scratch);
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
}

/* Validates the properties for the negotiated input and opens a fresh
   stream in self->context. Posts an element error naming the setting and
   returns FALSE when they do not make a valid stream. */
static gboolean OpenStream(GstAencMp2Enc *self) {
  AENCContext *c = g_malloc0(sizeof *c);
  AENCContext *scratch = g_malloc0(sizeof *scratch);
  gboolean ok = FALSE;
  int rates[kMaxRates];
  int kbps = self->bitrate;
  int mode = (int)self->mode;
  if (self->mode == GST_AENC_MODE_AUTO) {
    /* As the command does: the rate of the input's mode (mono, or stereo),
       then the mode for that rate. */
    if (kbps == 0) {
      const int inputMode = self->in_channels == 1 ? 3 : 0;
      const int count = AllowedRates(self, scratch, inputMode, rates);
      kbps = AencNearestKbps(rates, count, AencDefaultTargetKbps(inputMode, self->rate));
    }
    mode = AencAutoMode(self->in_channels, self->profile == GST_AENC_PROFILE_STANDARD, kbps);
  } else if (kbps == 0) {
    const int count = AllowedRates(self, scratch, mode, rates);
    kbps = AencNearestKbps(rates, count, AencDefaultTargetKbps(mode, self->rate));
  }
  if (!AENCEntry_C(c)) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("out of memory"), (NULL));
    goto done;
  }
  StoreParameters(self, c, mode, kbps);
  if (!AENCCheckParameters_C(c)) {
    const int code = AENCGetError_C(c);
    const char *layer = self->layer == 1 ? "Layer I" : "Layer II";
    const char *mpeg = AencIsMpeg2Rate(self->rate) ? "MPEG-2 " : "";
    if (code == AENC_ERROR_BITRATE) {
      const int count = AllowedRates(self, scratch, mode, rates);
      GString *list = g_string_new(NULL);
      for (int i = 0; i < count; ++i) g_string_append_printf(list, "%s%d", i ? ", " : "", rates[i]);
      GST_ELEMENT_ERROR(
          self, STREAM, FORMAT,
          ("bitrate: %d kbit/s is not allowed in %s%s %s at %d Hz; choose one of: "
           "%s",
           kbps, mpeg, layer, ModeName(mode), self->rate, list->str),
          ("bitrate %d, mode %d, layer %d, rate %d", kbps, mode, self->layer, self->rate));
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
  FreeContext(self);
  self->context = c;
  c = NULL;
  self->out_channels = mode == 3 ? 1 : 2;
  ResetCounters(self);
  ok = TRUE;
done:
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

  gst_audio_encoder_set_frame_samples_min(enc, AENC_SAMPLES_PER_CALL);
  gst_audio_encoder_set_frame_samples_max(enc, AENC_SAMPLES_PER_CALL);
  gst_audio_encoder_set_frame_max(enc, 1);
  /* The delay, and the samples that wait for a whole call. */
  const GstClockTime latency =
      gst_util_uint64_scale_int(CODEC_DELAY + AENC_SAMPLES_PER_CALL, GST_SECOND, self->rate);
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

/* Encodes the prepared call and finishes its frames; samples is the number
   of input samples per channel the call consumed. */
static GstFlowReturn EncodeCall(GstAencMp2Enc *self, guint samples) {
  GstAudioEncoder *enc = GST_AUDIO_ENCODER(self);
  AENCContext *c = self->context;
  AENCFrameEncode_C(c, self->left, self->right, NULL, self->output);
  self->calls += 1;
  if (c->configured != 1 || c->framesWritten < 1) {
    GST_ELEMENT_ERROR(self, LIBRARY, ENCODE, ("encoding failed"), (NULL));
    return GST_FLOW_ERROR;
  }
  const guint8 *bytes = (const guint8 *)self->output;
  const int frames = c->framesWritten;
  guint left = samples;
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
    while (ret == GST_FLOW_OK &&
           self->calls * AENC_SAMPLES_PER_CALL < self->samples_in + CODEC_DELAY) {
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
static gboolean gst_aenc_mp2_enc_sink_event(GstAudioEncoder *enc, GstEvent *event) {
  GstAudioEncoderClass *parent = GST_AUDIO_ENCODER_CLASS(gst_aenc_mp2_enc_parent_class);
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

static gboolean gst_aenc_mp2_enc_start(GstAudioEncoder *enc) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  ResetCounters(self);
  return TRUE;
}

static gboolean gst_aenc_mp2_enc_stop(GstAudioEncoder *enc) {
  GstAencMp2Enc *self = GST_AENC_MP2_ENC(enc);
  FreeContext(self);
  return TRUE;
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
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void gst_aenc_mp2_enc_finalize(GObject *object) {
  FreeContext(GST_AENC_MP2_ENC(object));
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
                       "Total bit rate in kbit/s; 0: 192 stereo, 96 mono at 44.1 and 48 kHz (two "
                       "thirds at 32 kHz, half at 22.05 and 24 kHz, a third at 16 kHz)",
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
  self->context = NULL;
  ResetCounters(self);
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_ENCODER_SINK_PAD(self));
}

gboolean gst_aenc_mp2_enc_register(GstPlugin *plugin) {
  GST_DEBUG_CATEGORY_INIT(aenc_mp2_enc_debug, "aencmp2enc", 0, "aenc MPEG audio encoder");
  return gst_element_register(plugin, "aencmp2enc", GST_RANK_SECONDARY, GST_TYPE_AENC_MP2_ENC);
}
