// SPDX-License-Identifier: MIT
// What the first bytes of an input say about it, before a decoder opens it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aenc::cli {

// An MPEG audio elementary stream (Layer I, II or III, with or without an
// ID3v2 tag in front). Bytes up to n are available; a tag that reaches past
// them counts as MPEG, as nothing else carries one in front.
bool LooksLikeMpegAudio(const uint8_t* bytes, size_t n);

// The bit rate in kbit/s that the MPEG audio frame header at p names (four
// bytes), or 0 for free format or no valid header.
int MpegHeaderKbps(const uint8_t* p);

// A RIFF WAVE header whose data chunk (or RIFF) size is 0, which programs
// that write to a pipe use for "length unknown": the sizes are replaced by
// 0xFFFFFFFF, the other marker, which decoders read as "up to the end".
// Returns whether anything was changed. The data chunk's header must lie
// within the n bytes.
bool MarkUnknownWavLength(uint8_t* bytes, size_t n);

// Whether libsndfile reads the container that starts with these bytes from
// a pipe as it does from a file: WAV of PCM, floats, A-law, mu-law and the
// ADPCM kinds, AIFF, AIFF-C, Sun/NeXT AU and Ogg. The others (FLAC, CAF,
// RF64, VOC, WAV of GSM 6.10, ...) need to seek, or to know the length of
// the file, and are read from a temporary copy of the stream instead.
bool ReadsAsStream(const uint8_t* bytes, size_t n);

}  // namespace aenc::cli
