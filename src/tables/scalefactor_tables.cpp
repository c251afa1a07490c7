// SPDX-License-Identifier: MIT
#include "tables/scalefactor_tables.h"

namespace aenc {

// Holds a pattern for each pair of classes d1, d2 and packs it into one word, so that a lookup
// reads a single integer. A width of 6 marks a value as sent, and source names, for each of the
// three parts, the sent value it uses: {6, 6, 0} with {0, 1, 1} sends two and lets the third part
// reuse the second. A source must point at a sent value.
constexpr ScfsiPattern ScfsiPatternTable[5][5] = {
    {
        {0, {6, 6, 6}, {0, 1, 2}, 0},
        {0, {6, 6, 0}, {0, 1, 1}, 3},
        {0, {6, 6, 0}, {0, 1, 1}, 3},
        {0, {6, 0, 6}, {0, 2, 2}, 3},
        {0, {6, 6, 6}, {0, 1, 2}, 0},
    },
    {
        {0, {6, 0, 6}, {0, 0, 2}, 1},
        {0, {6, 0, 0}, {0, 0, 0}, 2},
        {0, {6, 0, 0}, {0, 0, 0}, 2},
        {1, {6, 0, 0}, {0, 0, 0}, 2},
        {0, {6, 0, 6}, {0, 0, 2}, 1},
    },
    {
        {0, {6, 0, 0}, {0, 0, 0}, 2},
        {0, {6, 0, 0}, {0, 0, 0}, 2},
        {0, {6, 0, 0}, {0, 0, 0}, 2},
        {0, {0, 0, 6}, {2, 2, 2}, 2},
        {0, {6, 0, 6}, {0, 0, 2}, 1},
    },
    {
        {0, {0, 6, 0}, {1, 1, 1}, 2},
        {0, {0, 6, 0}, {1, 1, 1}, 2},
        {0, {0, 6, 0}, {1, 1, 1}, 2},
        {0, {0, 0, 6}, {2, 2, 2}, 2},
        {0, {6, 6, 6}, {0, 1, 2}, 0},
    },
    {
        {0, {6, 6, 6}, {0, 1, 2}, 0},
        {0, {6, 6, 0}, {0, 1, 1}, 3},
        {0, {6, 6, 0}, {0, 1, 1}, 3},
        {0, {6, 0, 6}, {0, 2, 2}, 3},
        {0, {6, 6, 6}, {0, 1, 2}, 0},
    },
};

namespace {

constexpr uint32_t PatternWord(const ScfsiPattern& r) {
  uint32_t word = static_cast<uint32_t>(r.scfsi) << kScfsiCodeShift;
  if (r.keepLarger == 1) word |= kScfsiKeepLarger;
  for (int b = 0; b < 3; ++b) {
    // Two bits per part: sources 0, 1, 1 give 0 + 4 + 16 = 20 before the shift.
    word |= static_cast<uint32_t>(r.source[b]) << (kScfsiSourceShift + 2 * b);
    if (r.width[b] == 6) word |= 1u << (kScfsiSentShift + b);
  }
  return word;
}

// The words hold the patterns whole: keepLarger is 0 or 1, scfsi and the
// sources fit two bits, and every width is 6 or 0.
static_assert([] {
  // A value too large for its field would spill into its neighbour; here it stops the build.
  for (const auto& row : ScfsiPatternTable) {
    for (const ScfsiPattern& r : row) {
      if (r.keepLarger >> 1 != 0 || r.scfsi >> 2 != 0) return false;
      for (int b = 0; b < 3; ++b) {
        if ((r.width[b] != 0 && r.width[b] != 6) || r.source[b] >> 2 != 0) return false;
      }
    }
  }
  return true;
}());

}  // namespace

// Indexed by 5 * d1 + d2: the pair 1, 3 is word 8, the one with kScfsiKeepLarger set.
constexpr std::array<uint32_t, 25> ScfsiPatternWords = [] {
  std::array<uint32_t, 25> t{};
  for (int d1 = 0; d1 < 5; ++d1) {
    for (int d2 = 0; d2 < 5; ++d2)
      t[static_cast<size_t>(5 * d1 + d2)] = PatternWord(ScfsiPatternTable[d1][d2]);
  }
  return t;
}();

}  // namespace aenc
