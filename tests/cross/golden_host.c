// SPDX-License-Identifier: MIT
/*
 * The golden sets checked through the public header alone, in C99, so that
 * the same check runs wherever the library is cross-built: aarch64 and s390x
 * Linux under qemu, the Windows DLL under wine. It builds the cases and the
 * inputs exactly as tests/golden_test.cpp does (the same grid, signals,
 * twelve calls of 1152 samples, ancillary words and options), hashes each
 * stream with SHA-256 and compares the hash with tests/data/golden*.txt.
 *
 * Usage: golden_host DATA_DIR
 * Every case of golden.txt, golden_tuned.txt and golden_lower_rates.txt is
 * checked, and golden.txt's once more with the lower rates option set. The
 * exit status is 0 only when every hash matches.
 *
 * The inputs must be bit-exact copies of tests/signals.h: the same
 * expressions in the same order, no contraction into fused multiply-adds
 * (the build passes -ffp-contract=off), and the Gaussian noise drawn as
 * libstdc++ draws it (mt19937, generate_canonical with two draws per double,
 * Marsaglia's polar method, the second value of each pair kept for the next
 * call).
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aenc.h"

// With AENC_SAMPLES_PER_CALL at 1152, SAMPLES is 12 * 1152 = 13824 per channel, or 0.288 s at
// 48000 Hz. Changing either factor changes every input signal and so every golden hash.
#define CALLS 12
#define SAMPLES (AENC_SAMPLES_PER_CALL * CALLS)

// Written out because C99's math.h does not promise M_PI. The digits are enough to give the double
// nearest to pi, which the bit-exact inputs need.
static const double kPi = 3.141592653589793;

/* ---- SHA-256 ---- */

typedef struct {
  uint32_t h[8];
  unsigned char block[64];
  // Bytes waiting in block. Sha256Add compresses as soon as it reaches 64, so between calls it is
  // 0 to 63.
  size_t used;
  // Counts everything that goes through Sha256Add, the padding included, so the message length
  // must be read before padding starts.
  uint64_t bytes;
} Sha256;

static const uint32_t kSha256Rounds[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

static void Sha256Start(Sha256* s) {
  static const uint32_t h0[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  memcpy(s->h, h0, sizeof h0);
  s->used = 0;
  s->bytes = 0;
}

static void Sha256Block(Sha256* s, const unsigned char* p) {
  uint32_t w[64], v[8];
  int i;
  for (i = 0; i < 16; ++i) {
    // Assembling the words by shifts reads them as big-endian on any host, so little-endian
    // aarch64 and big-endian s390x get the same digest for the same bytes.
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 |
           (uint32_t)p[4 * i + 3];
  }
  for (i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  memcpy(v, s->h, sizeof v);
  for (i = 0; i < 64; ++i) {
    const uint32_t t1 = v[7] + (Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25)) +
                        ((v[4] & v[5]) ^ (~v[4] & v[6])) + kSha256Rounds[i] + w[i];
    const uint32_t t2 = (Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22)) +
                        ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
    // Moves a..g to b..h in one overlapping copy, hence memmove. t1 and t2 must be computed before
    // it. Afterwards v[4] holds the old d, so adding t1 completes the new e, and v[0] is
    // overwritten last.
    memmove(v + 1, v, 7 * sizeof v[0]);
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (i = 0; i < 8; ++i) s->h[i] += v[i];
}

static void Sha256Add(Sha256* s, const unsigned char* p, size_t n) {
  s->bytes += n;
  while (n > 0) {
    // Takes what fits in the block. With 60 bytes waiting and 10 arriving, 4 complete the block,
    // which is compressed, and the other 6 start the next one. How the data is divided among calls
    // therefore does not affect the digest.
    size_t take = 64 - s->used;
    if (take > n) take = n;
    memcpy(s->block + s->used, p, take);
    s->used += take;
    p += take;
    n -= take;
    if (s->used == 64) {
      Sha256Block(s, s->block);
      s->used = 0;
    }
  }
}

// Pads and finishes the digest in place, so the state cannot take more data until Sha256Start. hex
// needs 65 bytes.
static void Sha256Hex(Sha256* s, char hex[65]) {
  const uint64_t bits = s->bytes * 8;
  unsigned char tail[8];
  int i;
  // The padding goes through Sha256Add, so a block that overflows is compressed on the way. After
  // 55 bytes in the block the 0x80 reaches 56 and no filler is needed; after 60 the filler
  // completes this block and runs on to byte 56 of another.
  Sha256Add(s, (const unsigned char*)"\x80", 1);
  while (s->used != 56) Sha256Add(s, (const unsigned char*)"", 1);
  for (i = 0; i < 8; ++i) tail[i] = (unsigned char)(bits >> (56 - 8 * i));
  Sha256Add(s, tail, 8);
  // Digest byte i comes from word i / 4, high byte first: i = 5 is h[1] shifted right by 16.
  for (i = 0; i < 32; ++i)
    sprintf(hex + 2 * i, "%02x", (unsigned)(s->h[i / 4] >> (24 - 8 * (i % 4))) & 0xFFu);
  hex[64] = '\0';
}

/* ---- the signals of tests/signals.h ---- */

static int32_t Round(double x) { return (int32_t)lround(x); }

// Six sines sum to at most 6 in magnitude and are halved, so a sample can reach up to 3 times
// amplitude.
static void Chord(int rate, double amplitude, int32_t* v) {
  static const double freqs[] = {261.63, 329.63, 392.0, 523.25, 1318.5, 3520.0};
  int i, k;
  for (i = 0; i < SAMPLES; ++i) {
    double s = 0;
    for (k = 0; k < 6; ++k) s += sin(2 * kPi * freqs[k] * i / rate);
    v[i] = Round(amplitude * s / 2.0);
  }
}

// The frequency rises exponentially from f0 to f1 over the whole signal, and phase is the integral
// of that frequency. At 48000 Hz it goes from 50 to 19200 Hz in T = 0.288 s.
static void Sweep(int rate, double amplitude, int32_t* v) {
  const double f0 = 50, f1 = rate * 0.4, T = (double)SAMPLES / rate;
  int i;
  for (i = 0; i < SAMPLES; ++i) {
    const double t = (double)i / rate;
    const double phase = 2 * kPi * f0 * T / log(f1 / f0) * (exp(t / T * log(f1 / f0)) - 1);
    v[i] = Round(amplitude * sin(phase));
  }
}

typedef struct {
  uint32_t state[624];
  int next;
} Mt19937;

static void MtSeed(Mt19937* m, uint32_t seed) {
  int i;
  m->state[0] = seed;
  for (i = 1; i < 624; ++i)
    m->state[i] = 1812433253u * (m->state[i - 1] ^ (m->state[i - 1] >> 30)) + (uint32_t)i;
  // Marks the state as used up, so that the first MtNext generates a fresh block before returning
  // anything.
  m->next = 624;
}

static uint32_t MtNext(Mt19937* m) {
  uint32_t y;
  if (m->next == 624) {
    int i;
    // The state is renewed in place and in ascending order. From i = 227 on, (i + 397) % 624 wraps
    // to words already renewed in this pass, as the generator's recurrence requires.
    for (i = 0; i < 624; ++i) {
      const uint32_t x = (m->state[i] & 0x80000000u) | (m->state[(i + 1) % 624] & 0x7FFFFFFFu);
      m->state[i] = m->state[(i + 397) % 624] ^ (x >> 1) ^ ((x & 1u) ? 0x9908B0DFu : 0u);
    }
    m->next = 0;
  }
  y = m->state[m->next++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

/* A double in [0, 1) from two 32-bit draws, the first the low part. */
static double Canonical(Mt19937* m) {
  double sum = 0, ret;
  sum += (double)MtNext(m) * 1.0;
  sum += (double)MtNext(m) * 4294967296.0;
  ret = sum / 18446744073709551616.0;
  // When both draws are near their maximum, the sum can round up to 2^64 and the quotient to 1.0.
  // Stepping down to the next lower double keeps the range half open.
  if (ret >= 1.0) ret = nextafter(1.0, 0.0);
  return ret;
}

typedef struct {
  Mt19937 rng;
  // Second value of the last pair, meaningful only while savedAvailable is set.
  double saved;
  int savedAvailable;
} Normal;

static double NormalNext(Normal* n) {
  double ret;
  if (n->savedAvailable) {
    n->savedAvailable = 0;
    ret = n->saved;
  } else {
    double x, y, r2, mult;
    // Draws points in the square until one lies in the unit circle and off the origin, where
    // log(r2) / r2 would break down. Each attempt uses four 32-bit draws, x before y; swapping
    // them would change the sequence.
    do {
      x = 2.0 * Canonical(&n->rng) - 1.0;
      y = 2.0 * Canonical(&n->rng) - 1.0;
      r2 = x * x + y * y;
    } while (r2 > 1.0 || r2 == 0.0);
    mult = sqrt(-2 * log(r2) / r2);
    // x gives the value kept for the next call and y the one returned now. The other way round,
    // each pair would come out in reverse order.
    n->saved = x * mult;
    n->savedAvailable = 1;
    ret = y * mult;
  }
  return ret * 1.0 + 0.0;
}

// Gaussian noise through two one-pole low-pass filters in a row, each with gain 0.3 / (1 - 0.7) =
// 1 at zero frequency. The second filter takes the value of a just updated.
static void BandNoise(unsigned seed, double amplitude, int32_t* v) {
  static Normal n;
  double a = 0, b = 0;
  int i;
  MtSeed(&n.rng, seed);
  // n is static and keeps its contents between calls. Without this reset, a value left from an
  // earlier case could come out first and shift the whole sequence.
  n.savedAvailable = 0;
  for (i = 0; i < SAMPLES; ++i) {
    a = 0.7 * a + 0.3 * NormalNext(&n);
    b = 0.7 * b + 0.3 * a;
    v[i] = Round(amplitude * 2.0 * b);
  }
}

static void Transients(int rate, int32_t* v) {
  int i;
  for (i = 0; i < SAMPLES; ++i) {
    // The envelope restarts at 1 every 4410 samples and falls to 1/e after 200, giving bursts at
    // 0, 4410, 8820 and 13230. The sine runs on i, so its phase does not restart with them.
    const int k = i % 4410;
    v[i] = Round(16000.0 * exp(-k / 200.0) * sin(2 * kPi * 1500.0 * i / rate));
  }
}

/* ---- the golden grid of tests/golden_test.cpp ---- */

typedef struct {
  char name[48];
  int layer, sampleRate, mode, protection, highQuality, maskingOff, profile, lower, signal;
  uint32_t bitrate, ancillaryUnitsPerCall;
} Case;

// Add does not check this bound. The longest list is the merged lower-rate one with 96 cases; the
// tuned list has 67.
#define MAX_CASES 128

typedef struct {
  Case cases[MAX_CASES];
  int count;
} CaseList;

// The case's position k selects its protection, signal and, if varied, three more settings, so the
// order of the Add calls is part of the golden data. For a varied case k = 10 means no protection,
// highQuality off, maskingOff on, 6 ancillary units and signal 1. Inserting a case earlier would
// change all later ones under unchanged names.
static void Add(CaseList* list, int layer, int rate, int mode, uint32_t br, int varied,
                const char* suffix, int profile, int lower) {
  const int k = list->count;
  Case* c = &list->cases[list->count++];
  memset(c, 0, sizeof *c);
  c->layer = layer;
  c->sampleRate = rate;
  c->mode = mode;
  c->bitrate = br;
  c->protection = k % 2;
  if (varied) {
    c->highQuality = k % 3 == 0;
    c->maskingOff = k % 7 == 3;
    c->ancillaryUnitsPerCall = k % 5 == 0 ? 6 : 0;
  }
  c->profile = profile;
  c->lower = lower;
  c->signal = k % 3;
  sprintf(c->name, "L%d_%d_m%d_%u%s", layer, rate, mode, (unsigned)(br / 1000), suffix);
}

static void Cases(int profile, int lower, CaseList* list) {
  static const int mpeg1Rates[] = {32000, 44100, 48000}, lowerRates[] = {16000, 22050, 24000};
  const int* rates = lower ? lowerRates : mpeg1Rates;
  const int tuned = profile == AENC_PROFILE_TUNED;
  // Both profiles' lower-rate cases share one golden file, so the tuned names need a suffix to
  // stay distinct there.
  const char* suffix = lower && tuned ? "_tuned" : "";
  int layer, r, mode, i;
  list->count = 0;
  for (layer = 1; layer <= 2; ++layer) {
    for (r = 0; r < 3; ++r) {
      for (mode = 0; mode < 4; ++mode) {
        uint32_t br[2];
        if (lower) {
          br[0] = layer == 2 ? (mode == 3 ? 24000u : 40000u) : (mode == 3 ? 48000u : 64000u);
          br[1] = layer == 2 ? 144000u : 224000u;
        } else if (layer == 2) {
          br[0] = mode == 3 ? 48000u : 96000u;
          br[1] = mode == 3 ? 192000u : 256000u;
        } else {
          br[0] = mode == 3 ? 64000u : 128000u;
          br[1] = mode == 3 ? 224000u : 384000u;
        }
        // Two layers, three rates, four modes and two bit rates make 48 cases. The first of Layer
        // II is k = 24, named L2_32000_m0_96 when lower is 0.
        for (i = 0; i < 2; ++i) Add(list, layer, rates[r], mode, br[i], 1, suffix, profile, lower);
      }
    }
  }
  // Appended after the grid so that the first 48 positions keep their settings. This adds 16
  // "_mid" cases, at 44100 and 48000 Hz only, and 3 "_top" ones, for 67 in all.
  if (tuned && !lower) {
    for (layer = 1; layer <= 2; ++layer) {
      for (r = 1; r < 3; ++r) {
        for (mode = 0; mode < 4; ++mode) {
          const uint32_t br =
              layer == 2 ? (mode == 3 ? 56000u : 112000u) : (mode == 3 ? 96000u : 192000u);
          Add(list, layer, mpeg1Rates[r], mode, br, 0, "_mid", profile, lower);
        }
      }
    }
    for (r = 0; r < 3; ++r) Add(list, 2, mpeg1Rates[r], 1, 192000u, 0, "_top", profile, lower);
  }
}

/* Encodes one case as tests/encode_helpers.cpp does; 0 when it fails. */
static int HashOf(const Case* g, char hex[65]) {
  // Static because the two signals alone take 55296 bytes each. The function is therefore not
  // reentrant, but each run refills both signals before use.
  static int32_t left[SAMPLES], right[SAMPLES], l[AENC_SAMPLES_PER_CALL], r[AENC_SAMPLES_PER_CALL];
  static uint32_t out[AENC_MAX_OUTPUT_BYTES / 4];
  static const uint32_t ancillary[2] = {0xDEADBEEFu, 0x01234567u};
  AENCContext* c;
  Sha256 sha;
  int call, ok = 1;
  uint32_t last = 0;
  int bits = 0;

  if (g->signal == 0) {
    Chord(g->sampleRate, 6000.0, left);
    Sweep(g->sampleRate, 12000.0, right);
  } else if (g->signal == 1) {
    BandNoise(9, 8000.0, left);
    Transients(g->sampleRate, right);
  } else {
    Sweep(g->sampleRate, 30000.0, left);
    Chord(g->sampleRate, 12000.0, right);
  }

  c = (AENCContext*)malloc(sizeof *c);
  if (c == NULL || !AENCEntry_C(c)) {
    free(c);
    return 0;
  }
  c->layer = g->layer;
  c->sampleRate = g->sampleRate;
  c->mode = g->mode;
  c->bitrate = g->bitrate;
  c->protection = g->protection;
  c->highQuality = g->highQuality;
  c->maskingOff = g->maskingOff;
  c->inputGain = 1.0f;
  c->ancillaryUnitBits = 8;
  c->ancillaryUnitsPerCall = g->ancillaryUnitsPerCall;
  c->emphasis = 0;
  c->copyright = 0;
  c->original = 0;
  // The options go in after the fields and before AENCCheckParameters_C, so the check sees the
  // complete configuration.
  if (g->profile != AENC_PROFILE_STANDARD) AENCSetOption_C(c, AENC_OPTION_PROFILE, g->profile);
  if (g->lower) AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  if (!AENCCheckParameters_C(c)) {
    AENCClose_C(c, &last, &bits);
    free(c);
    return 0;
  }
  Sha256Start(&sha);
  for (call = 0; call < CALLS; ++call) {
    memcpy(l, left + call * AENC_SAMPLES_PER_CALL, sizeof l);
    memcpy(r, right + call * AENC_SAMPLES_PER_CALL, sizeof r);
    AENCFrameEncode_C(c, l, r, ancillary, out);
    // One bad call marks the case as failed for good; the remaining calls still run, and the
    // context is closed and freed on the common path.
    if (c->configured != 1) ok = 0;
    Sha256Add(&sha, (const unsigned char*)out, (size_t)c->outBytes);
  }
  // What the close call returns in last and bits is not part of the hash, which covers only the
  // output of the twelve calls.
  AENCClose_C(c, &last, &bits);
  free(c);
  Sha256Hex(&sha, hex);
  return ok;
}

/* ---- the comparison ---- */

typedef struct {
  char name[48];
  char hash[65];
} Entry;

static int ReadGolden(const char* dir, const char* file, Entry* entries, int capacity) {
  char path[1024];
  FILE* in;
  int n = 0;
  // The precision bounds the path: 1000 characters, the slash, the 22 of golden_lower_rates.txt
  // and the terminator come to exactly 1024. A longer file name needs a larger buffer.
  sprintf(path, "%.1000s/%s", dir, file);
  in = fopen(path, "r");
  if (in == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    return -1;
  }
  while (n < capacity && fscanf(in, "%47s %64s", entries[n].name, entries[n].hash) == 2) ++n;
  fclose(in);
  return n;
}

static int passed = 0, failed = 0;

/* Checks the cases against the file's entries, which must be exactly them. */
static void Check(const char* title, const CaseList* list, const Entry* entries, int count) {
  int i, j, bad = 0;
  // A differing count is one failure for the whole set, and nothing is encoded. With equal counts,
  // a case whose name is absent is still caught below, as want stays NULL.
  if (count != list->count) {
    fprintf(stderr, "%s: %d golden entries for %d cases\n", title, count, list->count);
    ++failed;
    return;
  }
  for (i = 0; i < list->count; ++i) {
    const Case* g = &list->cases[i];
    const char* want = NULL;
    char got[65];
    for (j = 0; j < count; ++j) {
      if (strcmp(entries[j].name, g->name) == 0) want = entries[j].hash;
    }
    // Tested first because HashOf can return 0 without having written got.
    if (!HashOf(g, got)) {
      fprintf(stderr, "%s %s: encoding failed\n", title, g->name);
      ++bad;
    } else if (want == NULL || strcmp(got, want) != 0) {
      fprintf(stderr, "%s %s: %s, golden %s\n", title, g->name, got, want ? want : "(none)");
      ++bad;
    }
  }
  printf("%-32s %3d cases, %3d differ\n", title, list->count, bad);
  passed += list->count - bad;
  failed += bad;
}

int main(int argc, char** argv) {
  static CaseList list, more;
  static Entry standard[MAX_CASES], tuned[MAX_CASES], lower[2 * MAX_CASES];
  int ns, nt, nl, i;
  if (argc != 2) {
    fprintf(stderr, "usage: %s DATA_DIR (the folder of golden.txt)\n", argv[0]);
    return 2;
  }
  ns = ReadGolden(argv[1], "golden.txt", standard, MAX_CASES);
  nt = ReadGolden(argv[1], "golden_tuned.txt", tuned, MAX_CASES);
  nl = ReadGolden(argv[1], "golden_lower_rates.txt", lower, 2 * MAX_CASES);
  // Tested only after all three reads, so that one run reports every file that cannot be opened.
  if (ns < 0 || nt < 0 || nl < 0) return 2;

  Cases(AENC_PROFILE_STANDARD, 0, &list);
  Check("standard", &list, standard, ns);
  // Same cases, names and expected hashes, now with the option on: setting it must not alter any
  // stream at the standard rates.
  for (i = 0; i < list.count; ++i) list.cases[i].lower = 1;
  Check("standard, lower rates option", &list, standard, ns);
  Cases(AENC_PROFILE_TUNED, 0, &list);
  Check("tuned", &list, tuned, nt);
  /* golden_lower_rates.txt holds both profiles' lower-rate cases. */
  Cases(AENC_PROFILE_STANDARD, 1, &list);
  Cases(AENC_PROFILE_TUNED, 1, &more);
  // Cases empties the list it fills, so the tuned set needs its own list before being appended.
  // Its positions were counted from 0 there, and the copies keep the settings derived from them.
  for (i = 0; i < more.count; ++i) list.cases[list.count++] = more.cases[i];
  Check("lower rates, both profiles", &list, lower, nl);

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
