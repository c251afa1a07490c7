// SPDX-License-Identifier: MIT
// The length that a container's header declares. libsndfile reports the
// smaller of that and what a file holds, so a file cut short opens as a
// shorter, complete one; this tells the two apart.
#pragma once

#include <sndfile.h>

#include <cstdint>

namespace aenc::cli {

// Opens the file behind fd (fileBytes long from offset start) as if it were far longer and
// returns the frame count its header declares, or -1 when the header
// declares none (the count follows from the file's size, as in headerless
// formats) or the file cannot be read that way. info is what the real open
// reported (format 0 when it failed).
int64_t DeclaredFrames(int fd, int64_t start, int64_t fileBytes, const SF_INFO& info);

// The frame count that the header log of libsndfile shows for formats whose
// reader takes the length from the file's size (Wave64, AVR, MPC 2000,
// ...), when it is more than the file holds; kTruncatedLengthUnknown when
// the log says the file is truncated without a count; -1 otherwise.
inline constexpr int64_t kTruncatedLengthUnknown = -2;
int64_t DeclaredFramesInLog(SNDFILE* file, const SF_INFO& info);

// Bytes of one frame of info's sample format, or 0 for compressed formats.
int BytesPerFrame(const SF_INFO& info);

// Whether a declared length of `bytes` is a writer's "length unknown"
// marker rather than a length: 0xFFFFFFFF (less header or rounding) in the
// 32-bit containers, a 64-bit container's all-ones, and on input that is
// read as a stream also 2 GiB or more, what programs writing to a pipe put
// in the header when they cannot seek back (0x7F000000, 0x7FFFFFFF, ...).
bool IsUnknownLengthMarker(int64_t frames, int bytesPerFrame, bool streamed);

}  // namespace aenc::cli
