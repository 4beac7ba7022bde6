// The embedded table: exactly the expected names, every blob byte for byte
// its file, and the exact-match lookup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "render/EmbeddedResources.h"
#include "render/ModeCatalogue.h"

namespace quor {
namespace {

// Every shader file and thumbnail of the source folders (the kinds the build
// embeds) and the fixed assets. That every mode has its thumbnail is the
// catalogue's test.
std::set<std::string> expectedNames() {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  const fs::path root = QUOR_SOURCE_DIR;
  for (const auto& entry : fs::directory_iterator(root / "shaders")) {
    // This list must match the extensions the build embeds; a new shader extension added on one
    // side only makes the table test fail.
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".glsl" || ext == ".vert" || ext == ".frag" || ext == ".comp"))
      names.insert("shaders/" + entry.path().filename().string());
  }
  for (const auto& entry : fs::directory_iterator(root / "assets/thumbs"))
    if (entry.is_regular_file() && entry.path().extension() == ".jpg")
      names.insert("thumbs/" + entry.path().filename().string());
  // These names are listed by hand because they follow no folder scan; a newly embedded asset of
  // this kind has to be added here.
  names.insert({"images/logo.png", "images/coffee.jpg", "docs/CHANGELOG.md", "phone/index.html", "fonts/ui.ttf",
                "fonts/mono.ttf"});
  return names;
}

// Turns a table name back into its file. Fonts come from paths set by the build, shaders keep
// their path under the source root, and the rest lies under assets: thumbs/00.jpg becomes
// assets/thumbs/00.jpg.
std::string sourceFileOf(const std::string& name) {
  const std::string root = QUOR_SOURCE_DIR;
  if (name == "fonts/ui.ttf") return QUOR_UI_FONT;
  if (name == "fonts/mono.ttf") return QUOR_MONO_FONT;
  if (name.rfind("shaders/", 0) == 0) return root + "/" + name;
  return root + "/assets/" + name;
}

// A file that cannot be opened yields an empty string, which the caller has to check for.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedResources, TableHoldsExactlyTheExpectedNames) {
  std::vector<std::string> names;
  for (const EmbeddedResource& row : embeddedResources()) {
    // Rows carry both a C string and a length, and both must describe the same name.
    EXPECT_EQ(row.nameLength, std::strlen(row.name)) << row.name;
    names.emplace_back(row.name, row.nameLength);
  }
  // Compared by size first, because the sets in the next check would swallow duplicates.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "duplicate names";
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames());
}

TEST(EmbeddedResources, EveryBlobEqualsItsFile) {
  for (const EmbeddedResource& row : embeddedResources()) {
    const std::string name(row.name, row.nameLength);
    const std::string file = readFile(sourceFileOf(name));
    // Stops an unreadable file from being compared as if it were empty.
    ASSERT_FALSE(file.empty()) << name << " <- " << sourceFileOf(name);
    EXPECT_EQ(row.size, file.size()) << name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
    EXPECT_TRUE(row.text() == file) << name << " differs from " << sourceFileOf(name);
  }
}

TEST(EmbeddedResources, LookupIsExactAndCaseSensitive) {
  const EmbeddedResource* common = findResource("shaders/common.glsl");
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(std::string_view(common->name, common->nameLength), "shaders/common.glsl");
  EXPECT_GT(common->size, 0u);
  // Near misses: wrong case, one letter short, a trailing space and a bare folder prefix.
  for (const char* miss : {"Shaders/common.glsl", "shaders/common.gls", "shaders/common.glsl ", "", "shaders/"}) {
    EXPECT_EQ(findResource(miss), nullptr) << '"' << miss << '"';
  }
  EXPECT_NE(findResource("thumbs/00.jpg"), nullptr);
  // Thumbnail numbers have two digits, and the lookup does not treat 0 and 00 as equal.
  EXPECT_EQ(findResource("thumbs/0.jpg"), nullptr);
  // Each shader mode's shader is there.
  for (const ModeInfo& row : modeCatalogue) {
    // A null shaderFile means the catalogue names no shader for that mode, so there is nothing to
    // look up.
    if (row.shaderFile != nullptr) {
      EXPECT_NE(findResource(row.shaderFile), nullptr) << row.shaderFile;
    }
  }
}

}  // namespace
}  // namespace quor
