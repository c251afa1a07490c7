// SPDX-License-Identifier: MIT
/*
 * What the aenc command and the aencmp2enc GStreamer element share: which
 * rates make MPEG-2 frames, and the bit rate and channel mode they choose
 * when none is asked for. Plain C99, header only, on the public header alone.
 */
#ifndef AENC_TOOLS_DEFAULTS_H
#define AENC_TOOLS_DEFAULTS_H

/* 16, 22.05 and 24 kHz: the rates of MPEG-2 frames. */
static inline int AencIsMpeg2Rate(int sampleRate) {
  return sampleRate == 16000 || sampleRate == 22050 || sampleRate == 24000;
}

/* The bit rate aimed at, kbit/s: 192 stereo, 96 mono (mode 3) at 44.1 and
   48 kHz; two thirds of that at 32 kHz, half at 22.05 and 24 kHz (the same
   bits per sample), a third at 16 kHz. */
static inline int AencDefaultTargetKbps(int mode, int sampleRate) {
  int target = mode == 3 ? 96 : 192;
  if (sampleRate == 32000) target = target * 2 / 3;
  if (sampleRate == 22050 || sampleRate == 24000) target /= 2;
  if (sampleRate == 16000) target /= 3;
  return target;
}

/* Of count allowed rates (ascending), the one nearest target, the higher of
   two as near; target itself when none is allowed. */
static inline int AencNearestKbps(const int *allowed, int count, int target) {
  int best = count > 0 ? allowed[0] : target;
  for (int i = 0; i < count; ++i) {
    const int d = allowed[i] > target ? allowed[i] - target : target - allowed[i];
    const int b = best > target ? best - target : target - best;
    if (d < b || (d == b && allowed[i] > best)) best = allowed[i];
  }
  return best;
}

/* The automatic mode: mono (3) for mono input; for two channels joint stereo
   (1), whose intensity coding the tuned profile uses only where it pays;
   with the standard profile's rule intensity coding only pays up to about
   96 kbit/s, so stereo (0) above. */
static inline int AencAutoMode(int inputChannels, int standardProfile, int kbps) {
  if (inputChannels == 1) return 3;
  return !standardProfile || kbps <= 96 ? 1 : 0;
}

#endif /* AENC_TOOLS_DEFAULTS_H */
