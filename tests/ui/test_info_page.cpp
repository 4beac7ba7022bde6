// The Info and Kaffee pages: the changelog headers, the page's texts and
// credits, and the donation buttons opening the payment page through a
// stand-in xdg-open found first on PATH.
#include "PageDriver.h"
#include "app/base/Translation.h"
#include "app/base/Version.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "platform/open_url.h"
#include "ui/Changelog.h"
#include "ui/UiPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(InfoPage, ChangelogHeaders) {
  // The second row takes its version from the build, and only that row expects "installiert". The
  // two rows with fixed versions expect no such suffix, so they hold only while the running
  // version is neither 1.6.2 nor 1.7.0.1. An empty date drops the whole date part, separator
  // included.
  const std::string running = kProgramVersion;
  const struct {
    ChangelogEntry entry;
    std::string header;
  } cases[] = {
      {{"Unreleased", "", {}}, "In Arbeit"},
      {{running, "2026-12-07", {}}, "Version " + running + "  ·  07.12.2026  ·  installiert"},
      {{"1.6.2", "2026-12-02", {}}, "Version 1.6.2  ·  02.12.2026"},
      {{"1.7.0.1", "", {}}, "Version 1.7.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(changelogHeader(c.entry), c.header);
}

TEST(InfoPage, EveryCreditOpensAndTheDonationAddressCarriesTheAmount) {
  for (const CreditRow& row : softwareCredits) EXPECT_TRUE(isOpenableUrl(row.url)) << row.name;
  for (const CreditRow& row : serviceCredits) EXPECT_TRUE(isOpenableUrl(row.url)) << row.name;
  // A whole amount becomes the last path segment, so 2 gives "/2EUR". Zero stands for an amount
  // left open and yields the bare address, not "/0EUR".
  EXPECT_EQ(donationUrl(2), "https://quorvant.app/kaffee/2EUR");
  EXPECT_EQ(donationUrl(0), "https://quorvant.app/kaffee");
}

// Every credits row reads in English too (the rows follow the build's list).
TEST(InfoPage, CreditsHaveEnglishForms) {
  // A range loop over an empty list would pass without checking anything, so the list must have
  // rows first.
  ASSERT_FALSE(softwareCredits.empty());
  for (const CreditRow& row : softwareCredits) EXPECT_TRUE(findTranslation(row.description)) << row.description;
  for (const CreditRow& row : serviceCredits) EXPECT_TRUE(findTranslation(row.description)) << row.description;
}

TEST(InfoPage, ShowsVersionNewestEntryOpenAndCredits) {
  test::PageDriver page([](Ui& ui, UiContext& c, UiActions& a) { ui.drawInfoPage(c, a); });
  ASSERT_TRUE(page.h.ok());
  Ui& ui = page.h.ui;
  ASSERT_FALSE(ui.changelog.empty());  // the compiled-in changelog
  // The two vectors run in parallel, one open flag per changelog entry at the same index. Only the
  // first flag is expected to be set here.
  ASSERT_EQ(ui.changelogOpen.size(), ui.changelog.size());
  EXPECT_TRUE(ui.changelogOpen.front());
  std::string text = page.text();
  EXPECT_TRUE(has(text, "Quorvant"));
  EXPECT_TRUE(has(text, std::string("Version ") + kProgramVersion));
  EXPECT_TRUE(has(text, "In diesem Lauf nicht verfügbar."));  // no updater here
  EXPECT_TRUE(has(text, "Änderungsprotokoll"));
  EXPECT_TRUE(has(text, "Bloom"));  // an item of the open entry, Markdown removed
  EXPECT_FALSE(has(text, "**"));
  for (const CreditRow& row : softwareCredits) EXPECT_TRUE(has(text, row.name)) << row.name;
  for (const CreditRow& row : serviceCredits) EXPECT_TRUE(has(text, row.name)) << row.name;
  EXPECT_TRUE(has(text, "THIRD_PARTY_NOTICES.txt"));

  // "Bloom" has to vanish once the first entry is closed. The word must therefore occur in the
  // newest entry and nowhere else in the page's text, which matters when the changelog gets a new
  // first entry.
  ui.changelogOpen.front() = false;
  EXPECT_FALSE(has(page.text(), "Bloom"));
  // Both vectors are cleared together so that their sizes keep matching when the page is drawn
  // next.
  ui.changelog.clear();
  ui.changelogOpen.clear();
  EXPECT_TRUE(has(page.text(), "Kein Änderungsprotokoll vorhanden."));
}

TEST(CoffeePage, ButtonsOpenThePaymentPageWithTheAmount) {
  const fs::path dir = test::makeScratchDir("coffee");
  ASSERT_FALSE(dir.empty());
  const fs::path log = dir / "opened";
  {
    // The inner block closes the stream, so the script is fully written before it is made
    // executable and run.
    std::ofstream opener(dir / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv path("PATH", (dir.string() + ":" + std::getenv("PATH")).c_str());

  test::PageDriver page([](Ui& ui, UiContext&, UiActions&) { drawCoffeePage(ui); });
  ASSERT_TRUE(page.h.ok());
  EXPECT_TRUE(has(page.text(), "Gebaut an langen Abenden."));
  // Reads the log anew every 10 ms, for about 15 s, until it holds the wanted number of newlines,
  // then returns all of it. A log that does not exist yet reads as empty text. Running out of time
  // returns an empty string, which fails the comparison at the caller.
  auto opened = [&](size_t lines) {
    for (int i = 0; i < 1500; ++i) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      const std::string t = s.str();
      if (static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) >= lines) return t;
      std::this_thread::sleep_for(10ms);
    }
    return std::string();
  };
  page.press(test::PageDriver::id("2 €"));
  EXPECT_EQ(opened(1), "https://quorvant.app/kaffee/2EUR\n");
  page.press(test::PageDriver::id("Anderer Betrag"));
  // The script appends, so the second check sees the first address as well.
  EXPECT_EQ(opened(2), "https://quorvant.app/kaffee/2EUR\nhttps://quorvant.app/kaffee\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
