// What follows from the catalogue's one mode count: every mode a use bit of
// its own beside the shared ones, so that a mode's programs are loaded when it
// runs (the programs of a mode without one would stay parked, drawing nothing).
#include "render/ModeCatalogue.h"
#include "render/ProgramStore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace quor;

namespace {

TEST(ProgramUses, EveryModeHasABitOfItsOwnBesideTheSharedOnes) {
  std::uint64_t all = 0;
  for (const ModeInfo& row : modeCatalogue) {
    const std::uint64_t bit = modeUse(row.id);
    ASSERT_EQ(std::popcount(bit), 1) << "mode " << row.id;
    EXPECT_EQ(all & bit, 0u) << "mode " << row.id << " shares its bit";
    EXPECT_EQ(bit & (kCoverTransitionUse | kOnDemandUse), 0u) << "mode " << row.id;
    all |= bit;
  }
  EXPECT_EQ(std::popcount(kCoverTransitionUse), 1);
  EXPECT_EQ(std::popcount(kOnDemandUse), 1);
  EXPECT_NE(kCoverTransitionUse, kOnDemandUse);
  EXPECT_EQ(modeUse(-1), 0u);
  EXPECT_EQ(modeUse(kModeCount), 0u);
}

}  // namespace
