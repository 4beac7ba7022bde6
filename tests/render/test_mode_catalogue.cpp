// The catalogue of visual modes: its rows and lookups, and what every row
// needs beside it (its English names, its thumbnail, its reference picture),
// each named by the mode that lacks it. What follows from the one mode count:
// every mode a use bit of its own beside the shared ones, so that a mode's
// programs are loaded when it runs (the programs of a mode without one would
// stay parked, drawing nothing).
#include "render/ModeCatalogue.h"
#include "render/EmbeddedResources.h"
#include "render/ProgramStore.h"

#include "app/base/Translation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

using namespace quor;

namespace {

std::string modeName(const ModeInfo& row) { return "mode " + std::to_string(row.id) + " (" + row.name + ")"; }

ModeId lastModeId() { return modeCatalogue[kModeCount - 1].id; }

TEST(ModeCatalogue, RowsLookupsAndPresets) {
  std::set<ModeId> ids;
  for (const ModeInfo& m : modeCatalogue) ids.insert(m.id);
  EXPECT_EQ(ids.size(), size_t(kModeCount));
  EXPECT_STREQ(findModeInfo(39).name, "Oszilloskop-Kunst");
  // The English names are the interface's own: the translation of the German name.
  EXPECT_STREQ(findTranslation(findModeInfo(39).name).value_or(""), "Oscilloscope Art");
  EXPECT_STREQ(findModeInfo(20).name, "Singularität");
  EXPECT_STREQ(findModeInfo(17).shaderFile, "shaders/plasma.frag");
  EXPECT_EQ(findModeInfo(5).shaderFile, nullptr);
  EXPECT_EQ(findModeInfo(7).trail, 1.0f);
  EXPECT_EQ(findModeInfo(16).trail, 0.85f);
  EXPECT_EQ(findModeInfo(4).particleOverlay, 1);
  EXPECT_EQ(findModeInfo(777).id, modeCatalogue[0].id);  // unknown: the first row
  EXPECT_STREQ(findModeInfo(48).subtitle, "Das Spektrum als wandernde Landschaft \u2013 mit dem Cover darauf");
  // Next and previous walk the rows in menu order and wrap at both ends; an
  // unknown id counts as the first row.
  for (int row = 0; row < kModeCount; ++row) {
    const ModeId id = modeCatalogue[row].id;
    EXPECT_EQ(nextModeId(id), modeCatalogue[(row + 1) % kModeCount].id) << id;
    EXPECT_EQ(previousModeId(id), modeCatalogue[(row + kModeCount - 1) % kModeCount].id) << id;
    EXPECT_EQ(modeIdAtRow(row), id);
    EXPECT_EQ(modeIdAtRow(row + kModeCount), id);
    EXPECT_EQ(modeIdAtRow(row - kModeCount), id);
  }
  EXPECT_EQ(nextModeId(lastModeId()), modeCatalogue[0].id);
  EXPECT_EQ(previousModeId(modeCatalogue[0].id), lastModeId());
  EXPECT_EQ(nextModeId(2), 39);
  EXPECT_EQ(previousModeId(31), 39);
  EXPECT_EQ(nextModeId(-3), modeCatalogue[1].id);
  EXPECT_EQ(previousModeId(-3), lastModeId());
  EXPECT_EQ(modeIdAtRow(-1), lastModeId());
  // Walking next from any mode visits all and returns.
  ModeId m = modeCatalogue[0].id;
  std::set<ModeId> seen;
  for (int i = 0; i < kModeCount; ++i) seen.insert(m = nextModeId(m));
  EXPECT_EQ(m, modeCatalogue[0].id);
  EXPECT_EQ(seen.size(), size_t(kModeCount));
  EXPECT_STREQ(modeCategories[4].name, "Natur & Meer");
  EXPECT_STREQ(findTranslation(palettePresets[3].name).value_or(""), "Embers");
  EXPECT_FLOAT_EQ(palettePresets[0].a.g, 168.0f / 255.0f);
  EXPECT_FLOAT_EQ(palettePresets[5].c.b, 158.0f / 255.0f);
}

TEST(ModeCatalogue, EveryNameHasItsEnglishRow) {
  for (const ModeInfo& row : modeCatalogue) {
    EXPECT_TRUE(findTranslation(row.name)) << modeName(row) << ": its name has no English row in TranslationTable.cpp";
    EXPECT_TRUE(findTranslation(row.subtitle))
        << modeName(row) << ": its subtitle \"" << row.subtitle << "\" has no English row in TranslationTable.cpp";
  }
  for (const ModeCategory& c : modeCategories) EXPECT_TRUE(findTranslation(c.name)) << c.name;
  for (const PalettePreset& p : palettePresets) EXPECT_TRUE(findTranslation(p.name)) << p.name;
}

// The menu draws a mode's card from its thumbnail; without one the card is
// an empty grey.
TEST(ModeCatalogue, EveryModeHasItsThumbnail) {
  for (const ModeInfo& row : modeCatalogue) {
    char name[32];
    std::snprintf(name, sizeof name, "thumbs/%02d.jpg", row.id);
    const EmbeddedResource* thumb = findResource(name);
    EXPECT_TRUE(thumb != nullptr && thumb->size > 0)
        << modeName(row) << " has no thumbnail assets/" << name
        << ": make it with scripts/make-thumbs.sh --program build/quorvant " << row.id;
  }
  // And no thumbnail is left of a mode that is gone.
  for (const EmbeddedResource& resource : embeddedResources()) {
    const std::string name(resource.name, resource.nameLength);
    if (name.rfind("thumbs/", 0) != 0) continue;
    const ModeInfo* row = findModeRow(std::atoi(name.c_str() + 7));
    char own[32];
    std::snprintf(own, sizeof own, "thumbs/%02d.jpg", row != nullptr ? row->id : -1);
    EXPECT_EQ(name, own) << name << " is no mode's thumbnail";
  }
}

// The picture test compares every mode with its stored reference picture.
TEST(ModeCatalogue, EveryModeHasItsReferencePicture) {
  for (const ModeInfo& row : modeCatalogue) {
    char name[32];
    std::snprintf(name, sizeof name, "mode%02d.png", row.id);
    const std::filesystem::path file = std::filesystem::path(QUOR_SOURCE_DIR) / "tests/render/mode_pictures" / name;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > 0)
        << modeName(row) << " has no reference picture tests/render/mode_pictures/" << name
        << ": write it with QUOR_WRITE_MODE_PICTURES (tests/render/gl_test_mode_pictures.cpp), look at it, copy it";
  }
}

// The scripts that go through every mode (thumbnails, the memory bench, the
// program's own run test) read the catalogue through scripts/modes.sh.
TEST(ModeCatalogue, ScriptsReadTheCatalogueRows) {
  const std::string command = std::string(QUOR_SOURCE_DIR) + "/scripts/modes.sh";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << command;
  std::ostringstream expected;
  for (ModeId id = 0; id < kModeCount; ++id) {
    const ModeInfo& row = findModeInfo(id);
    expected << row.id << '|' << row.category << '|' << row.name << '\n';
  }
  EXPECT_EQ(out, expected.str());
}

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
