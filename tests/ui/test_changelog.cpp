// The changelog reader: the cases the Info page depends on, and the same
// files read by the npm package changelog-parser (tests/tools), whose
// versions, dates, section names and "- " items must agree with ours.
#include "ScratchDir.h"
#include "http/Json.h"
#include "ui/Changelog.h"
#include "ui/UiPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quor {
namespace {

namespace fs = std::filesystem;

void compareWithReference(const fs::path& file);

TEST(Changelog, StripMarkdownTable) {
  const std::array<std::array<const char*, 2>, 9> table = {{
      {"**fett** bleibt", "fett bleibt"},
      {"`code` und `mehr`", "code und mehr"},
      {"siehe [Seite](https://x.example/a) hier", "siehe Seite hier"},
      {"[nur Klammern] bleiben", "[nur Klammern] bleiben"},
      {"[a] (b) kein Link", "[a] (b) kein Link"},
      {"ein *Stern* bleibt", "ein *Stern* bleibt"},
      {"[offen](ohne Ende", "[offen](ohne Ende"},
      {"***drei***", "*drei*"},
      {"", ""},
  }};
  for (const auto& row : table) EXPECT_EQ(stripMarkdown(row[0]), row[1]) << row[0];
}

TEST(Changelog, HeadingsItemsAndContinuations) {
  const std::string text =
      "# Änderungsprotokoll\n"
      "- vor jedem Eintrag\n"
      "### vor jedem Eintrag\n"
      "## [Unreleased]\n"
      "\n"
      "## [1.6.2] – 2026-12-02\n"
      "- vor dem ersten Abschnitt\n"
      "### Neu \r\n"
      "- erstes **Ding**\n"
      "  geht weiter\n"
      "  - eigener Punkt\n"
      "- zweites\n"
      "\n"
      "  nach der Leerzeile\n"
      "## kein Eintrag\n"
      "## [1.6.1]\n"
      "### Behoben\n"
      "- [Link](https://x.example) im Text\n"
      "Absatz\n"
      "  nach dem Absatz\n"
      "## [1.6.0] - 2026-01-05   \n"
      "### Geändert\n"
      "- letzte Zeile ohne Zeilenende";
  const std::vector<ChangelogEntry> e = parseChangelog(text);
  ASSERT_EQ(e.size(), 3u);  // the empty "Unreleased" is gone
  EXPECT_EQ(e[0].version, "1.6.2");
  EXPECT_EQ(e[0].date, "2026-12-02");
  ASSERT_EQ(e[0].sections.size(), 1u);
  EXPECT_EQ(e[0].sections[0].name, "Neu");
  EXPECT_EQ(e[0].sections[0].items,
            (std::vector<std::string>{"erstes Ding geht weiter", "eigener Punkt", "zweites"}));
  EXPECT_EQ(e[1].version, "1.6.1");
  EXPECT_EQ(e[1].date, "");
  EXPECT_EQ(e[1].sections[0].items, (std::vector<std::string>{"Link im Text"}));
  EXPECT_EQ(e[2].date, "2026-01-05");
  EXPECT_EQ(e[2].sections[0].items, (std::vector<std::string>{"letzte Zeile ohne Zeilenende"}));
  EXPECT_TRUE(parseChangelog("").empty());
  const fs::path dir = test::makeScratchDir("changelog");
  // Without the indented sub-item, which the reference folds into the item above.
  std::string plain = text;
  plain.erase(plain.find("  - eigener Punkt\n"), 18);
  std::ofstream(dir / "CHANGELOG.md") << plain;
  if (fs::exists(fs::path(QUOR_SOURCE_DIR) / "tests/tools/node_modules/changelog-parser"))
    compareWithReference(dir / "CHANGELOG.md");
  fs::remove_all(dir);
  EXPECT_TRUE(parseChangelog("## [1.0\n### A\n- b\n").empty());  // no "]": no entry to hold them
}

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Intended differences: "* " bullets are no items here; a date is compared
// only for the "[version] – date" form (other forms keep the heading's rest
// as written); entries without sections are dropped here; a "### [version]"
// heading is a section here and a version there (so only the sections before
// it are compared, merged by name as the reference merges them).
void compareWithReference(const fs::path& file) {
  SCOPED_TRACE(file.string());
  const fs::path tools = fs::path(QUOR_SOURCE_DIR) / "tests/tools";
  const std::string out =
      runCommand("cd '" + tools.string() + "' && node changelog_reference.mjs '" + file.string() + "' 2>/dev/null");
  const std::optional<JsonValue> ref = json::parse(out);
  ASSERT_TRUE(ref && ref->type == JsonValue::Type::Array) << out.substr(0, 200);
  const std::vector<ChangelogEntry> ours = parseChangelog(test::readWholeFile(file));
  for (const ChangelogEntry& e : ours) {
    const JsonValue* match = nullptr;
    for (const JsonValue& v : ref->items)
      if (std::string(v.getString("title")).starts_with("[" + e.version + "]")) match = &v;
    ASSERT_NE(match, nullptr) << e.version;
    const std::string title(match->getString("title"));
    const std::string rest = title.substr(e.version.size() + 2);
    if (rest.starts_with(" – ") || rest.starts_with(" - ")) {
      EXPECT_EQ(e.date, std::string(match->getString("date"))) << title;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> merged;
    for (const ChangelogSection& section : e.sections) {
      if (section.name.starts_with("[")) break;
      auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.first == section.name; });
      if (it == merged.end()) it = merged.insert(merged.end(), {section.name, {}});
      it->second.insert(it->second.end(), section.items.begin(), section.items.end());
    }
    const JsonValue* sections = match->find("sections");
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(merged.size(), sections->members.size()) << title;
    for (size_t si = 0; si < merged.size(); ++si) {
      const JsonValue::Member& m = sections->members[si];
      EXPECT_EQ(merged[si].first, m.key) << title;
      std::vector<std::string> dashed;
      for (const JsonValue& item : m.value.items)
        if (item.text.starts_with("- ")) dashed.push_back(stripMarkdown(item.text.substr(2)));
      // Their items end at the next line; continuation lines are joined here.
      ASSERT_EQ(merged[si].second.size(), dashed.size()) << title << " " << m.key;
      for (size_t i = 0; i < dashed.size(); ++i)
        EXPECT_TRUE(merged[si].second[i].starts_with(dashed[i])) << merged[si].second[i] << " | " << dashed[i];
    }
  }
}

TEST(Changelog, AgreesWithTheNpmChangelogParser) {
  const fs::path tools = fs::path(QUOR_SOURCE_DIR) / "tests/tools";
  if (!fs::exists(tools / "node_modules/changelog-parser") || runCommand("command -v node").empty())
    GTEST_SKIP() << "node or changelog-parser missing (scripts/setup.sh installs them)";
  // Our own changelog; the generated one with every edge is compared above.
  // Changelogs that happen to be installed on a machine are no fixture: their
  // versions differ from machine to machine.
  compareWithReference(fs::path(QUOR_SOURCE_DIR) / "assets/docs/CHANGELOG.md");
}

}  // namespace
}  // namespace quor
