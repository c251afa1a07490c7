// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "interface/stage_table.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;

// Exercises the context's life cycle through the public entry points: defaults after entry,
// parameter checks, options, frame calls and close. The tests set public fields as a host would,
// then look into the internal context for what the calls left there, such as the installed stage
// table, the pending bits and the error code. Reading the error code also clears it, so the order
// of checks within a test matters. The last group encodes the same signal in differently filled
// memory and compares the streams byte for byte.
TEST(Entry, StoresDefaultsAndInstallsNoOpStages) {
  ScopedContext c;
  ASSERT_TRUE(c.initialised());
  EXPECT_EQ(c->minFrameSamples, 0u);
  EXPECT_EQ(c->maxFrameSamples, 1152u);
  EXPECT_EQ(c->outWords, 0u);
  EXPECT_EQ(c->configured, 0);
  EXPECT_EQ(c->protection, 1);
  EXPECT_EQ(c->copyright, 0);
  EXPECT_EQ(c->original, 0);
  EXPECT_EQ(c->layer, 2);
  EXPECT_EQ(c->bitrate, 224000u);
  EXPECT_EQ(c->sampleRate, 44100);
  EXPECT_EQ(c->emphasis, 0);
  EXPECT_EQ(c->mode, 0);
  EXPECT_EQ(c->inputGain, 1.0f);
  EXPECT_EQ(c->highQuality, 0);
  EXPECT_EQ(c->maskingOff, 0);
  EXPECT_EQ(c->ancillaryUnitBits, 1u);
  EXPECT_EQ(c->ancillaryUnitsPerCall, 0u);
  EXPECT_EQ(c->framesWritten, 0);

  Context& in = c.internal();
  // Before the first frame call no layer's stages are installed, which agrees with configured
  // being 0 above.
  EXPECT_EQ(in.stages, &NoOpStages);
  EXPECT_EQ(in.slotRemainder, 0);
  EXPECT_EQ(in.writerWord, 0u);
  // A zero word with 32 free bits is the empty state of the bit writer. The pending bits are 32
  // minus this count, as the close tests below show.
  EXPECT_EQ(in.writerFree, 32);
  EXPECT_EQ(in.error, 0);
  EXPECT_NE(in.workList, nullptr);
  for (int ch = 0; ch < 2; ++ch) {
    // These compare addresses, not contents: thresholds and signal-to-mask ratios start out
    // sharing one array per channel, so writing through either reference changes what the other
    // reads.
    EXPECT_EQ(in.thresholdRefs[ch], in.smr[ch]);
    EXPECT_EQ(in.smrRefs[ch], in.smr[ch]);
    EXPECT_EQ(in.allocationRefs[ch], in.allocation[ch]);
    EXPECT_EQ(in.historyRefs[ch], in.filterHistory[ch]);
    for (int r = 0; r < 3; ++r) {
      // The index order differs on purpose of access: the references go by r and then channel, the
      // storage by channel and then r. Swapping the two on one side would mix up the entries.
      EXPECT_EQ(in.scfsiWidthRefs[r][ch], in.scfsiWidth[ch][r]);
      EXPECT_EQ(in.scfsiCodeRefs[r][ch], in.scfsiCode[ch][r]);
    }
    for (float h : in.filterHistory[ch]) EXPECT_EQ(h, 0.0f);
  }
  // Each of the three budget references points at its own budget.
  for (int f = 0; f < 3; ++f) EXPECT_EQ(in.budgetRefs[f], &in.budgets[f]);
}

TEST(Entry, NoOpStagesSlotsDoNothingAndInstallClearsConfigured) {
  ScopedContext c;
  Context& in = c.internal();
  // Both fields get values that differ from the expected ones, so the checks below can only pass
  // if InstallNoOpStages writes them.
  in.configured = 1;
  in.stages = &Layer2Stages;
  InstallNoOpStages(in);
  EXPECT_EQ(in.stages, &NoOpStages);
  EXPECT_EQ(in.configured, 0);
  // Every slot of the no-op table is the do-nothing stage of that slot.
  EXPECT_EQ(NoOpStages.scaleInput, NoOpStage<StageTable::ScaleFn>);
  EXPECT_EQ(NoOpStages.writeAncillary, NoOpStage<StageTable::AncillaryFn>);
  // The stage is also called through the table, with zeroed arguments, to show that the slot is
  // callable and leaves the writer's null output pointer as it was.
  FrameBudget budget{};
  BitWriter writer{};
  NoOpStages.writeFill(in, budget, writer);
  EXPECT_EQ(writer.outNext, nullptr);
}

// One row of the validation table. The fields up to maskingOff are copied into the context, and
// expected is the error code the check must leave, which also settles its return value.
struct ValidationCase {
  const char* name;
  int layer, mode;
  uint32_t bitrate;
  int sampleRate, protection, emphasis, copyright, original;
  float gain;
  int highQuality, maskingOff;
  int expected;  // 0 = valid
};

// Test names in listings: the case's name, not its bytes.
void PrintTo(const ValidationCase& v, std::ostream* os) { *os << v.name; }

// The fixture holds no state, since each case builds its own context and nothing carries over
// between cases.
class Validation : public ::testing::TestWithParam<ValidationCase> {};

// Sets all the validated fields from the row, so a case does not depend on the defaults entry
// stored. A row with one bad field tests that field's rule; a row with several tests the order of
// the rules.
TEST_P(Validation, ReportsTheFirstFailedTest) {
  const ValidationCase& v = GetParam();
  ScopedContext c;
  c->layer = v.layer;
  c->mode = v.mode;
  c->bitrate = v.bitrate;
  c->sampleRate = v.sampleRate;
  c->protection = v.protection;
  c->emphasis = v.emphasis;
  c->copyright = v.copyright;
  c->original = v.original;
  c->inputGain = v.gain;
  c->highQuality = v.highQuality;
  c->maskingOff = v.maskingOff;
  // The return value is a flag and not the code: 1 for valid, 0 for refused. The code itself comes
  // from AENCGetError_C on the next line, and is 0 when the check passed.
  EXPECT_EQ(AENCCheckParameters_C(c.get()), v.expected == 0 ? 1 : 0);
  EXPECT_EQ(AENCGetError_C(c.get()), v.expected);
}

// Comparisons with NaN are false, so a range test that only asks whether the gain is below 0 or
// above 1 would let it through. The gainNaN case guards against that.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The smallest float greater than 1, which is 1 + 2^-23. It shows that the upper limit is exactly
// 1.0, with no tolerance.
const float kAboveOne = std::nextafter(1.0f, 2.0f);

// Columns: layer, mode, bitrate, rate, protection, emphasis, copyright,
// original, gain, highQuality, maskingOff, expected code.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        ValidationCase{"defaults", 2, 0, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 0},
        ValidationCase{"layer0", 0, 0, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 1},
        ValidationCase{"layer3", 3, 0, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 1},
        ValidationCase{"mode4", 2, 4, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 2},
        ValidationCase{"modeNegative", 2, -1, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 2},
        ValidationCase{"rate0", 2, 0, 0, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"rate24000", 1, 3, 24000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"rate456000", 1, 0, 456000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"rateNotMultiple", 1, 0, 64001, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate224Mono", 2, 3, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate32Stereo", 2, 0, 32000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate32Joint", 2, 1, 32000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate32Dual", 2, 2, 32000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate32Mono", 2, 3, 32000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 0},
        ValidationCase{"l2Rate448", 2, 0, 448000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l2Rate40", 2, 3, 40000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 3},
        ValidationCase{"l1Rate448Stereo", 1, 0, 448000, 44100, 1, 0, 0, 0, 1.0f, 0, 0, 0},
        ValidationCase{"sampleRate22050", 2, 0, 224000, 22050, 1, 0, 0, 0, 1.0f, 0, 0, 4},
        ValidationCase{"protection2", 2, 0, 224000, 44100, 2, 0, 0, 0, 1.0f, 0, 0, 5},
        ValidationCase{"emphasis4", 2, 0, 224000, 44100, 1, 4, 0, 0, 1.0f, 0, 0, 8},
        ValidationCase{"emphasis2Reserved", 2, 0, 224000, 44100, 1, 2, 0, 0, 1.0f, 0, 0, 8},
        ValidationCase{"emphasis3", 2, 0, 224000, 44100, 1, 3, 0, 0, 1.0f, 0, 0, 0},
        ValidationCase{"emphasisNegative", 2, 0, 224000, 44100, 1, -1, 0, 0, 1.0f, 0, 0, 8},
        ValidationCase{"copyright2", 2, 0, 224000, 44100, 1, 0, 2, 0, 1.0f, 0, 0, 9},
        ValidationCase{"original2", 2, 0, 224000, 44100, 1, 0, 0, 2, 1.0f, 0, 0, 10},
        ValidationCase{"gainZero", 2, 0, 224000, 44100, 1, 0, 0, 0, 0.0f, 0, 0, 0},
        ValidationCase{"gainAboveOne", 2, 0, 224000, 44100, 1, 0, 0, 0, kAboveOne, 0, 0, 11},
        ValidationCase{"gainNegative", 2, 0, 224000, 44100, 1, 0, 0, 0, -0.5f, 0, 0, 11},
        ValidationCase{"gainNaN", 2, 0, 224000, 44100, 1, 0, 0, 0, kNaN, 0, 0, 11},
        ValidationCase{"highQuality2", 2, 0, 224000, 44100, 1, 0, 0, 0, 1.0f, 2, 0, 6},
        ValidationCase{"maskingOff2", 2, 0, 224000, 44100, 1, 0, 0, 0, 1.0f, 0, 2, 7},
        // Several bad fields: the first test in the order decides.
        ValidationCase{"modeAndRate", 2, 7, 224000, 8000, 1, 0, 0, 0, 1.0f, 0, 0, 2},
        ValidationCase{"emphasisAndHighQuality", 2, 0, 224000, 44100, 1, 9, 0, 0, 1.0f, 5, 0, 8},
        ValidationCase{"gainAndMasking", 2, 0, 224000, 44100, 1, 0, 0, 0, kNaN, 0, 3, 11}),
    [](const auto& p) { return std::string(p.param.name); });

// The error code is sticky: only reading it clears it. A host may therefore run several checks and
// ask afterwards, but a code it never reads can outlive the mistake that caused it.
TEST(Validation, ErrorIsReadAndClearedAndSurvivesLaterSuccess) {
  ScopedContext c;
  c->mode = 9;
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 0);
  c->mode = 0;
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 1);  // does not clear the code
  // The first read returns the code of the failed check although a successful one came in between.
  // The second read, on the next line, finds 0.
  EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_MODE);
  EXPECT_EQ(AENCGetError_C(c.get()), 0);
}

TEST(Validation, WritesNothingButTheErrorCode) {
  ScopedContext c;
  // A bad layer makes the check take its failing path, the one that has something to write.
  c->layer = 5;
  // The snapshot is taken after the bad layer is set, so that this change does not count as a
  // difference.
  AENCContext before = *c.get();
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 0);
  // Resetting the code by hand removes the one permitted change, and the byte comparison then
  // covers the rest of the context.
  c.internal().error = 0;
  EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0);
}

TEST(Close, StoresAnEmptyWordAndFreesTheBufferOnce) {
  ScopedContext c;
  // Neither start value is a possible result here, so the zeros checked below must have been
  // stored by the close. The nonzero counters that follow serve the same purpose.
  uint32_t last = 0xDEADBEEF;
  int bits = -1;
  c->outWords = 7;
  c->framesWritten = 2;
  AENCClose_C(c.get(), &last, &bits);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(c->outWords, 0u);
  EXPECT_EQ(c->framesWritten, 0);
  // The null pointer marks the buffer as released, which is what lets a later close run without
  // freeing it again.
  EXPECT_EQ(c.internal().workList, nullptr);
  // A second close (and the one of ScopedContext) frees nothing twice.
  last = 0xDEADBEEF;
  AENCClose_C(c.get(), &last, &bits);
  EXPECT_EQ(last, 0u);
}

// With 12 bits free, the upper 32 - 12 = 20 bits of the word are pending. The low 12 bits are set
// here on purpose: 0xABCDEFFF must come out as 0xABCDE000, so stale bits never reach the host.
TEST(Close, DeliversPendingBitsWithUnusedBitsCleared) {
  ScopedContext c;
  c.internal().writerWord = 0xABCDEFFFu;
  c.internal().writerFree = 12;
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  EXPECT_EQ(last, 0xABCDE000u);
  EXPECT_EQ(bits, 20);
}

}  // namespace
}  // namespace aenc

namespace aenc {
namespace {

using test::ScopedContext;

// Covers unknown option numbers as well as values just outside what a known option accepts. The
// refusal has to be complete: return value 0, the option error code, and not one byte of the
// context changed.
TEST(SetOption, RefusesUnknownOptionsAndValuesAndChangesNothing) {
  ScopedContext c;
  struct Case {
    int option, value;
  } refused[] = {{0, 0},
                 {1000, 1},
                 {AENC_OPTION_DAB, 2},
                 {AENC_OPTION_DAB, -1},
                 {-1, 0},
                 {AENC_OPTION_PROFILE, 2},
                 {AENC_OPTION_PROFILE, -1},
                 {AENC_OPTION_LOWER_SAMPLING_RATES, 2},
                 {AENC_OPTION_LOWER_SAMPLING_RATES, -1},
                 {AENC_OPTION_VBR, 2},
                 {AENC_OPTION_VBR, -1},
                 {AENC_OPTION_VBR_LEVEL, 11},
                 {AENC_OPTION_VBR_LEVEL, -11},
                 {AENC_OPTION_VBR_MIN_BITRATE, -1},
                 {AENC_OPTION_VBR_MIN_BITRATE, 1},
                 {AENC_OPTION_VBR_MIN_BITRATE, 72000},  // in no list
                 {AENC_OPTION_VBR_MIN_BITRATE, 449000},
                 {AENC_OPTION_FREE_FORMAT, 2},
                 {AENC_OPTION_FREE_FORMAT, -1}};
  for (const Case& k : refused) {
    // Taken anew for each case, while the error code is still 0 from the previous read.
    AENCContext before = *c.get();
    EXPECT_EQ(AENCSetOption_C(c.get(), k.option, k.value), 0) << k.option << " " << k.value;
    // This read must come before the memcmp. It clears the code, and without that the context
    // would differ from the snapshot in the error field.
    EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_OPTION);
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0) << k.option << " " << k.value;
  }
  EXPECT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, AENC_PROFILE_TUNED), 1);
  EXPECT_EQ(AENCGetError_C(c.get()), 0);
  // An accepted option is stored at once, with no need for a check or a frame call.
  EXPECT_EQ(c.internal().profile, AENC_PROFILE_TUNED);
  // A refused value keeps the one set before.
  EXPECT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, 7), 0);
  EXPECT_EQ(c.internal().profile, AENC_PROFILE_TUNED);
  EXPECT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, AENC_PROFILE_STANDARD), 1);
  EXPECT_EQ(c.internal().profile, AENC_PROFILE_STANDARD);
}

// The stage table is chosen inside the frame call from the layer and the profile, so a change to
// either takes effect at the next call. The test walks through both layers with both profiles in a
// single context.
TEST(SetOption, TheProfileInstallsItsStagesOnEveryCallUntilEntryResetsIt) {
  ScopedContext c;
  std::vector<int32_t> l(1152), r(1152);
  // The size is in 32-bit words. The extra word covers a byte count that does not divide by 4.
  std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4 + 1);
  auto run = [&] {
    // The input is refilled for each call, because the buffers are handed over writable and may no
    // longer hold samples afterwards. It is a sawtooth from -1000 to 999: i = 54 gives 998, i = 55
    // wraps to -965.
    for (int i = 0; i < 1152; ++i) l[i] = r[i] = (i * 37) % 2000 - 1000;
    AENCFrameEncode_C(c.get(), l.data(), r.data(), nullptr, out.data());
  };
  for (int layer : {2, 1}) {
    c->layer = layer;
    c->bitrate = 192000;
    ASSERT_EQ(AENCCheckParameters_C(c.get()), 1);
    run();
    EXPECT_EQ(c.internal().stages, layer == 2 ? &Layer2Stages : &Layer1Stages);
    AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, AENC_PROFILE_TUNED);
    for (int call = 0; call < 2; ++call) {  // kept from call to call
      run();
      EXPECT_EQ(c.internal().stages, layer == 2 ? &Layer2TunedStages : &Layer1TunedStages);
    }
    // Going back to the standard profile lets the next round's first run expect the standard
    // stages again.
    AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, AENC_PROFILE_STANDARD);
  }
  // Left on the tuned profile at close, so that the standard profile found after the next entry
  // can only come from entry itself.
  AENCSetOption_C(c.get(), AENC_OPTION_PROFILE, AENC_PROFILE_TUNED);
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  EXPECT_EQ(c.internal().profile, AENC_PROFILE_STANDARD);
  run();
  // Entry has also restored the default layer, 2, although the loop ended with layer 1. That is
  // why the Layer II table is expected here.
  EXPECT_EQ(c.internal().stages, &Layer2Stages);
}

// Validation with and without the lower sampling frequencies: their rates
// and bit-rate lists only while the option is set, the MPEG-1 rules as they
// were in either case.
TEST(SetOption, TheLowerRatesWidenValidationOnlyWhileSet) {
  struct Case {
    int option, layer, mode;
    uint32_t bitrate;
    int32_t sampleRate;
    int expected;
  } cases[] = {
      {0, 2, 0, 64000, 24000, AENC_ERROR_SAMPLE_RATE},  // off by default
      {0, 2, 0, 64000, 16000, AENC_ERROR_SAMPLE_RATE},
      {0, 2, 0, 8000, 22050, AENC_ERROR_BITRATE},  // MPEG-1 list, then the rate
      {1, 2, 0, 64000, 24000, 0},
      {1, 2, 0, 8000, 22050, 0},  // every mode at every rate of the list
      {1, 2, 1, 160000, 16000, 0},
      {1, 2, 3, 144000, 24000, 0},
      {1, 2, 3, 192000, 24000, AENC_ERROR_BITRATE},  // not in the list
      {1, 2, 0, 256000, 22050, AENC_ERROR_BITRATE},
      {1, 2, 0, 12000, 24000, AENC_ERROR_BITRATE},
      {1, 2, 0, 0, 24000, AENC_ERROR_BITRATE},
      {1, 1, 0, 32000, 16000, 0},
      {1, 1, 3, 256000, 24000, 0},
      {1, 1, 2, 144000, 22050, 0},
      {1, 1, 0, 288000, 24000, AENC_ERROR_BITRATE},
      {1, 1, 0, 8000, 24000, AENC_ERROR_BITRATE},
      {1, 2, 0, 8000, 44100, AENC_ERROR_BITRATE},  // MPEG-1 rules at 44.1 kHz
      {1, 2, 3, 32000, 48000, 0},
      {1, 2, 0, 64000, 11025, AENC_ERROR_SAMPLE_RATE},
      {1, 2, 0, 64000, 8000, AENC_ERROR_SAMPLE_RATE},
  };
  // A new context for each case keeps the option from leaking into the cases that need it off.
  for (const Case& k : cases) {
    ScopedContext c;
    // Set before the fields and the check, since the check consults the option when it picks the
    // allowed rates.
    if (k.option) ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_LOWER_SAMPLING_RATES, 1), 1);
    c->layer = k.layer;
    c->mode = k.mode;
    c->bitrate = k.bitrate;
    c->sampleRate = k.sampleRate;
    EXPECT_EQ(AENCCheckParameters_C(c.get()), k.expected == 0 ? 1 : 0)
        << k.option << " L" << k.layer << " " << k.bitrate << " " << k.sampleRate;
    EXPECT_EQ(AENCGetError_C(c.get()), k.expected)
        << k.option << " L" << k.layer << " " << k.bitrate << " " << k.sampleRate;
  }
}

// Without the option a lower rate encodes nothing, even unvalidated; the
// option holds across calls until AENCEntry_C resets it.
TEST(SetOption, TheLowerRatesOptionHoldsUntilEntryResetsIt) {
  // The same 24 kHz settings are tried three times: before the option, with it, and after a new
  // entry. Only the middle attempt may produce frames.
  ScopedContext c;
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4);
  auto run = [&] {
    for (int i = 0; i < 1152; ++i) l[i] = r[i] = (i * 37) % 2000 - 1000;
    AENCFrameEncode_C(c.get(), l.data(), r.data(), nullptr, out.data());
    // The count covers a single call and is not a running total, which is why the second call of
    // the loop below expects 1 again and not 2.
    return c->framesWritten;
  };
  c->sampleRate = 24000;
  c->bitrate = 64000;
  // No parameter check came before this call, so the frame call must refuse the rate by itself.
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_LOWER_SAMPLING_RATES, 1), 1);
  ASSERT_EQ(AENCCheckParameters_C(c.get()), 1);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(c->outBytes, 384);  // 1152 * 64000 / (8 * 24000)
    // The words are read in memory order, so byte 0 of the buffer is the first byte of the frame
    // header. In bits, the byte checked next is 1111 0 10 0.
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    EXPECT_EQ(bytes[1], 0xF4);          // sync, ID 0, Layer II, protection bit 0: a CRC follows
    EXPECT_EQ(bytes[2] >> 4, 8);        // 64 kbit/s in the lower rates' list
    EXPECT_EQ((bytes[2] >> 2) & 3, 1);  // 24 kHz
  }
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  EXPECT_EQ(c.internal().lowerSamplingRates, 0);
  // Entry put the default rates back, so both are set again. The failure that follows is then due
  // to the missing option alone.
  c->sampleRate = 24000;
  c->bitrate = 64000;
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 0);
  EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_SAMPLE_RATE);
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace aenc

namespace aenc {
namespace {

// Encodes calls of a chord and a sweep in a context whose memory held `fill`
// before AENCEntry_C, or (fill < 0) whatever malloc left there, which
// valgrind's memcheck follows.
std::vector<uint8_t> EncodeInMemory(int fill, int layer, int mode, uint32_t bitrate, int profile) {
  // Plain malloc gives memory that no constructor has touched. std::make_unique would zero the
  // context and hide any field that entry forgets. Memory from malloc must go back through free,
  // hence the custom deleter.
  std::unique_ptr<AENCContext, decltype(&std::free)> memory(
      static_cast<AENCContext*>(std::malloc(sizeof(AENCContext))), &std::free);
  if (fill >= 0) std::memset(memory.get(), fill, sizeof *memory);
  AENCContext* c = memory.get();
  // From here on the context depends on what entry stores, whatever the fill was.
  EXPECT_EQ(AENCEntry_C(c), 1);
  AENCSetOption_C(c, AENC_OPTION_PROFILE, profile);
  c->layer = layer;
  c->mode = mode;
  c->bitrate = bitrate;
  EXPECT_EQ(AENCCheckParameters_C(c), 1);
  std::vector<uint8_t> stream;
  int32_t l[1152], r[1152];
  uint32_t out[AENC_MAX_OUTPUT_BYTES / 4];
  // Several calls are needed because the filter history and other state pass from one call to the
  // next, so a stale value may only show up later.
  for (int call = 0; call < 8; ++call) {
    for (int i = 0; i < 1152; ++i) {
      // Time runs on across calls, which keeps the signal continuous. The sweep's frequency is 300
      // + 18000t Hz, reaching about 4060 Hz after 8 * 1152 samples. The right channel peaks below
      // 7000 + 4500 = 11500, well within 16 bits.
      const double t = (1152.0 * call + i) / 44100.0;
      l[i] = static_cast<int32_t>(9000 * std::sin(2 * M_PI * (300 + 9000 * t) * t));
      r[i] = static_cast<int32_t>(7000 * std::sin(2 * M_PI * 5000 * t) + 0.5 * l[i]);
    }
    AENCFrameEncode_C(c, l, r, nullptr, out);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(out);
    // Only the bytes the call reports are kept. The rest of out was never initialised, and
    // comparing it would make the result random.
    stream.insert(stream.end(), b, b + c->outBytes);
  }
  uint32_t last;
  int bits;
  AENCClose_C(c, &last, &bits);
  return stream;
}

TEST(Entry, WhatTheHostsMemoryHeldBeforeChangesNoByte) {
  // Joint stereo codes subbands above the bound in groups of four; the
  // lanes past the last used subband read fields that no call had set.
  struct Case {
    int layer, mode;
    uint32_t bitrate;
  } cases[] = {{2, 1, 128000}, {2, 1, 96000}, {1, 1, 128000}, {2, 0, 192000}};
  // Each setting runs with both profiles, since they install different stage tables and may read
  // different fields.
  for (const Case& k : cases) {
    for (int profile : {AENC_PROFILE_STANDARD, AENC_PROFILE_TUNED}) {
      SCOPED_TRACE(testing::Message() << "layer " << k.layer << ", mode " << k.mode << ", "
                                      << k.bitrate << ", profile " << profile);
      // The zero-filled run is the reference. Bytes of 0xFF read as NaN in a float and -1 in a
      // signed integer; bytes of 0x7F read as a huge finite float, about 3.4e38, and a large
      // positive integer. A stale field that slips through as zero is thus likely to show in one
      // of the others.
      const std::vector<uint8_t> zeroed = EncodeInMemory(0x00, k.layer, k.mode, k.bitrate, profile);
      EXPECT_EQ(EncodeInMemory(0xFF, k.layer, k.mode, k.bitrate, profile), zeroed);
      EXPECT_EQ(EncodeInMemory(0x7F, k.layer, k.mode, k.bitrate, profile), zeroed);
      EXPECT_EQ(EncodeInMemory(-1, k.layer, k.mode, k.bitrate, profile), zeroed);
    }
  }
}

}  // namespace
}  // namespace aenc
