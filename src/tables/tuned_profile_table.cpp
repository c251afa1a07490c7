// SPDX-License-Identifier: MIT
// The tuned profile's settings by layer, sampling rate and bit rate per
// channel. Every value was measured with PEAQ on the corpus of real music
// (bench/quality.sh); the notes below give what each one rests on.
//
// Joint stereo. The standard rule sizes every bound for a target 10 dB above
// the mask and takes the highest bound that fits, which in music switches
// intensity coding on from subband 4 in nearly every frame and smears the
// stereo image. Here the one-pass allocation is simulated for plain stereo
// and for the row's bounds, and a bound is taken only when it lowers the
// frame's largest noise-to-mask ratio by more than 1 dB.
// - Above 96 kbit/s per channel intensity coding gained nothing measurable
//   (256 kbit/s joint against stereo): plain stereo.
// - kLowestNmr, the bound that lowers the largest NMR most rather than the
//   highest that lowers it enough: at the MPEG-1 rates up to 64 kbit/s per
//   channel (112 and 128 kbit/s joint stereo, both layers: better on the
//   mean and on nearly every item; at the lower rates it measured worse), at
//   44.1 and 48 kHz up to 80 (160 kbit/s joint stereo: 0.04 better on the
//   mean, 0.06 to 0.1 on four items; the 32 kHz item, whose frames are half
//   as long again, lost 0.16 with it), in Layer I at every rate, and where
//   intensity from subband 4 is tried.
// - Merging more subbands frees more bits, so where the lowest NMR is taken
//   at the MPEG-1 rates it is in practice the deepest bound's: simulating the
//   deepest bound alone kept every grade of the corpus, both layers, within
//   0.001 of simulating every bound, for a third to a quarter of the
//   simulations. At the lower rates bounds 16 down to the deepest are
//   simulated, but in Layer II up to 32 kbit/s per channel only bound 4,
//   the deepest (64 kbit/s joint stereo at 16 to 24 kHz: every mean within
//   0.005 of simulating 16 to 4, for a quarter of the simulations), and from
//   40 to 48 kbit/s per channel 12 and 8 (96 kbit/s joint stereo: 24 kHz
//   +0.03, 22.05 kHz +0.015, 16 kHz -0.015; 8 alone lost 0.06 at 22.05 kHz;
//   56 to 64 kbit/s per channel keeps 16 to 8: with 12 and 8, 128 kbit/s
//   joint stereo at 22.05 kHz lost 0.01, with 8 alone 24 kHz lost 0.10).
// - Intensity from subband 4 (deepest bound 4) where bits are scarce: up to
//   32 kbit/s per channel (the lower rates' 64 kbit/s stereo, MPEG-1's
//   lowest stereo rate), and at the MPEG-1 rates in Layer II at 56 kbit/s
//   per channel with the 27-subband table (112 kbit/s joint stereo 0.21
//   better; at 128 kbit/s 0.08 worse, and at 96 kbit/s, with 8 or 12
//   subbands, 0.10 worse), in Layer I up to 80 (0.1 to 0.6 better from 96 to
//   160 kbit/s joint stereo; at 192 kbit/s bound 8 alone did 0.12 better).
// - fitStaysPlain: a frame whose plain stereo codes every subband down to
//   its mask stays plain at the lower rates and in Layer II at 32 kHz above
//   80 kbit/s per channel. Elsewhere the bounds are simulated for such frames
//   too, as the bits that intensity coding frees lower the noise further
//   (160 kbit/s joint stereo 0.04 better, 192 kbit/s 0.026 and up to 0.1 on
//   an item, Layer I at 96 to 192 kbit/s joint stereo 0.03 to 0.04; at 192
//   kbit/s Layer II the 32 kHz item lost 0.09 with it, and at the lower
//   rates one item lost up to 0.25).
// - weighImage: in a frame that plain stereo codes more than 2 dB under its
//   mask, the bits a bound frees buy nothing that is heard, while intensity
//   coding changes the stereo image. There the bound must also keep its
//   image NMR (the intensity error, counted 6 dB lower, tuned_allocation.cpp)
//   under plain stereo's largest NMR by the gain needed, and bounds above the
//   row's up to 16 are simulated too (without them 160 kbit/s gained half as
//   much). At 44.1 and 48 kHz at 80 and 96 kbit/s per channel and at 32 kHz
//   at 64 and 80: at 160 kbit/s joint stereo an orchestral item at 44.1 kHz
//   went from 0.035 below plain stereo to 0.044 above it; means of the
//   corpus (eight items at 32, 44.1 and 48 kHz) at 128/160/192 kbit/s joint
//   +0.005/+0.006/+0.002, of six excerpts held out from it +0.005/+0.003/
//   +0.001, no item worse by more than 0.02. At 64 kbit/s per channel at
//   44.1 and 48 kHz it lost 0.003 on two items; with the image weighed in
//   every frame, 128 kbit/s joint stereo lost 0.04 to 0.14 on the mean
//   (counted 10 to 4 dB lower), 0.3 to 0.7 on single items. At 32 kHz at 64
//   kbit/s per channel the channels' likeness is taken over each scalefactor
//   block (ImageWeighing::kEachBlock) and frames are weighed from 1.5 dB
//   under the mask: an orchestral item whose excerpt ends mid-note lost 0.11
//   to plain stereo at 128 kbit/s in the one frame that holds the cut, where
//   the cut made the channels look alike over the frame and a bound was
//   taken (any bound there cost 0.09 to 0.18; the other frames' bounds cost
//   nothing). Eight items at 32 kHz, 128 kbit/s joint stereo: mean -1.553 to
//   -1.544, that item -0.358 to -0.246 (plain stereo -0.247), the others
//   within 0.017; over each block at 44.1 and 48 kHz, 160 and 192 kbit/s lost
//   0.003 and 0.006 on the mean (0.034 on an item), and frames weighed from
//   the mask itself lost 0.047 on an item.
//
// The threshold in quiet is lowered further as the rate per channel grows:
// where bits are plentiful, quiet high-frequency content is coded instead of
// being dropped under a threshold that assumes a loud playback level. The
// offset is piecewise linear through the points measured at 48, 64, 96 and
// 128 kbit/s per channel (0, -9, -20, -40 dB), constant beyond them; each
// row holds the piece its rates lie on. Layer I spends its bits less
// efficiently and takes a smaller step at 96 kbit/s (-14 dB), and without the
// bits that intensity coding frees (plain stereo, dual channel, mono) none at
// 64 kbit/s (128 kbit/s stereo 0.07 better, 64 mono 0.05; in joint stereo
// the step measured better). Layer II at 32 kHz stops at -30 dB (224 to 384
// kbit/s stereo, 32 kHz items: 0.00 to 0.05 better on the mean of the corpus
// and of as much music held out from it, 0.34 on a quiet item at 256 kbit/s,
// at most 0.07 worse on one item; -20, -50 and leaving the threshold in quiet
// as it is above 13 kHz all did worse). In joint stereo at 44.1 and 48 kHz,
// 96 kbit/s per channel already takes -40 dB (192 kbit/s joint stereo, the
// six music items -0.400 to -0.368, -30 dB -0.387, -50 dB -0.372; the same
// items at the other one of the two rates and the drum loops -0.301 to
// -0.257; one item lost 0.04 and, at 44.1 kHz, 0.10); in stereo it did not
// gain (-0.444 to -0.447 at -30 dB, -0.451 at -40) and stays on its line.
//
// SMR weights. The lowest two subbands (up to 1.5 kHz at 48 kHz) carry the
// fundamentals that coding noise in them unmasks most readily: 3 dB, and 6
// in Layer II at the lower rates up to 32 kbit/s per channel (64 kbit/s
// joint stereo at 24 and 22.05 kHz +0.01, 24 kbit/s mono at 16 kHz +0.02,
// 48 joint at 22.05 kHz and 32 mono at 24 kHz 0.01 worse; it lifted the one
// item that graded more than 0.05 below the standard profile, at 24 kHz 64
// kbit/s joint stereo, from 0.07 below to 0.04; 9 dB lost up to 0.08 on an
// item). Coding
// noise from 13 to 17 kHz is where PEAQ's ear model finds the frames' worst
// noise-to-mask ratios at the high rates (the threshold in quiet that the
// model follows rises steeply there): 3 dB on the Layer II subbands centred
// there, above 64 kbit/s per channel, and at 32 kHz, whose longer frames
// spend more bits on every subband, only up to three bits per sample and
// channel (96 kbit/s per channel). Measured: 160 kbit/s joint +0.03, 192
// stereo +0.02, 256 stereo +0.02, at 44.1 and 48 kHz 320 and 384 kbit/s
// stereo +0.01 to +0.03; at 64 kbit/s mono it did worse, and so did the 32
// kHz items from 256 kbit/s stereo; Layer I did not gain. (At the lower
// rates no subband is centred above 12 kHz.)
//
// Coded subbands, Layer II at the lower rates. Where bits are scarce the
// top subbands got bits in some frames and none in the next, and PEAQ marked
// that down far more than a narrower band: up to 64 kbit/s per channel the
// rows code fewer subbands, by sampling rate (the means of the corpus's eight
// items at that rate, mono modes on the mono copies, before and after):
// - Up to 32 kbit/s per channel 22 subbands at 16 and 24 kHz (5.5 and 8.25
//   kHz) and 24 at 22.05 kHz (8.27 kHz), with the threshold in quiet 10 dB
//   lower (-6 to -14 dB all did about as well; 0.03 better at 24 kHz than
//   none once the top subbands are gone): 24 kHz 64 kbit/s joint stereo
//   -3.103 to -3.027, 32 mono -3.245 to -3.204; 22.05 kHz 64 joint -3.001 to
//   -2.891, 48 joint -3.266 to -3.230; 16 kHz 32 mono -2.378 to -2.022, 64
//   joint -2.720 to -2.031, 24 mono -2.413 to -2.123. (At 24 kHz 21 to 24
//   subbands graded within 0.01 of each other, 20 lost 0.04; at 16 kHz 14 to
//   22 graded alike and 24 kept less than half of the gain.)
// - 40 to 48 kbit/s per channel 26 at 24 kHz (9.75 kHz) and 28 at 22.05 kHz
//   (9.65 kHz): 24 kHz 48 mono -2.608 to -2.570, 96 stereo -2.641 to
//   -2.593, 96 joint -2.452 to -2.399; 22.05 kHz 96 joint -2.324 to -2.134.
// - 56 to 64 kbit/s per channel 29 of the 30 at 22.05 and 24 kHz: 24 kHz 64
//   mono -1.723 to -1.541, 128 joint -1.653 to -1.479; 22.05 kHz 128 joint
//   -1.463 to -1.374 (28 gained less at both rates; 26 lost at 24 kHz).
// At 16 kHz from 40 kbit/s per channel on every subband stays (26 of them:
// 48 mono -1.724 to -1.926; 29: 64 mono -0.965 to -1.305). PEAQ ranks a
// narrow band leniently below about -2, so each row takes the widest of the
// bands that graded about best.
//
// The leftover hand-out: 112 to 160 kbit/s joint stereo +0.01, Layer I 128
// joint +0.02, also where the bounds were simulated.
//
// The scalefactor refinement pays at every rate and in every mode (64 kbit/s
// mono +0.11, 96 kbit/s joint +0.05, 128 joint +0.03, 192 and 256 kbit/s
// stereo +0.03, 384 stereo +0.02). Layer I's blocks are single frames of 12
// samples: there the smaller scalefactor's clipping of a transient's peak
// took level (6 % on a click train at 64 kbit/s mono), so only the larger
// one, which never clips, is tried.
#include "tables/tuned_profile_table.h"

#include <array>

namespace aenc {
namespace {

using enum BoundRule;
using enum ImageWeighing;

constexpr float kGain = 1.0f;  // dB the largest NMR must fall by for a bound
constexpr SmrWeights kLowOnly = {2, 3.0f, 0.0f};
constexpr SmrWeights kLowMore = {2, 6.0f, 0.0f};
constexpr SmrWeights kLowAndTreble = {2, 3.0f, 3.0f};
constexpr JointStereoSettings kPlain = {kPlainStereo, 0, 0, false, kGain, kNoImage};
constexpr JointStereoSettings kPlainFit = {kPlainStereo, 0, 0, true, kGain, kNoImage};
constexpr CodedSubbands kAll = {0, 0, 0};
constexpr CoarseClasses kStandardClasses = CoarseClasses::kStandard;
constexpr CoarseClasses kCredit = CoarseClasses::kCredit;
constexpr CoarseClasses kTopCredit = CoarseClasses::kTopCredit;

// The threshold in quiet's offset: the measured points' pieces.
constexpr QuietLine kFlat0 = {48.0f, 0.0f, 48.0f, 0.0f};
constexpr QuietLine kFlatMinus10 = {32.0f, -10.0f, 32.0f, -10.0f};
constexpr QuietLine kFlat40 = {128.0f, -40.0f, 128.0f, -40.0f};
constexpr QuietLine kLayer2To64 = {48.0f, 0.0f, 64.0f, -9.0f};
constexpr QuietLine kLayer2To96 = {64.0f, -9.0f, 96.0f, -20.0f};
constexpr QuietLine kLayer2To128 = {96.0f, -20.0f, 128.0f, -40.0f};
constexpr QuietLine kLayer2To128At32 = {96.0f, -20.0f, 128.0f, -30.0f};
constexpr QuietLine kFlat30 = {128.0f, -30.0f, 128.0f, -30.0f};
constexpr QuietLine kLayer1To64 = {48.0f, 0.0f, 64.0f, -9.0f};
constexpr QuietLine kLayer1To96 = {64.0f, -9.0f, 96.0f, -14.0f};
constexpr QuietLine kLayer1To128 = {96.0f, -14.0f, 128.0f, -40.0f};
constexpr QuietLine kLayer1PlainTo64 = {48.0f, 0.0f, 64.0f, 0.0f};
constexpr QuietLine kLayer1PlainTo96 = {64.0f, 0.0f, 96.0f, -14.0f};

}  // namespace

// clang-format off
constexpr TunedSettings TunedSettingsTable[kTunedSettingsRows] = {
//  layer, rates,     bit/s per channel, joint stereo: rule, bounds                   threshold in quiet's offset:    SMR weights,   hand   refine   early  coded     coarse    SMR over
//                    from,    to,       simulated from, to, fit stays plain,        joint stereo, other modes                      out,   smaller  block  subbands  classes   the blocks
//                                       gain needed in dB, weigh the image
    // Layer II at 44.1 and 48 kHz.
    {2, kRates44And48,  32000,  32000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, true, false, kAll, kCredit, true},
    // (The 8-subband table: no bound lies below its last subband but 4, which is not tried.)
    {2, kRates44And48,  48000,  48000, kPlain,                                           kFlat0,       kFlat0,           kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates44And48,  56000,  56000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kLayer2To64,  kLayer2To64,      kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates44And48,  64000,  64000, {kLowestNmr,    8, 8, false, kGain, kNoImage},    kLayer2To64,  kLayer2To64,      kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates44And48,  80000,  80000, {kLowestNmr,    8, 8, false, kGain, kWholeFrame}, kLayer2To96,  kLayer2To96,      kLowAndTreble, true, true, false, kAll, kCredit, true},
    {2, kRates44And48,  96000,  96000, {kHighestGain, 16, 8, false, kGain, kWholeFrame}, kFlat40,      kLayer2To96,      kLowAndTreble, true, true, false, kAll, kCredit, true},
    {2, kRates44And48, 112000, 128000, kPlain,                                           kLayer2To128, kLayer2To128,     kLowAndTreble, true, true, false, kAll, kCredit, true},
    {2, kRates44And48, 160000, 192000, kPlain,                                           kFlat40,      kFlat40,          kLowAndTreble, true, true, false, kAll, kTopCredit, true},
    // Layer II at 32 kHz.
    {2, kRates32,       32000,  32000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates32,       48000,  48000, {kLowestNmr,    8, 8, false, kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates32,       56000,  56000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kLayer2To64,  kLayer2To64,      kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates32,       64000,  64000, {kLowestNmr,    8, 8, false, kGain, kEachBlock},  kLayer2To64,  kLayer2To64,      kLowOnly,      true, true, false, kAll, kCredit, true},
    {2, kRates32,       80000,  80000, {kHighestGain, 16, 8, false, kGain, kWholeFrame}, kLayer2To96,  kLayer2To96,      kLowAndTreble, true, true, false, kAll, kCredit, true},
    {2, kRates32,       96000,  96000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kLayer2To96,  kLayer2To96,      kLowAndTreble, true, true, false, kAll, kCredit, true},
    {2, kRates32,      112000, 128000, kPlainFit,                                        kLayer2To128At32, kLayer2To128At32, kLowOnly,  true, true, false, kAll, kCredit, true},
    {2, kRates32,      160000, 192000, kPlainFit,                                        kFlat30,      kFlat30,          kLowOnly,      true, true, false, kAll, kTopCredit, true},
    // Layer II at 16, 22.05 and 24 kHz.
    {2, kRatesLower,     4000,  32000, {kLowestNmr,    4, 4, true,  kGain, kNoImage},    kFlatMinus10, kFlatMinus10,     kLowMore,      true, true, true, {22, 24, 22}, kStandardClasses, false},
    {2, kRatesLower,    40000,  48000, {kHighestGain, 12, 8, true,  kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, true, true, {0, 28, 26}, kStandardClasses, false},
    {2, kRatesLower,    56000,  64000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kLayer2To64,  kLayer2To64,      kLowOnly,      true, true, true, {0, 29, 29}, kStandardClasses, false},
    {2, kRatesLower,    72000,  96000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kLayer2To96,  kLayer2To96,      kLowOnly,      true, true, true, kAll, kStandardClasses, false},
    {2, kRatesLower,   112000, 128000, kPlainFit,                                        kLayer2To128, kLayer2To128,     kLowOnly,      true, true, true, kAll, kStandardClasses, false},
    {2, kRatesLower,   144000, 160000, kPlainFit,                                        kFlat40,      kFlat40,          kLowOnly,      true, true, true, kAll, kStandardClasses, false},
    // Layer I at 32, 44.1 and 48 kHz.
    {1, kRatesMpeg1,    32000,  48000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesMpeg1,    56000,  64000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kLayer1To64,  kLayer1PlainTo64, kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesMpeg1,    72000,  80000, {kLowestNmr,    4, 4, false, kGain, kNoImage},    kLayer1To96,  kLayer1PlainTo96, kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesMpeg1,    88000,  96000, {kLowestNmr,    8, 8, false, kGain, kNoImage},    kLayer1To96,  kLayer1PlainTo96, kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesMpeg1,   112000, 128000, kPlain,                                           kLayer1To128, kLayer1To128,     kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesMpeg1,   144000, 224000, kPlain,                                           kFlat40,      kFlat40,          kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    // Layer I at 16, 22.05 and 24 kHz.
    {1, kRatesLower,    16000,  32000, {kLowestNmr,   16, 4, true,  kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesLower,    40000,  48000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kFlat0,       kFlat0,           kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesLower,    56000,  64000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kLayer1To64,  kLayer1PlainTo64, kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesLower,    72000,  96000, {kHighestGain, 16, 8, true,  kGain, kNoImage},    kLayer1To96,  kLayer1PlainTo96, kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesLower,   112000, 128000, kPlainFit,                                        kLayer1To128, kLayer1To128,     kLowOnly,      true, false, false, kAll, kStandardClasses, false},
    {1, kRatesLower,   144000, 256000, kPlainFit,                                        kFlat40,      kFlat40,          kLowOnly,      true, false, false, kAll, kStandardClasses, false},
};
// clang-format on

namespace {

// For a setting without a row (validation refuses every such one).
constexpr TunedSettings kUntuned = {
    0, 0, 0, 0, kPlain, kFlat0, kFlat0, kLowOnly, true, false, false, kAll, kStandardClasses, false,
};

// The row of every rate per channel that is a multiple of kRateStep, by layer
// and family of rates, as its index + 1 (0: none), so that the lookup once
// per call is two loads and a few comparisons. Every rate per channel of ISO/IEC 11172-3 and
// 13818-3 (4 to 448 kbit/s) is such a multiple.
constexpr uint32_t kRateStep = 4000;
constexpr int kRateSlots = 448000 / kRateStep + 1;
constexpr int kFamilies = 3;
using RowsOfRate = std::array<std::array<uint8_t, kRateSlots>, 2 * kFamilies>;
static_assert(kTunedSettingsRows < 255);

constexpr int FamilyIndex(uint32_t family) {
  return family == kRates32 ? 0 : family == kRates44And48 ? 1 : 2;
}

constexpr RowsOfRate RowsOfTable() {
  RowsOfRate rows{};
  for (int32_t layer = 1; layer <= 2; ++layer) {
    for (uint32_t family : {kRates32, kRates44And48, kRatesLower}) {
      for (int k = 0; k < kRateSlots; ++k) {
        const uint32_t rate = static_cast<uint32_t>(k) * kRateStep;
        for (int i = 0; i < kTunedSettingsRows; ++i) {
          const TunedSettings& row = TunedSettingsTable[i];
          if (row.layer == layer && (row.rates & family) != 0 && row.minChannelRate <= rate &&
              rate <= row.maxChannelRate) {
            rows[(layer - 1) * kFamilies + FamilyIndex(family)][k] = static_cast<uint8_t>(i + 1);
            break;
          }
        }
      }
    }
  }
  return rows;
}
constexpr RowsOfRate kRowsOfRate = RowsOfTable();

}  // namespace

const TunedSettings& FindTunedSettings(int32_t layer, int32_t sampleRate, uint32_t channelRate) {
  const uint32_t slot = channelRate / kRateStep;
  const uint32_t span = static_cast<uint32_t>(layer - 1);
  if (span > 1 || slot >= kRateSlots || slot * kRateStep != channelRate) return kUntuned;
  const int row = kRowsOfRate[span * kFamilies + FamilyIndex(RateFamilyOf(sampleRate))][slot];
  return row != 0 ? TunedSettingsTable[row - 1] : kUntuned;
}

const TunedSettings& FindTunedSettingsNear(int32_t layer, int32_t sampleRate,
                                           uint32_t channelRate) {
  const uint32_t span = static_cast<uint32_t>(layer - 1);
  if (span > 1) return kUntuned;
  const auto& rows = kRowsOfRate[span * kFamilies + FamilyIndex(RateFamilyOf(sampleRate))];
  int slot = static_cast<int>(channelRate / kRateStep);
  if (slot >= kRateSlots) slot = kRateSlots - 1;
  for (int k = slot; k >= 0; --k) {
    if (rows[k] != 0) return TunedSettingsTable[rows[k] - 1];
  }
  for (int k = slot + 1; k < kRateSlots; ++k) {
    if (rows[k] != 0) return TunedSettingsTable[rows[k] - 1];
  }
  return kUntuned;
}

}  // namespace aenc
