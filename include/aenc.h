// SPDX-License-Identifier: MIT
/*
 * aenc: an MPEG-1 Audio (ISO/IEC 11172-3) Layer I and Layer II encoder.
 *
 * The library has no state outside the AENCContext record that the host
 * allocates, starts no threads, takes no locks and does no I/O. One context
 * encodes one stream; separate contexts may be used on separate threads.
 *
 * Calling order
 *   1. Allocate an AENCContext (sizeof(AENCContext) bytes; any storage the
 *      host owns) and call AENCEntry_C. It stores the defaults listed below.
 *   2. Overwrite the host parameters you want, then call
 *      AENCCheckParameters_C. If it returns 0, AENCGetError_C tells which
 *      parameter is wrong (AENC_ERROR_...); correct it and validate again.
 *   3. Call AENCFrameEncode_C once per 1152 input samples per channel. Each
 *      call yields one Layer II frame or three Layer I frames. Parameters may
 *      be changed between calls; validate again after every change.
 *   4. Call AENCClose_C once. Before the context is used again it must be
 *      initialised again with AENCEntry_C.
 *
 * Output buffers: AENCFrameEncode_C writes up to outWords + 1 32-bit words.
 * A buffer of AENC_LAYER2_OUTPUT_BYTES (1732) bytes covers every Layer II
 * call, AENC_LAYER1_OUTPUT_BYTES (2020) every Layer I call at 32, 44.1 and
 * 48 kHz; AENC_MAX_OUTPUT_BYTES (2308) covers every call, the lower sampling
 * frequencies included. The bounds hold for every call after any sequence
 * of validated changes: the padding rule starts afresh whenever the
 * sampling rate or the layer changes, so that no frame is padded at a rate
 * whose frames need no padding.
 *
 * NULL: every function returns its failure value for a NULL context
 * (0, or AENC_ERROR_NULL_ARGUMENT from AENCGetError_C; AENCClose_C does
 * nothing), and AENCFrameEncode_C refuses a NULL buffer that the call needs
 * without writing anything. Each function's comment says what NULL does.
 */
#ifndef AENC_H
#define AENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry points are exported from the shared library: on Windows from the
   DLL (hosts need no attribute: the import library resolves the calls), on
   other systems as the only symbols of default visibility. */
#if defined(AENC_BUILDING_LIBRARY) && (defined(_WIN32) || defined(__CYGWIN__))
#define AENC_EXPORT __declspec(dllexport)
#elif defined(AENC_BUILDING_LIBRARY) && defined(__GNUC__)
#define AENC_EXPORT __attribute__((visibility("default")))
#else
#define AENC_EXPORT
#endif

/* Output buffer sizes a host must provide for one AENCFrameEncode_C call. */
#define AENC_LAYER2_OUTPUT_BYTES 1732
#define AENC_LAYER1_OUTPUT_BYTES 2020
/* Every configuration, with any option: Layer I at 16 kHz and 256 kbit/s
   makes three frames of 768 bytes. */
#define AENC_MAX_OUTPUT_BYTES 2308

/* Input samples per channel consumed by one AENCFrameEncode_C call. */
#define AENC_SAMPLES_PER_CALL 1152

/* Error codes, read and cleared by AENCGetError_C. */
#define AENC_ERROR_NONE 0
#define AENC_ERROR_LAYER 1          /* layer is neither 1 nor 2 */
#define AENC_ERROR_MODE 2           /* mode is not 0..3 */
#define AENC_ERROR_BITRATE 3        /* bitrate not allowed for this layer and mode */
#define AENC_ERROR_SAMPLE_RATE 4    /* sampleRate is not 32000, 44100 or 48000 (or a lower rate) */
#define AENC_ERROR_PROTECTION 5     /* protection is not 0 or 1 */
#define AENC_ERROR_HIGH_QUALITY 6   /* highQuality is not 0 or 1 */
#define AENC_ERROR_MASKING_OFF 7    /* maskingOff is not 0 or 1 */
#define AENC_ERROR_EMPHASIS 8       /* emphasis is not 0, 1 or 3 */
#define AENC_ERROR_COPYRIGHT 9      /* copyright is not 0 or 1 */
#define AENC_ERROR_ORIGINAL 10      /* original is not 0 or 1 */
#define AENC_ERROR_INPUT_GAIN 11    /* inputGain is outside 0.0..1.0 or NaN */
#define AENC_ERROR_ANCILLARY 12     /* ancillary share leaves a frame no room for its fields */
#define AENC_ERROR_OPTION 13        /* AENCSetOption_C: unknown option or invalid value */
#define AENC_ERROR_NULL_ARGUMENT 14 /* AENCFrameEncode_C: a buffer the call needs is NULL */
#define AENC_ERROR_NO_MEMORY 21     /* AENCEntry_C could not allocate the work buffer */

/*
 * Options of AENCSetOption_C: what goes beyond the five entry points. Every
 * option is reset to its default by AENCEntry_C; with every option at its
 * default the output is exactly that of the five functions alone.
 *
 * AENC_OPTION_PROFILE: how the encoder decides what to spend its bits on.
 *   AENC_PROFILE_STANDARD (default): the encoder's original psychoacoustic
 *     model and allocation; its output is fixed, byte for byte, for every
 *     configuration.
 *   AENC_PROFILE_TUNED: a model and allocation tuned on real music with
 *     PEAQ (ITU-R BS.1387) for better sound at the same bit rate. The
 *     streams are as standard as those of the standard profile; their bytes
 *     may change between releases as the tuning improves.
 */
#define AENC_OPTION_PROFILE 1
#define AENC_PROFILE_STANDARD 0
#define AENC_PROFILE_TUNED 1

/*
 * AENC_OPTION_LOWER_SAMPLING_RATES: 0 (default) or 1. With 1, sampleRate
 * may also be 16000, 22050 or 24000: the lower sampling frequencies of
 * ISO/IEC 13818-3 (MPEG-2 Audio), whose frames carry ID 0 in the header.
 * Their bit rates, in every mode:
 *   Layer I:  32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
 *             144000, 160000, 176000, 192000, 224000, 256000 bit/s;
 *   Layer II: 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000,
 *             96000, 112000, 128000, 144000, 160000 bit/s.
 * The option changes nothing at 32, 44.1 and 48 kHz. Set it before
 * AENCCheckParameters_C: validation follows it.
 */
#define AENC_OPTION_LOWER_SAMPLING_RATES 2

/*
 * AENC_OPTION_DAB: 0 (default) or 1. With 1 the stream is made of DAB
 * (Eureka-147) audio frames, ETSI EN 300 401 clause 7.4 and TS 103 466:
 *   - Layer II at 48000 Hz (MPEG-1) or 24000 Hz (MPEG-2, without
 *     AENC_OPTION_LOWER_SAMPLING_RATES), with CRC (protection 1) and no
 *     emphasis; validation refuses anything else with the parameter's own
 *     code (AENC_ERROR_LAYER, _SAMPLE_RATE, _PROTECTION, _EMPHASIS). Every
 *     Layer II bit rate of those rates is a DAB rate.
 *   - Each frame ends, in stream order, in the X-PAD, the ScF-CRC and the two
 *     F-PAD bytes. The host gives the PAD of each call as its ancillary data:
 *     ancillaryUnitBits * ancillaryUnitsPerCall bits, a whole number of
 *     bytes and at least 2: the X-PAD bytes as they sit in the frame (that
 *     is, already byte-reversed), then the F-PAD's two bytes, packed into the
 *     ancillary words most significant byte first. With no ancillary bits
 *     the F-PAD is 0x00 0x00 and there is no X-PAD. Any other share fails
 *     validation with AENC_ERROR_ANCILLARY, as does one that leaves the
 *     frame no room. The PAD bytes come out of the audio's budget.
 *   - The library computes the ScF-CRC: 4 bytes, or 2 where the allocation
 *     table codes 8 subbands (48 kHz at 32 or 48 kbit/s per channel),
 *     between the X-PAD and the F-PAD. The bytes at the end of a frame protect
 *     the scalefactors of the frame after it, so frames go out one call
 *     late: the first call after setting the option returns no frame
 *     (outBytes 0, framesWritten 0), and each later call returns the frame
 *     of the call before, with the PAD that call was given. To end a stream,
 *     make one more call (of silence, say): it returns the last frame, and
 *     its own frame is dropped by AENCClose_C or by setting the option again.
 *     The ScF-CRC of the last frame of a stream covers that dropped frame.
 *   - Setting the option to 1 grows the context's work buffer by two frames
 *     (4616 bytes), the one held back and the one being written, so that a
 *     call still writes nothing past outWords + 1 words of output; it
 *     returns 0 with AENC_ERROR_NO_MEMORY when that fails. Setting it (to
 *     either value) starts a new stream of frames: a frame still held is
 *     dropped.
 * Set it before AENCCheckParameters_C: validation follows it.
 */
#define AENC_OPTION_DAB 3

/*
 * AENC_OPTION_VBR: 0 (default) or 1. With 1 each call chooses the bit rate of
 * its frame (in Layer I, of its three frames, which share one allocation and
 * so one rate): the lowest rate of the layer's list, from the lowest that
 * AENC_OPTION_VBR_MIN_BITRATE allows up to the host's bitrate, allowed for
 * the mode, whose allocation brings the noise of every subband under its
 * mask by the margin of AENC_OPTION_VBR_LEVEL, and none of whose uncoded
 * subbands (a lower rate's table may code fewer) lies above its mask; when
 * no rate does, the host's bitrate. The frames carry that rate's bit rate
 * index, are coded with its allocation table and CRC, and are padded as that
 * rate's frames are (at 22.05 and 44.1 kHz, one padding accumulator across
 * the rates). bitrate stays what the host set: it is the highest rate, and
 * the output buffer sizes above hold as for a stream at that rate. outBytes
 * tells how much a call wrote; the rate of each frame is in its header.
 * Ancillary data: the share of a call must fit in a frame at the lowest
 * rate, otherwise validation fails with AENC_ERROR_ANCILLARY. Validation
 * fails with AENC_ERROR_BITRATE for VBR with DAB frames or with free format.
 * Both profiles; every layer, mode and sampling rate.
 */
#define AENC_OPTION_VBR 4

/*
 * AENC_OPTION_VBR_LEVEL: -10 to 10, default 0. Higher levels ask for more
 * room between the coding noise and the mask: better sound, more bits.
 */
#define AENC_OPTION_VBR_LEVEL 5

/*
 * AENC_OPTION_VBR_MIN_BITRATE: the lowest rate VBR may choose, in bit/s.
 * 0 (default): the lowest rate of the layer's list that the mode allows.
 * SetOption takes 0 or any rate of the four bit-rate lists (Layer I and II,
 * MPEG-1 and the lower sampling frequencies); validation then fails with
 * AENC_ERROR_BITRATE unless it is a rate of the stream's list that the mode
 * allows, not above bitrate.
 */
#define AENC_OPTION_VBR_MIN_BITRATE 6

/*
 * AENC_OPTION_FREE_FORMAT: 0 (default) or 1. With 1 the frames carry bit
 * rate index 0 (free format) and bitrate may be any whole number of kbit/s
 * (a multiple of 1000 bit/s) from the lowest rate of the layer's list that
 * the mode allows up to the list's highest rate: 448000 (Layer I) or 384000
 * (Layer II) at 32, 44.1 and 48 kHz, 256000 or 160000 at the lower sampling
 * frequencies; anything else fails validation with AENC_ERROR_BITRATE. The
 * frames have the length that rate gives, with a padding slot wherever the
 * mean length is not a whole number of slots (at 22.05 and 44.1 kHz, and at
 * the other rates for a rate that does not divide evenly). In Layer II at
 * 32, 44.1 and 48 kHz the frames use the allocation table of the rates from
 * 96 kbit/s per channel, all of its subbands. Decoders need not support free
 * format, and some do not.
 */
#define AENC_OPTION_FREE_FORMAT 7

/*
 * AENC_OPTION_ATH_LEVEL: dB added to the psychoacoustic model's threshold in
 * quiet, -40 to 40 (default 0), in both profiles, in every layer and mode.
 * A positive level raises it: quiet content (a soft passage, faint treble)
 * falls under it and is given fewer bits or none, which leaves more for the
 * rest. A negative level lowers it: quiet content is coded that would
 * otherwise be dropped, as for playback much louder than the model assumes.
 * With maskingOff the threshold in quiet, so moved, is the whole model.
 */
#define AENC_OPTION_ATH_LEVEL 8

/*
 * AENC_OPTION_FRAME_INDEX: 0 or more; the number of frames a stream has
 * written so far (Layer I counts three per call). The next call that encodes
 * starts from the state a stream has after that many frames of its layer,
 * sampling rate and bit rate: the padding rule (at 22.05 and 44.1 kHz some
 * frames are one slot longer, in a pattern fixed by the frame's index) and,
 * in the tuned profile, whether the stream's opening frames are behind it.
 * A host that encodes one long input in pieces, each on its own context,
 * starts each piece one call early, on the input just before it (that call
 * fills the filterbank's memory; its frames are dropped), and sets the
 * option to the index of that call's first frame: the pieces joined are the
 * stream of one context, byte for byte. The value is used once, by the next
 * call that encodes; later calls go on counting from there. Default 0, the
 * start of a stream. A negative value is refused.
 */
#define AENC_OPTION_FRAME_INDEX 9

/*
 * AENC_OPTION_PRIVATE_BIT: the private bit of every frame header, 0
 * (default) or 1. The bit is the application's own: decoders ignore it. The
 * header's CRC covers it.
 */
#define AENC_OPTION_PRIVATE_BIT 10

/* Size in 64-bit words of the library's own part of the context. */
#define AENC_LIBRARY_STATE_WORDS 1280

/*
 * The encoder context. The host allocates it and reads or writes only the
 * first 23 fields (byte offsets 0 to 88, 32 bits each). Everything from
 * libraryState on belongs to the library: hosts never touch it.
 */
typedef struct AENCContext {
  /* Lower bound applied to maxFrameSamples at the end of each encoding call.
     Default 0. */
  uint32_t minFrameSamples;
  /* Samples per channel one call processes. Every call sets it to 1152 and
     then clamps it to minFrameSamples..1152. Default 1152. */
  uint32_t maxFrameSamples;
  /* Result: whole 32-bit output words produced by the last call. */
  uint32_t outWords;
  /* 1 after a call whose stages all ran; 0 after AENCEntry_C, after a call
     with an invalid layer and after a call whose output is incomplete. */
  int32_t configured;
  /* 1 = each frame carries a CRC-16. Default 1. */
  int32_t protection;
  /* Header copyright bit, 0 or 1. Default 0. */
  int32_t copyright;
  /* Header original/copy bit, 0 or 1. Default 0. */
  int32_t original;
  /* 1 = Layer I, 2 = Layer II. Default 2. */
  int32_t layer;
  /* Total bit rate in bit/s, all channels together. Default 224000.
     Layer I: 32000 * n, n = 1..14, with 32000..224000 bit/s per channel in
     one of the ranges 32000-48000, 56000-80000, 96000-224000.
     Layer II: 64000, 96000, 112000, 128000, 160000, 192000 in every mode;
     32000, 48000, 56000, 80000 in single channel only; 224000, 256000,
     320000, 384000 in every mode but single channel. */
  uint32_t bitrate;
  /* Sampling rate in Hz: 32000, 44100 or 48000 (and 16000, 22050 or 24000
     with AENC_OPTION_LOWER_SAMPLING_RATES). Default 44100. */
  int32_t sampleRate;
  /* Header emphasis field: 0 none, 1 50/15 us, 3 CCITT J.17. The value 2
     is reserved by ISO/IEC 11172-3 and refused. Default 0. */
  int32_t emphasis;
  /* 0 stereo, 1 joint stereo (intensity), 2 dual channel, 3 single channel.
     Default 0. */
  int32_t mode;
  /* Not read or written by the library. */
  uint32_t reserved;
  /* Gain applied to the input, 0.0..1.0. Default 1.0. */
  float inputGain;
  /* 1 = the bit allocation makes up to ten passes instead of one.
     Default 0. */
  int32_t highQuality;
  /* 1 = the psychoacoustic model uses the threshold in quiet only.
     Default 0. */
  int32_t maskingOff;
  /* Size in bits of one ancillary unit. Default 1. */
  uint32_t ancillaryUnitBits;
  /* Ancillary units carried by one call. Default 0. */
  uint32_t ancillaryUnitsPerCall;
  /* Result: frame headers written by the last call. */
  int32_t framesWritten;
  /* Result: for frame k < framesWritten of the last call, the index of the
     frame header's last bit counted from the first bit of the output. */
  int32_t headerEndBits[3];
  /* Result: bytes of valid output produced by the last call. */
  int32_t outBytes;

  /* ---- library state: hosts never read or write below this line ---- */
  uint64_t libraryState[AENC_LIBRARY_STATE_WORDS];
} AENCContext;

/*
 * Initialises a context: stores the defaults above, zeroes the filter
 * history and allocates the context's 4608-byte work buffer.
 * Returns 1 on success, 0 when the work buffer could not be allocated
 * (error AENC_ERROR_NO_MEMORY; the host may call AENCEntry_C again) or the
 * context is NULL.
 */
AENC_EXPORT int AENCEntry_C(AENCContext* context);

/*
 * Validates the host parameters. Returns 1 when every parameter is valid;
 * otherwise 0, with the code of the first failed test (in the order layer,
 * mode, bitrate, sampleRate, protection, emphasis, copyright, original,
 * inputGain, highQuality, maskingOff, ancillary share) stored in the
 * context. Writes nothing but the error code; a successful validation does
 * not clear an earlier code. Returns 0 for a NULL context.
 */
AENC_EXPORT int AENCCheckParameters_C(AENCContext* context);

/*
 * Encodes 1152 samples per channel.
 *   left, right: 1152 signed 32-bit PCM samples each, 16-bit full scale
 *     (32767 is just below full scale; larger values are scaled alike).
 *     Both are overwritten by the call, in place, so they must be two
 *     separate buffers that do not overlap (for a mono signal in a
 *     two-channel mode, copy it into both). right is not accessed in single
 *     channel mode.
 *   ancillary: ancillaryUnitBits * ancillaryUnitsPerCall bits as 32-bit
 *     words, most significant bit first; may be NULL when no ancillary bits
 *     are carried (a product of 0).
 *   output: at least AENC_LAYER2_OUTPUT_BYTES / AENC_LAYER1_OUTPUT_BYTES
 *     bytes (AENC_MAX_OUTPUT_BYTES at the lower sampling frequencies),
 *     4-byte aligned. On return its first outBytes bytes are the
 *     call's frames in stream order.
 * Returns the number of 32-bit words stored into output (outWords + 1).
 * Parameters must have passed AENCCheckParameters_C. On a context without a
 * work buffer (AENCEntry_C failed, or closed) the call stores one zero word,
 * sets outWords, outBytes and configured to 0 and returns 1.
 * NULL: a NULL context returns 0. A NULL output, a NULL left, a NULL right
 * outside single channel mode, or a NULL ancillary when the call carries
 * ancillary bits returns 0 with error AENC_ERROR_NULL_ARGUMENT and outWords,
 * outBytes, framesWritten and configured 0; nothing is written to any buffer
 * and the stream's state is kept, so the call can be made again.
 */
AENC_EXPORT unsigned AENCFrameEncode_C(AENCContext* context, int32_t* left, int32_t* right,
                                       const uint32_t* ancillary, uint32_t* output);

/*
 * Sets an option (AENC_OPTION_...) on an initialised context. Returns 1 when
 * the option was set; 0 for an unknown option or a value it does not take,
 * with error AENC_ERROR_OPTION and nothing changed. The option holds for
 * every later call until it is set again or AENCEntry_C resets it; it takes
 * effect at the next AENCFrameEncode_C call. Returns 0 for a NULL context.
 */
AENC_EXPORT int AENCSetOption_C(AENCContext* context, int option, int value);

/* Returns the last error code and clears it; AENC_ERROR_NULL_ARGUMENT for a
   NULL context. */
AENC_EXPORT int AENCGetError_C(AENCContext* context);

/*
 * Ends a stream: stores the writer's last partial word in output[0] (always
 * 0, since every encoding call ends on a word boundary) and its bit count in
 * *bitCount (always 0), and frees the work buffer. Calling it twice, or on a
 * context whose AENCEntry_C failed, frees nothing twice. output and bitCount
 * may each be NULL: what is NULL is not written, and the work buffer is
 * freed all the same. A NULL context does nothing.
 */
AENC_EXPORT void AENCClose_C(AENCContext* context, uint32_t* output, int* bitCount);

#ifdef __cplusplus
}
#endif

#endif /* AENC_H */
