// The release description: parser messages in their order, the path rule,
// address resolution, version texts and the download plan.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "update/Manifest.h"

using namespace quor;
using namespace quor::update;

namespace {

// Feeds hand-built JSON text to the parser and compares either the resulting structure or the
// exact German error message, so both the wording and the order of the checks are pinned. Small
// builders wrap one file entry in an otherwise valid manifest, which lets a table row vary a
// single field. The address, version and planning tests call their functions directly, without
// manifest text. No test here touches the disk or the network.
const std::string kDigestA(128, 'a');
// The three digests have the valid form, 128 lower-case hex digits, and differ only so that a
// match can be told from a mismatch.
const std::string kDigestB(128, 'b');
const std::string kDigestC(128, 'c');

// The argument goes verbatim into the files array, so it may be any JSON value; passing 7 tests an
// entry that is not an object.
std::string manifestWithFile(const std::string& file) {
  return R"({"product":"Quorvant","schema":1,"version":"1.8.0","platforms":{"linux-x64":{"files":[)" + file + "]}}}";
}

// The extra text lands directly behind the last field, so it has to be empty or start with its own
// comma.
std::string goodFile(const std::string& extra = "") {
  return R"({"path":"quorvant","sha512":")" + kDigestA + R"(","url":"pkg/quorvant.zst","size":10,"packed":5)" +
         extra + "}";
}

// Folds both outcomes into one string, so that accepted and refused inputs can share a table.
std::string parseMessage(const std::string& text) {
  std::string message;
  const auto m = parseManifest(text, message);
  return m ? std::string("ok") : message;
}

}  // namespace

// Where a row breaks several rules at once, the expected message shows which check runs first: a
// text with only the product lacks schema, version and platforms, yet reports the schema.
TEST(UpdateManifest, ChecksInOrderWithTheirMessages) {
  // Closes its own two objects but not the manifest, which is why the rows append one more brace.
  const std::string platforms = R"("platforms":{"linux-x64":{"files":[]}})";
  // A schema of 1.9 passes while 2, 1e300 and the string "1" do not, so the fraction is dropped
  // and a huge number must not overflow into something valid. An empty platforms object is fine,
  // but a platform in it needs a files array, which may be empty.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "Manifest ist kein gültiges JSON"},
      {"[1]", "Manifest ist kein gültiges JSON"},
      {R"({"schema":1})", "Manifest gehört nicht zu Quorvant"},
      {R"({"product":"quorvant","schema":1})", "Manifest gehört nicht zu Quorvant"},
      {R"({"product":"Quorvant"})", "unbekannte Manifest-Version"},
      {R"({"product":"Quorvant","schema":"1"})", "unbekannte Manifest-Version"},
      {R"({"product":"Quorvant","schema":2,"version":"1.8"})", "unbekannte Manifest-Version"},
      {R"({"product":"Quorvant","schema":1e300,"version":"1.8"})", "unbekannte Manifest-Version"},
      {R"({"product":"Quorvant","schema":1.9,"version":"1.8",)" + platforms + "}", "ok"},
      {R"({"product":"Quorvant","schema":1,"version":"",)" + platforms + "}", "Manifest ohne Version"},
      {R"({"product":"Quorvant","schema":1,"version":3,)" + platforms + "}", "Manifest ohne Version"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8"})", "Manifest ohne Plattformen"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8","platforms":[]})", "Manifest ohne Plattformen"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8","platforms":{}})", "ok"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8","platforms":{"a":{}}})", "Plattform ohne Dateiliste"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8","platforms":{"a":5}})", "Plattform ohne Dateiliste"},
      {R"({"product":"Quorvant","schema":1,"version":"1.8","platforms":{"a":{"files":{}}}})",
       "Plattform ohne Dateiliste"},
      {manifestWithFile("7"), "Dateieintrag ist kein Objekt"},
      {manifestWithFile(goodFile()), "ok"},
      // The first member of a key counts.
      {R"({"product":"Quorvant","product":"x","schema":1,"version":"1.8","platforms":{}})", "ok"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseMessage(text), want) << text;
}

TEST(UpdateManifest, KeepsFieldsAndOrder) {
  const std::string text =
      R"({"product":"Quorvant","schema":1,"version":"1.8.0","date":"2027-01-02","page":"https://p/","changelog":"## [1.8.0]",)"
      R"("platforms":{"b":{"download":"https://d/","files":[)" +
      goodFile(R"(,"exec":true,"patches":[{"from":")" + kDigestB + R"(","url":"p1","size":0},{"from":")" + kDigestC +
               R"(","url":"p2","size":3}])") +
      R"(]},"a":{"files":[]},"b":{"files":[]}}})";
  std::string message;
  const auto m = parseManifest(text, message);
  ASSERT_TRUE(m) << message;
  EXPECT_EQ(m->schema, 1);
  EXPECT_EQ(m->date, "2027-01-02");
  EXPECT_EQ(m->page, "https://p/");
  EXPECT_EQ(m->changelog, "## [1.8.0]");
  // Both platforms named b are kept beside a, so the parser does not merge equal names; picking
  // one is left to findPlatform.
  ASSERT_EQ(m->platforms.size(), 3u);
  const Platform* b = findPlatform(*m, "b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b, &m->platforms[0]);  // the first of equal names
  EXPECT_EQ(b->download, "https://d/");
  ASSERT_EQ(b->files.size(), 1u);
  const FileEntry& f = b->files[0];
  EXPECT_EQ(f.size, 10u);
  EXPECT_EQ(f.packed, 5u);
  EXPECT_TRUE(f.exec);
  ASSERT_EQ(f.patches.size(), 2u);
  EXPECT_EQ(f.patches[0].url, "p1");
  // A patch size of zero is accepted; only a negative one is refused in the entry rules below.
  EXPECT_EQ(f.patches[0].size, 0u);
  EXPECT_EQ(f.patches[1].from, kDigestC);
  EXPECT_FALSE(findPlatform(*m, "c"));
}

TEST(UpdateManifest, FileEntryRules) {
  // Begins with the quote that ends the digest string, so the text before it must stop right after
  // the digest's last digit.
  const std::string tail = R"(","url":"u","size":1,"packed":1})";
  // The path is pasted into JSON unescaped. Four backslashes in the C++ source become two in the
  // JSON text and one in the parsed path.
  auto withPath = [&](const std::string& path) { return R"({"path":")" + path + R"(","sha512":")" + kDigestA + tail; };
  // The size comes last and without quotes, so a row can supply a fraction, an exponent or a
  // quoted string.
  auto withSize = [&](const std::string& size) {
    return R"({"path":"a","sha512":")" + kDigestA + R"(","url":"u","packed":1,"size":)" + size + "}";
  };
  // Limits are tested from both sides: 260 characters pass and 261 fail, 9e15 passes and 1e16
  // fails. Only a whole segment of one or two dots is refused, so "..a" is an ordinary name.
  // Upper-case digits make a digest invalid.
  const std::pair<std::string, std::string> cases[] = {
      {withPath("a//b"), "unzulässiger Dateipfad"},
      {withPath("./a"), "unzulässiger Dateipfad"},
      {withPath("a/.."), "unzulässiger Dateipfad"},
      {withPath("/a"), "unzulässiger Dateipfad"},
      {withPath("a/"), "unzulässiger Dateipfad"},
      {withPath("a\\\\b"), "unzulässiger Dateipfad"},
      {withPath("C:x"), "unzulässiger Dateipfad"},
      {withPath("m\xc3\xa4h"), "unzulässiger Dateipfad"},
      {withPath(std::string(261, 'x')), "unzulässiger Dateipfad"},
      {withPath(std::string(260, 'x')), "ok"},
      {withPath("sub dir/file-1.2_x.dll"), "ok"},
      {withPath("..a"), "ok"},
      {R"({"sha512":")" + kDigestA + tail, "unzulässiger Dateipfad"},
      {R"({"path":"a","sha512":")" + std::string(128, 'A') + tail, "ungültige Prüfsumme"},
      {R"({"path":"a","sha512":")" + std::string(127, 'a') + tail, "ungültige Prüfsumme"},
      {R"({"path":"a","sha512":")" + kDigestA + R"(","size":1,"packed":1})", "Datei ohne URL"},
      {withSize("1.5"), "ungültige Größe"},
      {withSize("-1"), "ungültige Größe"},
      {withSize("1e16"), "ungültige Größe"},
      {withSize("\"12\""), "ungültige Größe"},
      {withSize("9e15"), "ok"},
      {R"({"path":"a","sha512":")" + kDigestA + R"(","url":"u","size":1})", "ungültige Größe"},
      {goodFile(R"(,"patches":{})"), "patches ist keine Liste"},
      {goodFile(R"(,"patches":[{"from":")" + kDigestB + R"(","url":"","size":1}])"), "ungültiger Patch-Eintrag"},
      {goodFile(R"(,"patches":[{"from":")" + std::string(128, 'B') + R"(","url":"p","size":1}])"),
       "ungültiger Patch-Eintrag"},
      {goodFile(R"(,"patches":[{"from":")" + kDigestB + R"(","url":"p","size":-1}])"), "ungültiger Patch-Eintrag"},
      {goodFile(R"(,"patches":[5])"), "ungültiger Patch-Eintrag"},
  };
  for (const auto& [file, want] : cases) EXPECT_EQ(parseMessage(manifestWithFile(file)), want) << file;

  std::string message;
  // An exec value of the wrong type is no error; the string "true" simply leaves the flag off. The
  // dereference relies on goodFile giving valid JSON.
  const auto e = parseFileEntry(*json::parse(goodFile(R"(,"exec":"true")")), message);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->exec);
}

TEST(UpdateManifest, ResolvesAddressesAgainstTheManifest) {
  const std::string m = "https://host.example/update/manifest.json";
  // A relative address replaces what follows the last slash of the manifest's address and may hold
  // no query, percent sign or parent step. A full https address is kept as it is, query included,
  // while plain http is refused under an https manifest. Refusal is an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"pkg/app.zst", "https://host.example/update/pkg/app.zst"},
      {"../app.zst", ""},
      {"/pkg/app.zst", ""},
      {"app.zst?x=1", ""},
      {"app%20x.zst", ""},
      {"http://other/app.zst", ""},
      {"ftp://other/app.zst", ""},
      {"pkg/x://y", ""},
      {"https://cdn.example/app.zst?sig=1", "https://cdn.example/app.zst?sig=1"},
  };
  for (const auto& [u, want] : cases) EXPECT_EQ(resolveUrl(m, u), want) << u;
  EXPECT_EQ(resolveUrl("http://127.0.0.1:8080/m.json", "a.zst"), "http://127.0.0.1:8080/a.zst");
  // Without a slash after the host there is no folder to resolve against.
  EXPECT_EQ(resolveUrl("https://host.example", "a.zst"), "");
  EXPECT_EQ(resolveUrl("file:///tmp/m.json", "a.zst"), "");
}

TEST(UpdateManifest, ReadsVersionTexts) {
  struct Case {
    const char* text;
    bool valid;
    int major, minor, patch;
  };
  // Major and minor are required, the patch number is optional and falls back to 0 when
  // unreadable. A fourth part is ignored, and a number too large for int makes the whole text
  // invalid.
  const Case cases[] = {
      {"1.7.0", true, 1, 7, 0},  {"v1.7.0", true, 1, 7, 0}, {"V1.7", true, 1, 7, 0},   {"1.2.x", true, 1, 2, 0},
      {"1.2.", true, 1, 2, 0},   {"1.2-beta", true, 1, 2, 0}, {"1.2.3.4", true, 1, 2, 3}, {"1.2.-3", true, 1, 2, -3},
      {"1", false, 0, 0, 0},     {"1.", false, 0, 0, 0},   {"1.x", false, 0, 0, 0},   {"-1.2", false, 0, 0, 0},
      {" 1.2", false, 0, 0, 0},  {"", false, 0, 0, 0},     {"1.-2", false, 0, 0, 0},
      {"99999999999.1", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const VersionNumber v = parseVersion(c.text);
    EXPECT_EQ(v.valid, c.valid) << c.text;
    // The numbers of an invalid version are not checked, so callers cannot rely on them.
    if (c.valid) {
      EXPECT_EQ(v.major, c.major) << c.text;
      EXPECT_EQ(v.minor, c.minor) << c.text;
      EXPECT_EQ(v.patch, c.patch) << c.text;
    }
  }
  // The missing patch number counts as 0, so 1.8 is compared as 1.8.0 and 1.7 equals 1.7.0.
  EXPECT_GT(compareVersions(parseVersion("1.8"), parseVersion("1.7.9")), 0);
  EXPECT_EQ(compareVersions(parseVersion("1.7"), parseVersion("1.7.0")), 0);
}

TEST(UpdateManifest, PlansOnlyChangedFilesWithTheSmallestPatch) {
  Platform p;
  auto entry = [](std::string path, const std::string& digest, uint64_t packed, std::vector<Patch> patches) {
    FileEntry e;
    e.path = std::move(path);
    e.sha512 = digest;
    // Built from e.path because the parameter was moved from two lines earlier.
    e.url = e.path + ".zst";
    e.packed = packed;
    e.patches = std::move(patches);
    return e;
  };
  // Every package weighs 9 bytes, so the patch sizes alone decide between patch and package.
  p.files = {
      entry("current", kDigestA, 9, {}),
      entry("missing", kDigestA, 9, {{kDigestB, "m.patch", 1}}),
      entry("two", kDigestA, 9, {{kDigestB, "p10", 10}, {kDigestB, "p7", 7}, {kDigestC, "other", 1}}),
      entry("equal", kDigestA, 9, {{kDigestB, "p9", 9}}),
      entry("tie", kDigestA, 9, {{kDigestB, "first", 4}, {kDigestB, "second", 4}}),
  };
  const std::map<std::string, std::string> local = {
      {"current", kDigestA}, {"two", kDigestB}, {"equal", kDigestB}, {"tie", kDigestB}};
  // An empty digest tells the planner that the file is not installed, in which case no patch can
  // apply.
  const auto plan = planUpdate(p, [&](const std::string& path) {
    const auto it = local.find(path);
    return it == local.end() ? std::string() : it->second;
  });
  // Five files minus "current", whose installed digest already matches; the rest keep their order.
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].file->path, "missing");
  EXPECT_FALSE(plan[0].usePatch);
  EXPECT_EQ(plan[0].url, "missing.zst");
  EXPECT_EQ(plan[0].bytes, 9u);
  EXPECT_TRUE(plan[1].usePatch);
  // Of the patches for "two", the one of 1 byte starts from digest C and does not fit the
  // installed B. Of the fitting 10 and 7, the smaller wins and also beats the package's 9.
  EXPECT_EQ(plan[1].url, "p7");
  EXPECT_EQ(plan[1].bytes, 7u);
  // A patch must be strictly smaller than the package; at 9 against 9 the package is taken.
  EXPECT_FALSE(plan[2].usePatch);
  EXPECT_EQ(plan[2].url, "equal.zst");
  // Between two fitting patches of 4 bytes the earlier one in the list stays.
  EXPECT_EQ(plan[3].url, "first");
}
