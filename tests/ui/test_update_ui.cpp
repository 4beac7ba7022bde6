// The update toast and the "Updates" section: the decisions as tables, and
// the drawn texts for an updater that checked against a manifest served on
// 127.0.0.1 and signed in the test.
#include <gtest/gtest.h>
#include <sodium.h>

#include "UiHarness.h"
#include "UpdateFixture.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "ui/UiUpdate.h"
#include "update/Updater.h"

using namespace quor;
using quor::test::CheckedUpdater;
using quor::test::UiHarness;
using update::UpdateState;
using update::UpdateStatus;

namespace {

// Sets just the fields the toast decision is tested on and leaves the others at their defaults.
// The default arguments describe a plain offer of 1.8.0, so a table row spells out only what
// differs.
UpdateStatus statusOf(UpdateState state, const char* version = "1.8.0", bool installFailed = false) {
  UpdateStatus s;
  s.state = state;
  s.version = version;
  s.installFailed = installFailed;
  return s;
}

// The toast's texts: it is drawn once more after the frame's own windows,
// with the log running, into the same window.
std::string toastText(UiHarness& h) {
  h.frame(1.0f / 60, [&] {
    // The capture has to start before the toast is drawn, or its texts would not be in the log
    // that h.text() returns. The actions are local, so whatever the toast asks for is dropped.
    UiHarness::capture();
    UiActions actions;
    h.ui.drawUpdateToast(h.context, actions);
  });
  return h.text();
}

std::string sectionText(UiHarness& h) {
  std::string text;
  h.frame(1.0f / 60, [&] {
    ImGui::Begin("settings-test");
    // Started inside the window and ahead of the section, so that what the section draws ends up
    // in the captured text.
    UiHarness::capture();
    UiActions actions;
    h.ui.drawUpdateSettings(h.context, actions);
    ImGui::End();
  });
  return h.text();
}

}  // namespace

TEST(UpdateUi, WhenTheToastShows) {
  struct Case {
    const char* name;
    UpdateStatus status;
    // A version as encodeVersion() packs it, or 0 when none was skipped.
    int skipped;
    bool fullscreen;
    bool settingsOpen;
    bool want;
  };
  // Skipping holds for one version: 1008000 hides 1.8.0 but not 1.8.1. Fullscreen holds back a
  // mere offer, yet not an install under way. An error shows only when the install failed, and
  // open settings hide even a finished install.
  const Case cases[] = {
      {"offer", statusOf(UpdateState::Available), 0, false, false, true},
      {"skipped offer", statusOf(UpdateState::Available), 1008000, false, false, false},
      {"newer than skipped", statusOf(UpdateState::Available, "1.8.1"), 1008000, false, false, true},
      {"offer in fullscreen", statusOf(UpdateState::Available), 0, true, false, false},
      {"installing in fullscreen", statusOf(UpdateState::Installing), 0, true, false, true},
      {"installed", statusOf(UpdateState::Installed), 0, false, false, true},
      {"failed install", statusOf(UpdateState::Error, "", true), 0, false, false, true},
      {"failed check", statusOf(UpdateState::Error, "", false), 0, false, false, false},
      {"checking", statusOf(UpdateState::Checking), 0, false, false, false},
      {"up to date", statusOf(UpdateState::UpToDate), 0, false, false, false},
      {"not checked", statusOf(UpdateState::NotChecked), 0, false, false, false},
      {"settings open", statusOf(UpdateState::Installed), 0, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(updateToastWanted(c.status, c.skipped, c.fullscreen, c.settingsOpen), c.want) << c.name;
  // Ties the number in the table to its version; with another encoding the skip rows would no
  // longer mean 1.8.0.
  EXPECT_EQ(encodeVersion(parseVersion("1.8.0")), 1008000);
  // Megabytes are decimal here: 2500000 / 1000000 gives 2.5, where a divisor of 1048576 would give
  // 2.4.
  EXPECT_EQ(updateProgressLabel(2500000, 10000000), "2.5 / 10.0 MB");
  EXPECT_FLOAT_EQ(updateProgressFraction(2500000, 10000000), 0.25f);
  // A total of 0 yields 0 instead of a division by zero, and 20 of 10 is capped at 1 so that the
  // bar cannot overrun.
  EXPECT_FLOAT_EQ(updateProgressFraction(5, 0), 0.0f);
  EXPECT_FLOAT_EQ(updateProgressFraction(20, 10), 1.0f);
  EXPECT_EQ(updatePrivacyNote(update::kDefaultManifestUrl),
            "Einmal am Tag fragt Quorvant bei update.quorvant.app nach einer neuen Version – ohne Daten über dich "
            "oder deine Musik. Installiert wird nur, wenn du es bestätigst.");
  // Versions without sections are not entries of the changelog at all.
  const auto notes = newerChangelogEntries(
      "## [1.9.0]\n### Neu\n- a\n## [1.8.0] - x\n### Behoben\n- b\n## [1.8.1]\n## [1.7.0]\n### Neu\n- c\n"
      "## [next]\n### Neu\n- d\n");
  // Fatal, because the next lines index into the list. The text's order is kept, and the "- x"
  // after 1.8.0 does not become part of the version. [1.7.0] and [next] drop out although they
  // have a section.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].version, "1.9.0");
  EXPECT_EQ(notes[1].version, "1.8.0");
  EXPECT_EQ(notes[0].sections[0].items, std::vector<std::string>{"a"});
}

TEST(UpdateUi, OfferInToastAndSection) {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result
  // means that signing is impossible.
  if (sodium_init() < 0) GTEST_SKIP();
  CheckedUpdater checked("1.8.0");
  // The check is already finished when the fixture's constructor returns, so the status can be
  // read without waiting.
  ASSERT_EQ(checked.updater->status().state, UpdateState::Available) << checked.updater->status().message;
  UiHarness h;
  ASSERT_TRUE(h.ok());
  // The context holds a plain pointer. The fixture is declared before the harness and therefore
  // outlives it.
  h.context.updater = checked.updater.get();
  // The flag is worked out while a frame runs, so every change to the context or the settings
  // below needs a frame before it is read.
  h.frame();
  ASSERT_TRUE(h.ui.updateToastVisible);
  const std::string toast = toastText(h);
  EXPECT_NE(toast.find("Quorvant 1.8.0 ist da."), std::string::npos) << toast;
  // Two newer entries: each under a "Version" header.
  EXPECT_NE(toast.find("Version 1.9.0"), std::string::npos) << toast;
  EXPECT_NE(toast.find("Beta"), std::string::npos);
  EXPECT_EQ(toast.find("Old"), std::string::npos);
  EXPECT_NE(toast.find("Jetzt aktualisieren"), std::string::npos);

  h.context.fullscreen = true;
  h.frame();
  EXPECT_FALSE(h.ui.updateToastVisible);
  // Fullscreen hides the offer without using it up: back in the window it returns without another
  // check.
  h.context.fullscreen = false;
  h.frame();
  EXPECT_TRUE(h.ui.updateToastVisible);
  // 1008000 is the offered 1.8.0 itself, so the toast goes while the status stays Available.
  h.settings.update_skipped = 1008000;
  h.frame();
  EXPECT_FALSE(h.ui.updateToastVisible);

  // The section shows the same offer, marked as skipped.
  const std::string section = sectionText(h);
  EXPECT_NE(section.find("Version 1.8.0 ist verfügbar."), std::string::npos) << section;
  EXPECT_NE(section.find("(übersprungen)"), std::string::npos);
  EXPECT_NE(section.find("Automatisch nach Updates suchen"), std::string::npos);
  // The privacy note names the host of the manifest address in force.
  EXPECT_NE(section.find("Einmal am Tag fragt Quorvant bei " + urlHost(checked.server->url("/")) + " nach"),
            std::string::npos)
      << section;
  EXPECT_EQ(section.find("update.quorvant.app"), std::string::npos);
  // The search is case-sensitive: the "nach Updates suchen" in the automatic option does not
  // match. The capital N belongs to the manual check, which is absent while an offer is shown.
  EXPECT_EQ(section.find("Nach Updates suchen"), std::string::npos);
}

TEST(UpdateUi, FailedCheckOnlyInTheSection) {
  if (sodium_init() < 0) GTEST_SKIP();
  // With false the check ends in an error; the texts below show that the request for the signature
  // got a 404.
  CheckedUpdater checked("1.8.0", false);
  ASSERT_EQ(checked.updater->status().state, UpdateState::Error);
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.updater = checked.updater.get();
  h.frame();
  EXPECT_FALSE(h.ui.updateToastVisible);
  const std::string section = sectionText(h);
  EXPECT_NE(section.find("Die Suche hat nicht geklappt."), std::string::npos) << section;
  EXPECT_NE(section.find("Signatur nicht erreichbar: Server antwortet mit HTTP 404"), std::string::npos);
  EXPECT_NE(section.find("Nach Updates suchen"), std::string::npos);

  // In English the message built in German reads in English, and so does the
  // note with the host in force.
  applyUiLanguage(2);
  const std::string english = sectionText(h);
  // The language is not part of the harness, so it is set back to German here for the sections
  // drawn later. The English text is already held in its own string.
  applyUiLanguage(1);
  EXPECT_NE(english.find("The check did not work."), std::string::npos) << english;
  EXPECT_NE(english.find("Signature not reachable: Server answers with HTTP 404"), std::string::npos) << english;
  EXPECT_NE(english.find("Once a day Quorvant asks " + urlHost(checked.server->url("/")) + " for"), std::string::npos);
  // Catches a message of which only a part was translated.
  EXPECT_EQ(english.find("nicht erreichbar"), std::string::npos);

  // Without an updater the section must still draw: a single note stands in for the controls.
  h.context.updater = nullptr;
  const std::string none = sectionText(h);
  EXPECT_NE(none.find("In diesem Lauf nicht verfügbar."), std::string::npos) << none;
  EXPECT_EQ(none.find("Automatisch"), std::string::npos);
}
