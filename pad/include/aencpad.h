// SPDX-License-Identifier: MIT
/*
 * aencpad: the Programme Associated Data (PAD) of DAB (Eureka-147) audio
 * frames, frame by frame: a Dynamic Label (with DL Plus tags) and an MOT
 * slideshow of JPEG and PNG pictures. ETSI EN 300 401 clause 7.4 (PAD) and
 * clause 5.3.3 (data groups), TS 102 980 (DL Plus), EN 301 234 (MOT) and
 * TS 101 499 (MOT slideshow).
 *
 * Where the bytes go
 *   A DAB audio frame ends, in file order, in
 *     ... audio | stuffing | X-PAD (byte-reversed) | ScF-CRC | F-PAD (2 bytes)
 *   APadNextFrame writes, for one frame, exactly padBytes bytes: the X-PAD
 *   reservation (padBytes - 2 bytes) as it sits in the frame, that is with
 *   the X-PAD's first byte last, then the two F-PAD bytes (byte L-1, byte L).
 *   The audio library puts the ScF-CRC between the two parts. These are the
 *   bytes that libaenc's AENC_OPTION_DAB takes as a call's ancillary data.
 *
 * padBytes: the PAD length of every frame of the stream, the F-PAD's two
 * bytes included (as DAB multiplex tools count it). Valid values:
 *   2         F-PAD only. Every frame is 0x00 0x00; labels and slides are
 *             refused (APAD_ERROR_NO_XPAD).
 *   6         short X-PAD: 4 bytes a frame. Dynamic Label only; slides are
 *             refused (APAD_ERROR_SHORT_XPAD). 4 bytes every 24 ms frame (48 ms
 *             at 24 kHz): a label segment of 16 bytes takes 6 frames.
 *   8 ... 198 variable size X-PAD of padBytes - 2 bytes (6 to 196): label and
 *             slides. 196 bytes is the largest X-PAD the CI list can
 *             describe (4 subfields of 48 bytes and 4 contents indicators);
 *             6 bytes the smallest that holds one subfield (4 bytes) with
 *             its contents indicator and the end marker. Common choices are
 *             34 and 58.
 *   Anything else (3, 4, 5, 7, below 2, above 198) fails APadOpen with
 *   APAD_ERROR_PAD_LENGTH.
 *
 * F-PAD (EN 300 401 7.4.1), the last two bytes of every frame:
 *   byte L-1: F-PAD type 00 (b7-b6), X-PAD indicator (b5-b4: 00 none in
 *             this frame, 01 short, 10 variable size), byte L indicator
 *             0000 (b3-b0: in-house information, none given).
 *   byte L:   byte L data 000000 (b7-b2), CI flag (b1: 1 when this frame's
 *             X-PAD starts with a contents indicator or CI list), Z = 0.
 *   A frame with nothing to carry (no label and no slide set) has the F-PAD
 *   0x00 0x00 and zeros in the whole X-PAD reservation.
 *
 * X-PAD (EN 300 401 7.4.2 to 7.4.4)
 *   Short X-PAD (padBytes 6): a frame that starts a data group has CI flag
 *     1: one contents indicator (b7-b5 000, application type in b4-b0, here
 *     always 2, Dynamic Label start) and 3 data bytes. The frames after it
 *     have CI flag 0 and carry 4 more bytes of the same data group. The
 *     bytes left in the frame where a data group ends are zeros, and the
 *     next data group starts in the next frame, with a contents indicator.
 *   Variable size X-PAD: every frame that carries anything has CI flag 1
 *     and starts with a CI list: up to 4 contents indicators (length index
 *     b7-b5 for 4, 6, 8, 12, 16, 24, 32 or 48 bytes, application type
 *     b4-b0), followed by an end marker (0x00) when there are fewer than 4,
 *     then the subfields in CI order. CI flag 0 (a frame without CI list that
 *     continues the previous one) is never used, so that each frame tells
 *     its own length. The X-PAD actually used is the CI list plus its
 *     subfields; the rest of the reservation (before the X-PAD in file
 *     order) is zeros, which a receiver, reading the X-PAD backwards from
 *     the end of the frame, takes for audio stuffing.
 *   Subfields are filled greedily: each subfield carries the next bytes of
 *   the data group being sent, sized as the smallest length that holds the
 *   rest of that data group, or else the largest length that still fits the
 *   reservation (with the CI list); a data group that does not fill its
 *   last subfield leaves zeros after it, and the next data group starts in
 *   the next subfield, in the same frame when there is room. So one frame
 *   may end one data group and start the next. Data groups are never
 *   interrupted: each goes out whole, in consecutive subfields.
 *   Application types used: 1 data group length indicator (DGLI), 2 and 3
 *   Dynamic Label start and continuation, 12 and 13 MOT start and
 *   continuation (X-PAD data group); a "start" subfield is the one in which
 *   a data group begins.
 *
 * Scheduling: the label's data groups and the slide's are sent in turn, one
 *   data group of each (a slide's data group is its DGLI followed at once by
 *   the MOT data group it announces). A new label goes out first and whole:
 *   when a label is set, all its data groups are sent before the next MOT
 *   data group, once the data group then being sent has ended. So a label
 *   never waits for more than one MOT data group, not for a whole slide.
 *   When only one of the two is set, it has every frame.
 *
 * Dynamic Label (EN 300 401 7.4.5.2): the label, in UTF-8 (character set
 *   0xF in the first segment's prefix; text is sent as given, no conversion
 *   to the EBU Latin set), 1 to 128 bytes; longer labels are refused with
 *   APAD_ERROR_LABEL_TOO_LONG (not truncated: the host decides where to cut).
 *   Segments hold up to 16 bytes, at most 8 segments. Segments end at UTF-8
 *   character boundaries, so that a receiver that shows segments on their
 *   own never splits a character; only when that would need more than 8
 *   segments (a long label of multibyte characters) are they cut every 16
 *   bytes, which the byte count rule allows (receivers join the bytes).
 *   Each segment's data group: a 2-byte prefix (toggle b7, first b6, last
 *   b5, C = 0, number of bytes - 1 in b3-b0; then charset 0xF and rfa 0 in
 *   the first segment, or rfa 0, segment number (b6-b4) and rfa 0 in the
 *   others), the bytes, and the CRC. The toggle bit changes with each label
 *   set (the first label has toggle 0), even when its text is the same as
 *   the one before. A label is repeated, its segments in order, until
 *   another is set; APadSetLabel(enc, NULL, NULL, NULL) stops it (the
 *   "remove label" command is not sent: receivers keep the last label).
 *
 * DL Plus (TS 102 980): when the host gives artist and/or title, each one
 *   found in the label's bytes is tagged: ITEM.TITLE (content type 1) and
 *   ITEM.ARTIST (content type 4), with start marker and length marker (the
 *   tagged length - 1) counted in characters of the label, as TS 102 980
 *   counts them: Unicode code points of the UTF-8 text, not bytes (in
 *   "Bj\xC3\xB6rk - J\xC3\xB3ga" the title starts at character 8 and has 4,
 *   at byte 9 with 5 bytes). Artist and title are found by their bytes in
 *   the label's. The title is looked up first (first occurrence), then the
 *   artist at its first occurrence outside the title. A DL Plus command
 *   data group follows the label's last segment in every cycle:
 *     prefix: toggle, first 1, last 1 (the command is one data group),
 *       C = 1, command 0010 (DL Plus); link bit (b7), rfa 000, length of the
 *       command field - 1 (b3-b0);
 *     command field: CId 0000 (DL Plus tags), item toggle, item running 1,
 *       number of tags - 1; 3 bytes a tag (rfa + content type, rfa + start
 *       marker, rfa + length marker);
 *     CRC.
 *   The prefix's toggle bit and the link bit both equal the toggle bit of the
 *   label's segments: the command changes exactly when a new label is set.
 *   The item toggle changes whenever artist or title differs from the last
 *   label's that had DL Plus, and item running is 1 (an item is on). With no
 *   artist and title (both NULL), or when neither occurs in the label, no DL
 *   Plus command is sent.
 *
 * MOT slideshow (EN 301 234, TS 101 499): JPEG (magic FF D8 FF) and PNG
 *   (89 50 4E 47 0D 0A 1A 0A) pictures of at most APAD_MAX_SLIDE_BYTES
 *   (51200) bytes, sent as they are (no resizing; receivers expect 320 x 240
 *   pixels). Each slide is an MOT object:
 *     header core: BodySize (28 bits), HeaderSize (13 bits: core plus
 *       extension), ContentType 2 (image, 6 bits), ContentSubType (9 bits)
 *       1 (JFIF) or 3 (PNG);
 *     header extension: ContentName (PLI 11, parameter 12, a 7-bit length,
 *       the character set indicator byte 0xF0 (UTF-8) and the name), then
 *       TriggerTime (PLI 10, parameter 5: four zero bytes, validity flag 0,
 *       "now").
 *   Header and body are cut into segments of one size per stream: 16 frames'
 *   worth of X-PAD payload (64 bytes at padBytes 8, 448 at 34, 832 at 58,
 *   3072 at 198), so that an MOT data group takes about 16 frames. Each
 *   segment goes in an MOT data group (EN 300 401 5.3.3): header with
 *   extension flag 0, CRC flag 1, segment flag 1, user access flag 1, type
 *   3 (MOT header) or 4 (MOT body), continuity index, repetition index 0;
 *   session header: last flag and segment number, user access field with
 *   the transport id (length indicator 2, no end user address);
 *   segmentation header: repetition count 0 and segment size; the segment;
 *   CRC over the whole data group. The continuity index of each type goes up
 *   by one (modulo 16) for each data group whose content differs from the
 *   last one of that type (so a one-segment header repeated alone keeps its
 *   index). Repetition index and repetition count 0: repetitions are not
 *   announced.
 *   Before each MOT data group goes its DGLI data group (2 rfa bits and the
 *   14-bit length of the MOT data group, then its CRC: 4 bytes, in one
 *   subfield of type 1).
 *   The carousel sends the header, then the body's segments, and again,
 *   until another slide is set; the new slide starts after the MOT data
 *   group then being sent. APadSetSlide(enc, NULL, 0, NULL) stops it.
 *   Transport id: from a CRC of the picture and its name, changed if it
 *   equals the last slide's or 0: the same picture gets the same id after
 *   a restart, another picture almost always another one.
 *
 * CRC: every CRC is CRC-16 with the polynomial x^16 + x^12 + x^5 + 1, the
 *   register preset to all ones, sent inverted (ones' complement), most
 *   significant byte first.
 *
 * Memory, threads, errors
 *   APadOpen allocates everything the encoder will use in one go: about
 *   4 kB, and with variable size X-PAD 150 kB more for three slide buffers
 *   (the one being sent, the newest set, one being filled). Nothing else
 *   allocates: APadSetLabel and APadSetSlide copy into those buffers,
 *   APadNextFrame builds each data group in the encoder's own storage. No
 *   call does I/O, APadNextFrame takes no lock, and the library has no
 *   global mutable state.
 *   One encoder makes one stream. APadNextFrame calls must not overlap each
 *   other; APadSetLabel and APadSetSlide may be called from any thread at
 *   any time, also while APadNextFrame runs on another thread (they hand
 *   the new label or slide over without blocking it; setters wait only for
 *   one another). APadClose must not overlap any other call on the encoder.
 *   Functions return APAD_OK (0) or a negative APAD_ERROR_ code (for
 *   APadNextFrame: padBytes or a negative code). The last code a setter
 *   returned, APAD_OK included, and a failed APadNextFrame's code are kept
 *   as the encoder's last error until APadGetError reads it. A refused
 *   label or slide leaves the current one in place.
 */
#ifndef AENCPAD_H
#define AENCPAD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(APAD_BUILDING_LIBRARY) && (defined(_WIN32) || defined(__CYGWIN__))
#define APAD_EXPORT __declspec(dllexport)
#elif defined(APAD_BUILDING_LIBRARY) && defined(__GNUC__)
#define APAD_EXPORT __attribute__((visibility("default")))
#else
#define APAD_EXPORT
#endif

/* PAD lengths (padBytes) accepted by APadOpen: 2, 6, and 8 to 198. */
#define APAD_FPAD_ONLY_BYTES 2
#define APAD_SHORT_XPAD_BYTES 6
#define APAD_MIN_VARIABLE_BYTES 8
#define APAD_MAX_PAD_BYTES 198

/* Largest label in bytes (8 segments of 16), largest picture, longest name. */
#define APAD_MAX_LABEL_BYTES 128
#define APAD_MAX_SLIDE_BYTES 51200
#define APAD_MAX_NAME_BYTES 126

/* Return values. */
#define APAD_OK 0
#define APAD_ERROR_NULL_ARGUMENT (-1)   /* a pointer the call needs is NULL */
#define APAD_ERROR_PAD_LENGTH (-2)      /* APadOpen: padBytes is not 2, 6 or 8..198 */
#define APAD_ERROR_NO_MEMORY (-3)       /* APadOpen: allocation failed */
#define APAD_ERROR_NO_XPAD (-4)         /* padBytes 2: no room for a label or slide */
#define APAD_ERROR_LABEL_EMPTY (-5)     /* label of 0 bytes */
#define APAD_ERROR_LABEL_TOO_LONG (-6)  /* label over 128 bytes */
#define APAD_ERROR_LABEL_ENCODING (-7)  /* label, artist or title is not valid UTF-8 */
#define APAD_ERROR_SHORT_XPAD (-8)      /* padBytes 6 carries text only: no slides */
#define APAD_ERROR_SLIDE_TOO_LARGE (-9) /* picture over APAD_MAX_SLIDE_BYTES */
#define APAD_ERROR_SLIDE_FORMAT (-10)   /* neither JPEG nor PNG (magic bytes), or empty */
#define APAD_ERROR_SLIDE_NAME (-11)     /* name empty, over 126 bytes or not valid UTF-8 */

typedef struct APadEncoder APadEncoder;

/* A new encoder for frames of padBytes PAD bytes each, with no label and no
   slide. Returns NULL on failure and stores the reason in *error when error
   is not NULL (APAD_ERROR_PAD_LENGTH or APAD_ERROR_NO_MEMORY; APAD_OK on
   success). */
APAD_EXPORT APadEncoder* APadOpen(int padBytes, int* error);

/* The label to send from the next data group on, in UTF-8, 1 to 128 bytes,
   with artist and title for DL Plus tags (either or both may be NULL; empty
   strings count as NULL). utf8Text NULL stops the label (artist and title
   are then ignored). Returns APAD_OK or APAD_ERROR_NULL_ARGUMENT (encoder),
   _NO_XPAD, _LABEL_EMPTY, _LABEL_TOO_LONG or _LABEL_ENCODING. */
APAD_EXPORT int APadSetLabel(APadEncoder* encoder, const char* utf8Text, const char* artist,
                             const char* title);

/* The slide to send in a carousel until replaced: size bytes of JPEG or PNG
   at data, copied. name is the MOT ContentName (UTF-8, 1 to 126 bytes); NULL
   gives "slide.jpg" or "slide.png". data NULL with size 0 stops the
   slideshow. Returns APAD_OK or APAD_ERROR_NULL_ARGUMENT (encoder, or data
   NULL with size > 0), _NO_XPAD, _SHORT_XPAD, _SLIDE_TOO_LARGE,
   _SLIDE_FORMAT or _SLIDE_NAME. */
APAD_EXPORT int APadSetSlide(APadEncoder* encoder, const uint8_t* data, size_t size,
                             const char* name);

/* The PAD of the next frame: writes exactly padBytes bytes at out, the X-PAD
   reservation as it sits in the frame, then the F-PAD. Returns padBytes, or
   APAD_ERROR_NULL_ARGUMENT (encoder or out NULL; nothing written). */
APAD_EXPORT int APadNextFrame(APadEncoder* encoder, uint8_t* out);

/* The encoder's padBytes, or APAD_ERROR_NULL_ARGUMENT. */
APAD_EXPORT int APadPadBytes(const APadEncoder* encoder);

/* The encoder's last error (see "Memory, threads, errors"; APAD_OK if
   none), and clears it. APAD_ERROR_NULL_ARGUMENT for a NULL encoder. */
APAD_EXPORT int APadGetError(APadEncoder* encoder);

/* A short English description of an APAD_ return value (static storage). */
APAD_EXPORT const char* APadErrorString(int code);

/* Frees the encoder. NULL does nothing. */
APAD_EXPORT void APadClose(APadEncoder* encoder);

#ifdef __cplusplus
}
#endif

#endif
