// The tag tool windows drawn headless: placement at both interface scales
// and the texts each state shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ui/UiHarness.h"
#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "library_ui/AlbumLookup.h"
#include "library_ui/TagBatch.h"
#include "library_ui/TagEditor.h"

namespace fs = std::filesystem;
using namespace quor;

namespace {
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST(ToolWindows, EditorPlacementAndTexts) {
  const fs::path dir = test::makeScratchDir("toolwin");
  ASSERT_FALSE(dir.empty());
  const fs::path wav = dir / "t.wav";
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "0.5", "sine", "440"}));
  const fs::path a = dir / "a.mp3", b = dir / "b.mp3";
  ASSERT_TRUE(test::runTool({"lame", "--quiet", "--tt", "A", "--tl", "Gemeinsam", wav.string(), a.string()}));
  ASSERT_TRUE(test::runTool({"lame", "--quiet", "--tt", "B", "--tl", "Gemeinsam", wav.string(), b.string()}));

  for (float scale : {1.0f, 2.0f}) {
    // Display and limits grow together, so the fixed size wins at both scales: at 1 the margins
    // leave 1256 × 696, more than 860 × 640, and at 2 they leave 2512 × 1392, more than 1720 ×
    // 1280.
    const ImVec2 display(1280 * scale, 720 * scale);
    test::UiHarness ui(scale, display);
    ASSERT_TRUE(ui.ok());
    TagEditor editor;
    editor.makeTextures = false;
    editor.open({a, b});
    ToolFrame frame;
    frame.scale = scale;
    auto draw = [&] {
      test::UiHarness::capture();
      if (editor.editorOpen) editor.draw(frame);
    };
    ui.frame(1.0f / 60, draw);
    // Dear ImGui works partly with measurements from the frame before, so a second frame is drawn
    // before size, position and texts are read.
    ui.frame(1.0f / 60, draw);
    ImGuiWindow* w = test::UiHarness::window("##tageditor");
    ASSERT_TRUE(w);
    // min(W − 24 s, 860 s) × min(H − 24 s, 640 s), centred.
    EXPECT_FLOAT_EQ(w->Size.x, 860 * scale);
    EXPECT_FLOAT_EQ(w->Size.y, 640 * scale);
    // At scale 1 this gives x = (1280 − 860) / 2 = 210 and y = (720 − 640) / 2 = 40.
    EXPECT_FLOAT_EQ(w->Pos.x, (display.x - w->Size.x) / 2);
    EXPECT_FLOAT_EQ(w->Pos.y, (display.y - w->Size.y) / 2);
    const std::string text = ui.text();
    EXPECT_TRUE(contains(text, "Tags bearbeiten")) << text;
    EXPECT_TRUE(contains(text, "2 Titel – leere Felder bleiben, wie sie sind")) << text;
    EXPECT_TRUE(contains(text, "ohne Cover")) << text;
    // Neither file has a cover to remove, so the option is not offered. The same goes for the
    // take-all button below as long as there is no candidate.
    EXPECT_FALSE(contains(text, "Cover entfernen")) << text;
    EXPECT_TRUE(contains(text, "Vor dem Schreiben werden die bisherigen Tags gesichert.")) << text;
    EXPECT_FALSE(contains(text, "Alles vom Vorschlag übernehmen")) << text;

    // A candidate adds the proposal column; equal values say so.
    TagCandidate c;
    // The album equals that of both files and the genre is new to them, so one candidate shows
    // both kinds of proposal. It is put in directly, without a search.
    c.tags.album = "Gemeinsam";
    c.tags.genre = "Jazz";
    c.score = 88;
    c.source = "MusicBrainz";
    editor.candidates = {c};
    editor.applyCandidate(0);
    ui.frame(1.0f / 60, draw);
    const std::string withProposal = ui.text();
    EXPECT_TRUE(contains(withProposal, "= gleich")) << withProposal;
    EXPECT_TRUE(contains(withProposal, "Jazz")) << withProposal;
    EXPECT_TRUE(contains(withProposal, "Alles vom Vorschlag übernehmen")) << withProposal;
    EXPECT_TRUE(contains(withProposal, " 88 %")) << withProposal;

    // Moved and reopened: keeps where it was.
    ImGui::SetWindowPos("##tageditor", ImVec2(10, 12));
    // Centring applies to the first appearance only; opening other files must not pull the window
    // back from where the user moved it.
    editor.open({a});
    ui.frame(1.0f / 60, draw);
    ui.frame(1.0f / 60, draw);
    EXPECT_FLOAT_EQ(w->Pos.x, 10);
    EXPECT_TRUE(contains(ui.text(), "a.mp3")) << ui.text();
    EXPECT_TRUE(contains(ui.text(), "Kein Cover")) << ui.text();

    // A picture beside the file is shown, but the file holds none itself.
    ASSERT_TRUE(test::runTool({"convert", "-size", "8x8", "xc:red", (dir / "cover.jpg").string()}));
    // Opened again because the picture was created after the last open().
    editor.open({a});
    ui.frame(1.0f / 60, draw);
    EXPECT_FALSE(editor.currentCoverBytes.empty());
    EXPECT_TRUE(contains(ui.text(), "Kein eingebettetes Cover – Bild aus dem Ordner")) << ui.text();
    // The search is for the exact words, so the longer text about the missing embedded cover does
    // not match it.
    EXPECT_FALSE(contains(ui.text(), "Kein Cover")) << ui.text();
    // The folder is shared by both passes, and the second one again expects a.mp3 to show no cover
    // at all.
    fs::remove(dir / "cover.jpg");
  }
  fs::remove_all(dir);
}

TEST(ToolWindows, BatchAndAlbumTexts) {
  test::UiHarness ui(1, ImVec2(1280, 720));
  ASSERT_TRUE(ui.ok());
  TagBatch batch;
  // The state is set by hand instead of calling open(), so no search thread and no network are
  // involved and the texts depend on these values alone.
  batch.batchOpen = true;
  batch.batchItems.resize(3);
  batch.batchItems[0].path = "/x/eins.mp3";
  batch.batchItems[1].path = "/x/zwei.mp3";
  batch.batchItems[1].current.title = "Zwei";
  batch.batchItems[1].current.artist = "Band";
  batch.batchItems[1].hasCandidate = true;
  batch.batchItems[1].selected = true;
  // Starts from the current tags so that the genre is the only difference, and the row names just
  // that.
  batch.batchItems[1].proposed = batch.batchItems[1].current;
  batch.batchItems[1].proposed.genre = "Pop";
  batch.batchItems[2].path = "/x/drei.mp3";
  // One of three rows done means a search still running, which is why the cancel button is
  // expected.
  batch.batchDone = 1;
  AlbumLookup album;
  album.albumOpen = true;
  // No files are given either, so this window shows the empty result list and a save button that
  // counts 0.
  album.phase = NoMatch;
  ToolFrame frame;
  auto draw = [&] {
    test::UiHarness::capture();
    batch.draw(frame);
    // Called before each of the two windows, and the text read afterwards holds both.
    test::UiHarness::capture();
    album.draw(frame);
  };
  ui.frame(1.0f / 60, draw);
  ui.frame(1.0f / 60, draw);
  const std::string text = ui.text();
  EXPECT_TRUE(contains(text, "1 / 3 durchsucht (MusicBrainz erlaubt eine Anfrage pro Sekunde)")) << text;
  EXPECT_TRUE(contains(text, "eins.mp3")) << text;
  EXPECT_TRUE(contains(text, "Band – Zwei")) << text;
  EXPECT_TRUE(contains(text, "Genre")) << text;
  // Both windows use the same button label. The count tells them apart: 1 for the ticked batch
  // row, 0 for the album window.
  EXPECT_TRUE(contains(text, "Ausgewählte speichern (1)")) << text;
  EXPECT_TRUE(contains(text, "Abbrechen")) << text;  // the search runs
  EXPECT_TRUE(contains(text, "Keine passende Veröffentlichung gefunden – Album oder Interpret anpassen.")) << text;
  EXPECT_TRUE(contains(text, "Keine Treffer.")) << text;
  EXPECT_TRUE(contains(text, "Ausgewählte speichern (0)")) << text;
  ImGuiWindow* b = test::UiHarness::window("##tagbatch");
  ImGuiWindow* a = test::UiHarness::window("##albumlookup");
  ASSERT_TRUE(b && a);
  EXPECT_FLOAT_EQ(b->Size.x, 900);
  EXPECT_FLOAT_EQ(b->Size.y, 600);
  EXPECT_FLOAT_EQ(a->Size.x, 980);
  EXPECT_FLOAT_EQ(a->Size.y, 640);
}
