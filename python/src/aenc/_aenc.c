// SPDX-License-Identifier: MIT
/*
 * aenc._aenc: the library's C interface for Python. One _Encoder holds one
 * AENCContext and the samples of the call being filled; encode() takes any
 * buffer of int16, int32, float32 or float64 samples, converts them to the
 * library's input as the aenc command does (2^23 full scale, input gain
 * scale / 256) and returns the frames of every call it completed. The GIL is
 * released while samples are converted and encoded, so encoders on separate
 * threads run side by side. The settings are checked and named by the
 * Python layer (aenc/__init__.py); check() is its way into the library's
 * own validation. The left and right factors and the swap of the channels
 * are the command's (tools/aenc/input.cpp), applied before the mix of a
 * mono stream, the same way and in the same precision.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "aenc.h"

enum {
  kCall = AENC_SAMPLES_PER_CALL,
  // The analysis and synthesis filterbanks delay the signal by 481 samples.
  kDelay = 481,
  kOutWords = AENC_MAX_OUTPUT_BYTES / 4 + 1,
};

typedef enum { kInt16, kInt32, kFloat32, kFloat64 } Kind;

// The host parameters and options, as the Python layer passes them.
typedef struct {
  int layer, mode, sampleRate;
  unsigned bitrate;
  int protection, copyright, original, emphasis, highQuality, maskingOff;
  double scale;
  int profile;
  unsigned ancillaryRate;
  int vbr, vbrLevel, vbrMinBitrate, freeFormat, athLevel, privateBit;
} Fields;

enum { kFieldCount = 19 };

static int ParseFields(PyObject* args, Fields* f) {
  return PyArg_ParseTuple(args, "iiiIiiiiiidiIiiiiii", &f->layer, &f->mode, &f->sampleRate,
                          &f->bitrate, &f->protection, &f->copyright, &f->original, &f->emphasis,
                          &f->highQuality, &f->maskingOff, &f->scale, &f->profile,
                          &f->ancillaryRate, &f->vbr, &f->vbrLevel, &f->vbrMinBitrate,
                          &f->freeFormat, &f->athLevel, &f->privateBit);
}

// Writes the fields into an initialised context and validates them: 0, or
// the library's error code. *option is the option whose value was refused
// (AENC_ERROR_OPTION), 0 for a refusal of the validation.
static int Apply(AENCContext* c, const Fields* f, int* option) {
  c->layer = f->layer;
  c->mode = f->mode;
  c->sampleRate = f->sampleRate;
  c->bitrate = f->bitrate;
  c->protection = f->protection;
  c->copyright = f->copyright;
  c->original = f->original;
  c->emphasis = f->emphasis;
  c->highQuality = f->highQuality;
  c->maskingOff = f->maskingOff;
  // Samples arrive at 2^23 full scale; the gain brings them to 16-bit scale.
  c->inputGain = (float)f->scale * (1.0f / 256.0f);
  c->ancillaryUnitBits = 1;
  c->ancillaryUnitsPerCall = f->ancillaryRate;
  // Each option at its default value is the same as the option not set.
  const int options[][2] = {
      {AENC_OPTION_PROFILE, f->profile},
      {AENC_OPTION_ATH_LEVEL, f->athLevel},
      {AENC_OPTION_PRIVATE_BIT, f->privateBit},
      // The lower rates change nothing at the MPEG-1 rates.
      {AENC_OPTION_LOWER_SAMPLING_RATES, 1},
      {AENC_OPTION_VBR, f->vbr},
      {AENC_OPTION_VBR_LEVEL, f->vbrLevel},
      {AENC_OPTION_VBR_MIN_BITRATE, f->vbrMinBitrate},
      {AENC_OPTION_FREE_FORMAT, f->freeFormat},
  };
  *option = 0;
  for (size_t i = 0; i < sizeof options / sizeof options[0]; ++i) {
    if (!AENCSetOption_C(c, options[i][0], options[i][1])) {
      *option = options[i][0];
      return AENCGetError_C(c);
    }
  }
  if (AENCCheckParameters_C(c)) return 0;
  return AENCGetError_C(c);
}

static PyObject* Check(PyObject* module, PyObject* args) {
  (void)module;
  Fields f;
  if (!ParseFields(args, &f)) return NULL;
  AENCContext* c = PyMem_Malloc(sizeof *c);
  if (c == NULL) return PyErr_NoMemory();
  int code = AENC_ERROR_NO_MEMORY, option = 0;
  if (AENCEntry_C(c)) code = Apply(c, &f, &option);
  AENCClose_C(c, NULL, NULL);
  PyMem_Free(c);
  return Py_BuildValue("(ii)", code, option);
}

// Output of one encode() or flush(), gathered without the GIL.
typedef struct {
  char* data;
  size_t size, capacity;
  int noMemory, failed;
} Output;

static void Append(Output* out, const void* bytes, size_t n) {
  if (out->noMemory) return;
  if (out->size + n > out->capacity) {
    size_t capacity = out->capacity * 2 + n;
    char* grown = PyMem_RawRealloc(out->data, capacity);
    if (grown == NULL) {
      out->noMemory = 1;
      return;
    }
    out->data = grown;
    out->capacity = capacity;
  }
  memcpy(out->data + out->size, bytes, n);
  out->size += n;
}

enum { kFresh, kOpen, kEnded, kClosed };

// The command's --scale-l, --scale-r and -g: factors for the input's left
// and right channel (a factor above 1 clips at full scale), then the swap.
typedef struct {
  double left, right;
  int swap;
  int active;  // it changes something: the samples take the mapped path
} ChannelMap;

static void MapChannels(const ChannelMap* m, double fullScale, double* l, double* r) {
  *l *= m->left;
  *r *= m->right;
  if (m->left > 1.0) *l = *l < -fullScale ? -fullScale : (*l > fullScale ? fullScale : *l);
  if (m->right > 1.0) *r = *r < -fullScale ? -fullScale : (*r > fullScale ? fullScale : *r);
  if (m->swap) {
    const double t = *l;
    *l = *r;
    *r = t;
  }
}

typedef struct {
  PyObject ob_base;
  int state;
  int busy;  // a thread is encoding with the GIL released
  int channels;
  int monoOut;  // single channel mode: two input channels are mixed
  int filled;   // samples per channel in left/right
  int havePending;
  Kind pendingKind;  // the first channel of a frame whose second has not come
  unsigned char pending[8];
  unsigned long long framesIn, calls;
  unsigned char* ancillary;
  size_t ancillaryBytes;
  unsigned long long ancillaryBit;
  unsigned ancillaryRate;
  size_t callBound;  // bytes one call makes at most
  ChannelMap map;
  int32_t left[kCall], right[kCall];
  uint32_t ancillaryWords[kOutWords];
  uint32_t out[kOutWords];
  AENCContext context;
} EncoderObject;

static int32_t Fixed(double v) {
  const double s = v * 8388608.0;
  if (!(s == s)) return 0;  // NaN
  if (s <= -2147483648.0) return INT32_MIN;
  if (s >= 2147483647.0) return INT32_MAX;
  return (int32_t)lrint(s);
}

// One sample at 2^23 full scale: 16-bit samples times 256, 32-bit ones
// shifted down by 8, floats (1.0 full scale) times 2^23, rounded.
static int32_t Scaled(Kind kind, const unsigned char* p) {
  switch (kind) {
    case kInt16: {
      int16_t v;
      memcpy(&v, p, sizeof v);
      return (int32_t)v * 256;
    }
    case kInt32: {
      int32_t v;
      memcpy(&v, p, sizeof v);
      return v >> 8;
    }
    case kFloat32: {
      float v;
      memcpy(&v, p, sizeof v);
      return Fixed(v);
    }
    default: {
      double v;
      memcpy(&v, p, sizeof v);
      return Fixed(v);
    }
  }
}

// Two channels into one: floats mixed as floats, integers at 2^23 scale.
static int32_t Mixed(Kind kl, const unsigned char* l, Kind kr, const unsigned char* r) {
  if (kl == kFloat32 && kr == kFloat32) {
    float a, b;
    memcpy(&a, l, sizeof a);
    memcpy(&b, r, sizeof b);
    return Fixed(0.5f * (a + b));
  }
  if (kl == kFloat64 && kr == kFloat64) {
    double a, b;
    memcpy(&a, l, sizeof a);
    memcpy(&b, r, sizeof b);
    return Fixed(0.5 * (a + b));
  }
  return (Scaled(kl, l) + Scaled(kr, r)) / 2;
}

// Encodes the full call in left/right and appends its frames.
static void EncodeCall(EncoderObject* e, Output* out) {
  const uint32_t* ancillary = NULL;
  if (e->ancillaryRate > 0) {
    // The ancillary bytes as a bit stream, most significant bit first;
    // zeros after their end.
    memset(e->ancillaryWords, 0, (e->ancillaryRate + 31) / 32 * 4);
    for (unsigned i = 0; i < e->ancillaryRate; ++i, ++e->ancillaryBit) {
      const unsigned long long byte = e->ancillaryBit / 8;
      if (byte >= e->ancillaryBytes) {
        e->ancillaryBit += e->ancillaryRate - i;
        break;
      }
      const unsigned bit = (e->ancillary[byte] >> (7 - e->ancillaryBit % 8)) & 1u;
      e->ancillaryWords[i / 32] |= (uint32_t)bit << (31 - i % 32);
    }
    ancillary = e->ancillaryWords;
  }
  AENCFrameEncode_C(&e->context, e->left, e->right, ancillary, e->out);
  if (e->context.configured != 1) out->failed = 1;
  Append(out, e->out, (size_t)e->context.outBytes);
  e->calls++;
  e->filled = 0;
}

// One frame through the channel map, as the command maps it: floats as
// floats (a factor above 1 clipping at 1.0), integers at 2^23 scale in double
// precision (clipping at 2^23). A single input channel counts as both.
static void StoreMapped(EncoderObject* e, Kind kl, const unsigned char* l, Kind kr,
                        const unsigned char* r, int i) {
  const ChannelMap* m = &e->map;
  if (e->channels == 1) {
    kr = kl;
    r = l;
  }
  if (kl == kFloat32 && kr == kFloat32) {
    float a, b;
    memcpy(&a, l, sizeof a);
    memcpy(&b, r, sizeof b);
    double ml = a, mr = b;
    MapChannels(m, 1.0, &ml, &mr);
    a = (float)ml;
    b = (float)mr;
    if (e->monoOut) {
      e->left[i] = Fixed(0.5f * (a + b));
    } else {
      e->left[i] = Fixed(a);
      e->right[i] = Fixed(b);
    }
    return;
  }
  if (kl == kFloat64 && kr == kFloat64) {
    double a, b;
    memcpy(&a, l, sizeof a);
    memcpy(&b, r, sizeof b);
    MapChannels(m, 1.0, &a, &b);
    if (e->monoOut) {
      e->left[i] = Fixed(0.5 * (a + b));
    } else {
      e->left[i] = Fixed(a);
      e->right[i] = Fixed(b);
    }
    return;
  }
  double a = Scaled(kl, l), b = Scaled(kr, r);
  MapChannels(m, 8388608.0, &a, &b);
  if (e->monoOut) {
    e->left[i] = (int32_t)lrint(0.5 * (a + b));
  } else {
    e->left[i] = (int32_t)lrint(a);
    e->right[i] = (int32_t)lrint(b);
  }
}

static void StoreFrame(EncoderObject* e, Kind kl, const unsigned char* l, Kind kr,
                       const unsigned char* r, Output* out) {
  const int i = e->filled;
  if (e->map.active) {
    StoreMapped(e, kl, l, kr, r, i);
  } else if (e->channels == 1) {
    e->left[i] = Scaled(kl, l);
    if (!e->monoOut) e->right[i] = e->left[i];
  } else if (e->monoOut) {
    e->left[i] = Mixed(kl, l, kr, r);
  } else {
    e->left[i] = Scaled(kl, l);
    e->right[i] = Scaled(kr, r);
  }
  e->framesIn++;
  if (++e->filled == kCall) EncodeCall(e, out);
}

static int32_t FromInt16(int16_t v) { return (int32_t)v * 256; }
static int32_t FromInt32(int32_t v) { return v >> 8; }

// run frames of type at p into left and right (a single channel into both
// unless the stream is mono).
#define AENC_RUN(type, convert)                                                          \
  for (Py_ssize_t k = 0; k < run; ++k) {                                                 \
    type v[2];                                                                           \
    memcpy(v, p + (size_t)k * (size_t)step * sizeof(type), (size_t)step * sizeof(type)); \
    left[k] = convert(v[0]);                                                             \
    if (step == 2)                                                                       \
      right[k] = convert(v[1]);                                                          \
    else if (!e->monoOut)                                                                \
      right[k] = left[k];                                                                \
  }

// Takes count interleaved samples of kind; runs without the GIL.
static void Feed(EncoderObject* e, Kind kind, const unsigned char* data, Py_ssize_t count,
                 Output* out) {
  static const size_t sizes[] = {2, 4, 4, 8};
  const size_t size = sizes[kind];
  Py_ssize_t i = 0;
  if (e->havePending && count > 0) {
    StoreFrame(e, e->pendingKind, e->pending, kind, data, out);
    e->havePending = 0;
    i = 1;
  }
  const Py_ssize_t step = e->channels;
  if (!e->map.active && (step == 1 || !e->monoOut)) {
    // Whole frames without the per-sample dispatch: runs up to the end of
    // the call, each converted by the loop of its kind.
    while (count - i >= step) {
      Py_ssize_t run = (count - i) / step;
      if (run > kCall - e->filled) run = kCall - e->filled;
      const unsigned char* p = data + (size_t)i * size;
      int32_t* left = e->left + e->filled;
      int32_t* right = e->right + e->filled;
      switch (kind) {
        case kInt16:
          AENC_RUN(int16_t, FromInt16);
          break;
        case kInt32:
          AENC_RUN(int32_t, FromInt32);
          break;
        case kFloat32:
          AENC_RUN(float, Fixed);
          break;
        default:
          AENC_RUN(double, Fixed);
          break;
      }
      e->filled += (int)run;
      e->framesIn += (unsigned long long)run;
      i += run * step;
      if (e->filled == kCall) EncodeCall(e, out);
    }
  }
  for (; i + step <= count; i += step) {
    const unsigned char* p = data + (size_t)i * size;
    StoreFrame(e, kind, p, kind, p + size, out);
  }
  if (i < count) {
    memcpy(e->pending, data + (size_t)i * size, size);
    e->pendingKind = kind;
    e->havePending = 1;
  }
}

// Ends the stream: the frame begun is completed with zeros, and calls of
// silence follow until every input sample has passed the codec delay.
static void Drain(EncoderObject* e, Output* out) {
  static const unsigned char zero[8];
  if (e->havePending) {
    StoreFrame(e, e->pendingKind, e->pending, e->pendingKind, zero, out);
    e->havePending = 0;
  }
  if (e->framesIn == 0) return;
  const unsigned long long needed = (e->framesIn + kDelay + kCall - 1) / kCall;
  while (e->calls < needed && !out->failed && !out->noMemory) {
    for (int i = e->filled; i < kCall; ++i) e->left[i] = e->right[i] = 0;
    EncodeCall(e, out);
  }
}

// Whether the encoder takes a call now; raises otherwise.
static int Usable(EncoderObject* e, const char* what) {
  if (e->state == kFresh || e->state == kClosed) {
    PyErr_Format(PyExc_ValueError, "%s: the encoder is closed", what);
    return 0;
  }
  if (e->busy) {
    PyErr_Format(PyExc_RuntimeError, "%s: the encoder is in use by another thread", what);
    return 0;
  }
  return 1;
}

static PyObject* Finish(EncoderObject* e, Output* out, const char* what) {
  PyObject* result = NULL;
  if (out->noMemory) {
    PyErr_NoMemory();
  } else if (out->failed) {
    PyErr_Format(PyExc_RuntimeError, "%s: the encoder failed to complete a frame", what);
  } else {
    result = PyBytes_FromStringAndSize(out->data, (Py_ssize_t)out->size);
  }
  PyMem_RawFree(out->data);
  (void)e;
  return result;
}

static int KindOf(const Py_buffer* view, Kind* kind) {
  const char* f = view->format != NULL ? view->format : "B";
  if (*f == '@' || *f == '=' || *f == (PY_LITTLE_ENDIAN ? '<' : '>')) ++f;
  if (f[0] == '\0' || f[1] != '\0') return 0;
  switch (f[0]) {
    case 'h':
      *kind = kInt16;
      return view->itemsize == 2;
    case 'i':
    case 'l':
      *kind = kInt32;
      return view->itemsize == 4;
    case 'f':
      *kind = kFloat32;
      return view->itemsize == 4;
    case 'd':
      *kind = kFloat64;
      return view->itemsize == 8;
    default:
      return 0;
  }
}

static PyObject* Encoder_encode(EncoderObject* e, PyObject* samples) {
  if (e->state == kEnded) {
    PyErr_SetString(PyExc_RuntimeError,
                    "encode: the stream has ended (flush() was called); use a new Encoder");
    return NULL;
  }
  if (!Usable(e, "encode")) return NULL;
  Py_buffer view;
  if (PyObject_GetBuffer(samples, &view, PyBUF_RECORDS_RO) < 0) {
    PyErr_Format(PyExc_TypeError,
                 "encode: samples must support the buffer protocol (a NumPy array, an "
                 "array.array, a memoryview), not %.100s",
                 Py_TYPE(samples)->tp_name);
    return NULL;
  }
  Kind kind;
  if (!KindOf(&view, &kind)) {
    PyErr_Format(PyExc_TypeError,
                 "encode: samples must be int16, int32, float32 or float64 in native byte "
                 "order, not format '%s' of %zd bytes (cast raw PCM bytes first, for example "
                 "memoryview(data).cast('h'))",
                 view.format != NULL ? view.format : "B", view.itemsize);
    PyBuffer_Release(&view);
    return NULL;
  }
  if (view.ndim < 1 || view.ndim > 2 || (view.ndim == 2 && view.shape[1] != e->channels)) {
    PyErr_Format(PyExc_ValueError,
                 "encode: samples must be flat (interleaved) or of shape (n, %d), not of %d "
                 "dimensions%s",
                 e->channels, view.ndim, view.ndim == 2 ? " with another number of channels" : "");
    PyBuffer_Release(&view);
    return NULL;
  }
  const unsigned char* data = view.buf;
  void* copy = NULL;
  if (!PyBuffer_IsContiguous(&view, 'C')) {
    copy = PyMem_Malloc((size_t)view.len);
    if (copy == NULL || PyBuffer_ToContiguous(copy, &view, view.len, 'C') < 0) {
      PyMem_Free(copy);
      PyBuffer_Release(&view);
      return copy == NULL ? PyErr_NoMemory() : NULL;
    }
    data = copy;
  }
  const Py_ssize_t count = view.len / view.itemsize;
  const size_t frames = (size_t)e->filled + ((size_t)count + (size_t)e->havePending) / e->channels;
  Output out = {NULL, 0, 0, 0, 0};
  out.capacity = (frames / kCall) * e->callBound + 1;
  out.data = PyMem_RawMalloc(out.capacity);
  if (out.data == NULL) {
    PyMem_Free(copy);
    PyBuffer_Release(&view);
    return PyErr_NoMemory();
  }
  e->busy = 1;
  Py_BEGIN_ALLOW_THREADS;
  Feed(e, kind, data, count, &out);
  Py_END_ALLOW_THREADS;
  e->busy = 0;
  PyMem_Free(copy);
  PyBuffer_Release(&view);
  return Finish(e, &out, "encode");
}

static PyObject* Encoder_flush(EncoderObject* e, PyObject* unused) {
  (void)unused;
  if (!Usable(e, "flush")) return NULL;
  if (e->state == kEnded) return PyBytes_FromStringAndSize(NULL, 0);
  Output out = {NULL, 0, 0, 0, 0};
  out.capacity = 2 * e->callBound;
  out.data = PyMem_RawMalloc(out.capacity);
  if (out.data == NULL) return PyErr_NoMemory();
  e->busy = 1;
  Py_BEGIN_ALLOW_THREADS;
  Drain(e, &out);
  Py_END_ALLOW_THREADS;
  e->busy = 0;
  e->state = kEnded;
  return Finish(e, &out, "flush");
}

static void Close(EncoderObject* e) {
  if (e->state == kOpen || e->state == kEnded) AENCClose_C(&e->context, NULL, NULL);
  e->state = kClosed;
  PyMem_Free(e->ancillary);
  e->ancillary = NULL;
}

static PyObject* Encoder_close(EncoderObject* e, PyObject* unused) {
  (void)unused;
  if (e->busy) {
    PyErr_SetString(PyExc_RuntimeError, "close: the encoder is in use by another thread");
    return NULL;
  }
  Close(e);
  Py_RETURN_NONE;
}

static int Encoder_init(EncoderObject* e, PyObject* args, PyObject* kwargs) {
  if (kwargs != NULL && PyDict_Size(kwargs) > 0) {
    PyErr_SetString(PyExc_TypeError, "_Encoder takes positional arguments only");
    return -1;
  }
  if (e->state != kFresh) {
    PyErr_SetString(PyExc_RuntimeError, "_Encoder is initialised once");
    return -1;
  }
  const Py_ssize_t n = PyTuple_Size(args);
  if (n != kFieldCount + 5) {
    PyErr_Format(PyExc_TypeError, "_Encoder takes %d arguments", kFieldCount + 5);
    return -1;
  }
  PyObject* fieldArgs = PyTuple_GetSlice(args, 0, kFieldCount);
  if (fieldArgs == NULL) return -1;
  Fields f;
  const int parsed = ParseFields(fieldArgs, &f);
  Py_DECREF(fieldArgs);
  if (!parsed) return -1;
  const int channels = (int)PyLong_AsLong(PyTuple_GET_ITEM(args, kFieldCount));
  if (PyErr_Occurred()) return -1;
  if (channels != 1 && channels != 2) {
    PyErr_SetString(PyExc_ValueError, "channels: choose 1 or 2");
    return -1;
  }
  const double scaleLeft = PyFloat_AsDouble(PyTuple_GET_ITEM(args, kFieldCount + 2));
  const double scaleRight = PyFloat_AsDouble(PyTuple_GET_ITEM(args, kFieldCount + 3));
  const int swap = PyObject_IsTrue(PyTuple_GET_ITEM(args, kFieldCount + 4));
  if (PyErr_Occurred() || swap < 0) return -1;
  if (!(scaleLeft >= 0.0 && isfinite(scaleLeft)) || !(scaleRight >= 0.0 && isfinite(scaleRight))) {
    PyErr_SetString(PyExc_ValueError, "scale_left, scale_right: choose a finite number, 0 or more");
    return -1;
  }
  PyObject* ancillary = PyTuple_GET_ITEM(args, kFieldCount + 1);
  if (ancillary != Py_None) {
    Py_buffer view;
    if (PyObject_GetBuffer(ancillary, &view, PyBUF_SIMPLE) < 0) return -1;
    e->ancillary = PyMem_Malloc(view.len > 0 ? (size_t)view.len : 1);
    if (e->ancillary == NULL) {
      PyBuffer_Release(&view);
      PyErr_NoMemory();
      return -1;
    }
    memcpy(e->ancillary, view.buf, (size_t)view.len);
    e->ancillaryBytes = (size_t)view.len;
    PyBuffer_Release(&view);
  }
  if (!AENCEntry_C(&e->context)) {
    PyErr_NoMemory();
    return -1;
  }
  e->state = kOpen;
  int option;
  const int code = Apply(&e->context, &f, &option);
  if (code != 0) {
    Close(e);
    PyErr_Format(PyExc_ValueError, "invalid encoder parameters (code %d)", code);
    return -1;
  }
  e->channels = channels;
  e->monoOut = f.mode == 3;
  // A swap changes nothing in a mono stream, nor for a single input channel
  // that both factors treat alike.
  e->map.left = scaleLeft;
  e->map.right = scaleRight;
  e->map.swap = swap && !e->monoOut && !(channels == 1 && scaleLeft == scaleRight);
  e->map.active = scaleLeft != 1.0 || scaleRight != 1.0 || e->map.swap;
  e->ancillaryRate = f.ancillaryRate;
  // Layer II: one frame of 144 * bitrate / rate bytes and a padding byte;
  // Layer I: three frames with a 4-byte slot each.
  e->callBound = (size_t)(144.0 * f.bitrate / f.sampleRate) + 16;
  if (e->callBound > AENC_MAX_OUTPUT_BYTES) e->callBound = AENC_MAX_OUTPUT_BYTES;
  return 0;
}

static void Encoder_dealloc(EncoderObject* e) {
  Close(e);
  Py_TYPE(e)->tp_free((PyObject*)e);
}

static PyObject* Encoder_ended(EncoderObject* e, void* unused) {
  (void)unused;
  return PyBool_FromLong(e->state == kEnded);
}

static PyObject* Encoder_closed(EncoderObject* e, void* unused) {
  (void)unused;
  return PyBool_FromLong(e->state == kClosed || e->state == kFresh);
}

static PyMethodDef kEncoderMethods[] = {
    {"encode", (PyCFunction)Encoder_encode, METH_O,
     "encode(samples) -> bytes: the frames of every call the samples complete."},
    {"flush", (PyCFunction)Encoder_flush, METH_NOARGS,
     "flush() -> bytes: the rest of the stream, the codec delay drained."},
    {"close", (PyCFunction)Encoder_close, METH_NOARGS, "close(): frees the library's context."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef kEncoderGetSet[] = {
    {"ended", (getter)Encoder_ended, NULL, "flush() was called", NULL},
    {"closed", (getter)Encoder_closed, NULL, "close() was called", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject kEncoderType = {
    // clang-format off
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "aenc._aenc._Encoder",
    // clang-format on
    .tp_basicsize = sizeof(EncoderObject),
    .tp_dealloc = (destructor)Encoder_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "One encoder context; see aenc.Encoder.",
    .tp_methods = kEncoderMethods,
    .tp_getset = kEncoderGetSet,
    .tp_init = (initproc)Encoder_init,
    .tp_new = PyType_GenericNew,
};

static PyMethodDef kModuleMethods[] = {
    {"check", Check, METH_VARARGS,
     "check(layer, mode, sample_rate, bitrate, protection, copyright, original, emphasis, "
     "high_quality, masking_off, scale, profile, ancillary_rate, vbr, vbr_level, "
     "vbr_min_bitrate, free_format, ath_level, private_bit) -> (code, option): the library's "
     "error code for these parameters, 0 when they are valid, and the option whose value it "
     "refused (0 for none)."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_aenc",
    "The aenc library's C interface (see the aenc package).",
    -1,
    kModuleMethods,
    NULL,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__aenc(void) {
  if (PyType_Ready(&kEncoderType) < 0) return NULL;
  PyObject* m = PyModule_Create(&kModule);
  if (m == NULL) return NULL;
  Py_INCREF(&kEncoderType);
  if (PyModule_AddObject(m, "_Encoder", (PyObject*)&kEncoderType) < 0 ||
      PyModule_AddIntConstant(m, "SAMPLES_PER_CALL", kCall) < 0 ||
      PyModule_AddIntConstant(m, "DELAY", kDelay) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
