// Hex text, SHA-512 digests against sha512sum, and unpacking of packages and
// patches made by the zstd command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "ScratchDir.h"
#include "update/Package.h"

namespace fs = std::filesystem;
using namespace quor;
using namespace quor::update;

namespace {

// Checks digests and unpacking against what the sha512sum and zstd programs produce, run through
// the shell, while hex conversion is compared with literals. The fixture gives each of its tests a
// scratch folder, into which inputs are written before the tools run and which is removed
// afterwards. Input bytes come from fixed seeds, so a failure can be repeated.
int run(const std::string& command) { return std::system(command.c_str()); }

// Blocks of 4096 bytes alternate, starting with the counting pattern: byte 4095 is 4095 % 251 =
// 79, and byte 4096 is the first random one.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Half random, half repetitive, so that the compressor has work to do.
  for (size_t i = 0; i < n; ++i) s[i] = (i / 4096) % 2 ? static_cast<char>(rng()) : static_cast<char>(i % 251);
  return s;
}

// Keeps the 128 hex digits and cuts off the file name printed after them. If the tool cannot be
// started the result is empty.
std::string sha512sum(const fs::path& p) {
  std::string out;
  FILE* f = ::popen(("sha512sum '" + p.string() + "'").c_str(), "r");
  char buf[256];
  while (f && std::fgets(buf, sizeof buf, f)) out += buf;
  if (f) ::pclose(f);
  return out.substr(0, 128);
}

class UpdatePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::makeScratchDir("update-package");
    // A fatal failure here makes the framework skip the test body, so no test writes into an empty
    // path.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

}  // namespace

TEST(UpdateHex, EncodesAndDecodes) {
  // The explicit length is needed because the bytes end in a zero, which would otherwise end the
  // literal.
  EXPECT_EQ(hexEncode(std::string("\x0a\xff\x00", 3)), "0aff00");
  EXPECT_EQ(hexDecode("0aFF"), std::string("\x0a\xff"));
  // Empty text decodes to an empty string, which is a success and distinct from the missing value
  // returned for odd length or foreign characters.
  EXPECT_EQ(hexDecode(""), std::string());
  EXPECT_FALSE(hexDecode("abc"));
  EXPECT_FALSE(hexDecode("0g"));
  EXPECT_FALSE(hexDecode(" 0"));
}

TEST_F(UpdatePackage, DigestsMatchSha512sum) {
  const std::pair<const char*, size_t> files[] = {{"empty", 0}, {"one", 1}, {"block", 65536}, {"odd", 200001}};
  for (const auto& [name, size] : files) {
    const std::string data = randomBytes(size, 7);
    test::writeWholeFile(dir / name, data);
    // The file and the in-memory variant are both held against the tool, so they cannot agree on a
    // common wrong result.
    EXPECT_EQ(sha512FileHex(dir / name), sha512sum(dir / name)) << name;
    EXPECT_EQ(sha512Hex(data), sha512sum(dir / name)) << name;
  }
  EXPECT_EQ(sha512FileHex(dir / "missing"), "");
  EXPECT_EQ(sha512FileHex(dir), "");  // a folder cannot be read
}

TEST_F(UpdatePackage, UnpacksWhatTheToolMade) {
  const std::string oldData = randomBytes(300000, 1);
  std::string newData = oldData;
  // Replaces 50 bytes by 57, so everything behind shifts by seven and a patch has to cope with
  // moved data.
  newData.replace(1000, 50, "changed bytes in the middle of the installed program file");
  newData += "appended tail";
  test::writeWholeFile(dir / "old", oldData);
  test::writeWholeFile(dir / "new", newData);
  const std::string d = dir.string();
  ASSERT_EQ(run("zstd -q -19 -f '" + d + "/new' -o '" + d + "/pkg.zst'"), 0);
  ASSERT_EQ(run("zstd -q -19 -f --patch-from='" + d + "/old' '" + d + "/new' -o '" + d + "/patch.zst'"), 0);
  ASSERT_EQ(run("zstd -q -19 -f --patch-from='" + d + "/new' '" + d + "/old' -o '" + d + "/wrong.zst'"), 0);
  // Fed through standard input, the tool records no content size, and unpack refuses such a frame.
  ASSERT_EQ(run("zstd -q -c < '" + d + "/new' > '" + d + "/stream.zst'"), 0);
  ASSERT_EQ(run("printf '' | zstd -q -c --no-check > '" + d + "/empty.zst'"), 0);

  const std::string pkg = test::readWholeFile(dir / "pkg.zst");
  const std::string patch = test::readWholeFile(dir / "patch.zst");
  // Makes sure the patch really leans on the old file; otherwise the wrong-prefix checks below
  // would prove nothing.
  ASSERT_LT(patch.size(), pkg.size() / 10);
  // Skippable frame: magic 0x184D2A50, length 4, four bytes of payload.
  const std::string skippable(std::string("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8) + "abcd");
  // A header declaring one byte more than allowed: FCS field of 4 bytes.
  const std::string huge("\x28\xb5\x2f\xfd\x80\x58\x01\x00\x00\x10", 10);

  struct Case {
    const char* name;
    std::string packed;
    std::string prefix;
    std::string message;  // empty: unpacks to `want`
    std::string want;
  };
  const Case cases[] = {
      {"package", pkg, "", "", newData},
      {"patch", patch, oldData, "", newData},
      {"empty file", test::readWholeFile(dir / "empty.zst"), "", "", ""},
      {"skippable frame", skippable, "", "", ""},
      {"no content size", test::readWholeFile(dir / "stream.zst"), "", "Kein gültiges Update-Paket", ""},
      {"not zstd", "hello world, no frame", "", "Kein gültiges Update-Paket", ""},
      {"empty input", "", "", "Kein gültiges Update-Paket", ""},
      {"too large", huge, "", "Update-Datei zu groß", ""},
      {"one byte more", pkg + "x", "", "Update-Paket beschädigt", ""},
      {"truncated", pkg.substr(0, pkg.size() - 7), "", "Update-Paket beschädigt", ""},
      {"two frames", pkg + pkg, "", "Update-Paket beschädigt", ""},
  };
  for (const Case& c : cases) {
    // Prefilled so that the comparison shows unpack replacing old content, also when it fails and
    // must leave the output empty.
    std::string out = "stale";
    EXPECT_EQ(unpack(c.packed, c.prefix, out), c.message) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }

  // A patch against the wrong file, or without one, never yields the new
  // file: either the decoder refuses or the digest tells.
  for (const std::string& prefix : {std::string(), newData, test::readWholeFile(dir / "wrong.zst")}) {
    std::string out;
    const std::string message = unpack(patch, prefix, out);
    // Decoding with a wrong prefix may succeed with wrong bytes, so callers must compare the
    // digest even after an empty message.
    if (message.empty()) EXPECT_NE(sha512Hex(out), sha512Hex(newData));
    else {
      EXPECT_EQ(message.rfind("Entpacken fehlgeschlagen: ", 0), 0u) << message;
      EXPECT_TRUE(out.empty());
    }
  }
}
