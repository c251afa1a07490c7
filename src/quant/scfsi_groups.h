// SPDX-License-Identifier: MIT
// The groups of blocks that share one transmitted scalefactor under the
// SCFSI codes of ISO/IEC 11172-3 2.4.2.7, lane by lane for a vector of codes
// (Layer I, where every block has its own scalefactor, passes code 0): block
// 0 heads one group always, joined by block 1 under codes 1 and 2 and by
// block 2 under code 2; block 1 heads one under codes 0 and 3, joined by
// block 2 under code 3; block 2 heads one under codes 0 and 1.
#pragma once

namespace aenc {

// Ints is a GCC vector of int32_t lanes; the masks are -1 where they hold.
// (By reference: the baseline build may not pass 32-byte vectors in
// registers.)
template <class Ints>
struct ScfsiGroups {
  Ints oneJoinsZero, twoJoinsZero, twoJoinsOne;
  Ints head[3];  // the block that heads each block's group
};

template <class Ints>
inline void GroupsOf(const Ints& code, ScfsiGroups<Ints>& g) {
  g.oneJoinsZero = (code == 1) | (code == 2);
  g.twoJoinsZero = code == 2;
  g.twoJoinsOne = code == 3;
  const Ints zero{};
  g.head[0] = zero;
  g.head[1] = g.oneJoinsZero ? zero : zero + 1;
  g.head[2] = g.twoJoinsZero ? zero : g.twoJoinsOne ? zero + 1 : zero + 2;
}

}  // namespace aenc
