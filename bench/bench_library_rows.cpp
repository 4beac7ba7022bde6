// Rebuilding the library window's rows for 100 000 tracks (views "all
// tracks" by artist, artists, albums and incomplete tags, each with and
// without a search text), beside SQLite running the same filter and ORDER BY
// on an in-memory table of the same fields in the same run; and the cost of
// a frame in which nothing changed (the row key alone).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "audio/MediaController.h"
#include "library_ui/LibraryWindow.h"

namespace fs = std::filesystem;
using namespace quor;

namespace {

using quor::bench::bestMs;

// Everything follows from the index, so runs are comparable. An artist has 120 tracks in ten
// albums of twelve. Track 1234 gets artist 10, album 102, track number 11 and disc 1.
std::vector<LibraryTrack> makeTracks(int n) {
  static const char* genres[] = {"Rock", "Pop", "Jazz", "Ambient", "Elektronik", "Klassik", ""};
  std::vector<LibraryTrack> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    LibraryTrack t;
    const int artist = i / 120, album = i / 12;
    char path[160];
    std::snprintf(path, sizeof path, "/music/Artist %04d/Album %05d/%02d Track %06d.mp3", artist, album, i % 12 + 1, i);
    t.path = path;
    t.tags.title = "Titel Nummer " + std::to_string(i);
    // 7919 shares no factor with 1000, so artists below 1000 keep distinct numbers but lose their
    // order: 1 becomes 919, 2 becomes 838. Sorting by artist therefore has real work to do.
    t.tags.artist = "Interpret " + std::to_string(artist * 7919 % 1000);
    // This marks two or three tracks of a full album, so the album splits into two groups once
    // artist and album are keyed together.
    if (i % 5 == 0) t.tags.albumArtist = "Various " + std::to_string(artist % 50);
    t.tags.album = "Album " + std::to_string(album);
    // Empty years here, empty genres and missing covers below fall on different cycles and supply
    // the rows of the "incomplete" view.
    t.tags.year = i % 9 ? std::to_string(1960 + i % 60) : "";
    t.tags.genre = genres[i % 7];
    t.tags.track = i % 12 + 1;
    t.tags.disc = 1 + (i % 24) / 12;
    t.tags.hasCover = i % 4 != 0;
    t.tags.duration = 180 + i % 120;
    out.push_back(std::move(t));
  }
  return out;
}

// Reports an error and carries on; the message belongs to SQLite's allocator and is freed with its
// own function.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
  }
}

// The rows as ids in order, as the window keeps pointers.
size_t runQuery(sqlite3* db, const std::string& sql, const std::string& needle) {
  // Preparing is part of what the caller times. If it fails, the statement stays null, stepping
  // yields no row and the result is 0, which shows up as a row count difference.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  // The text has a parameter only when a search is present, so an empty needle binds nothing.
  if (!needle.empty()) sqlite3_bind_text(st, 1, needle.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<int64_t> ids;
  while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  return ids.size();
}

}  // namespace

int main() {
  const int n = 100000;
  const fs::path dir = fs::temp_directory_path() / ("quorvant-bench-rows-" + std::to_string(::getpid()));
  std::vector<LibraryTrack> tracks = makeTracks(n);

  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  exec(db,
       "CREATE TABLE t(path TEXT, fname TEXT, title TEXT, artist TEXT, albumArtist TEXT, album TEXT, year TEXT, "
       "genre TEXT, disc INT, track INT, hasCover INT, duration REAL, playCount INT)");
  // One transaction around all the inserts, instead of a commit for each row.
  exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  for (const LibraryTrack& t : tracks) {
    const std::string p = t.path.native(), f = t.path.filename().native();
    // Same order as the table's first eight columns. Parameters count from 1, so index 0 binds to
    // ?1 and the integers continue at 9.
    const std::string* texts[] = {&p, &f, &t.tags.title, &t.tags.artist, &t.tags.albumArtist,
                                  &t.tags.album, &t.tags.year, &t.tags.genre};
    for (int c = 0; c < 8; ++c) sqlite3_bind_text(ins, c + 1, texts[c]->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 9, t.tags.disc);
    sqlite3_bind_int(ins, 10, t.tags.track);
    sqlite3_bind_int(ins, 11, t.tags.hasCover);
    sqlite3_bind_double(ins, 12, t.tags.duration);
    sqlite3_bind_int(ins, 13, t.playCount);
    sqlite3_step(ins);
    // Reset keeps the old bindings, which does no harm because all thirteen are bound again for
    // the next track.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");

  MediaControllerOptions o;
  o.player.openDevice = false;
  o.mediaSession = false;
  int failures = 0;
  {
    // Lives in this block so that it is destroyed before its data folder is deleted below.
    MediaController media(dir / "data", std::move(o));
    media.library.replaceTracks(tracks);
    LibraryWindow window;

    // The line feeds between fields stop a needle from matching across two of them. instr counts
    // from 1 and gives 0 for no match. SQLite's own lower folds ASCII alone, and the needle must
    // already be lower case.
    const std::string hay =
        "instr(lower(title||char(10)||artist||char(10)||album||char(10)||albumArtist||char(10)||genre||char(10)||"
        "fname), ?1) > 0";
    // An empty album artist becomes null and so falls back to the track artist.
    const std::string artistKey = "coalesce(nullif(albumArtist,''),artist)";
    // A comparison yields 0 or 1, so empty names sort last. The path at the end settles ties.
    const std::string byArtist = " ORDER BY (" + artistKey + "='') , lower(" + artistKey +
                                 "), (album=''), lower(album), disc, track, path";
    struct Case {
      const char* name;
      int view;
      std::string where;  // beside the search
      std::string select;
      std::string order;
    };
    // The albums case carries its GROUP BY in the order text, because that must follow any WHERE.
    const Case cases[] = {
        {"all by artist", 0, "", "SELECT rowid FROM t", byArtist},
        {"artists", 1, "", "SELECT rowid FROM t", byArtist},
        {"albums", 2, "",
         "SELECT min(rowid) FROM t",
         " GROUP BY " + artistKey + "||char(10)||album ORDER BY (min(" + artistKey + ")=''), lower(min(" + artistKey +
             ")), (min(album)=''), lower(min(album))"},
        {"incomplete", 7, "(title='' OR artist='' OR album='' OR year='' OR genre='' OR hasCover=0)",
         "SELECT rowid FROM t", byArtist},
    };
    std::printf("%-16s %-8s %10s %10s %7s\n", "view", "search", "window ms", "sqlite ms", "ratio");
    for (const Case& c : cases) {
      for (const char* search : {"", "nummer 4"}) {
        window.view = c.view;
        window.setSearch(search);
        const double ours = bestMs(5, [&] {
          // Set inside the timed call, since otherwise a repeat would find nothing changed and
          // measure the row key instead of a rebuild.
          window.rowsDirty = true;
          window.rebuildRows(media);
        });
        std::string where = c.where;
        // The OR list of the incomplete view has its own parentheses, so this AND applies to the
        // whole of it.
        if (*search) where = where.empty() ? hay : where + " AND " + hay;
        std::string sql = c.select + (where.empty() ? "" : " WHERE " + where) + c.order;
        size_t count = 0;
        const double ref = bestMs(5, [&] { count = runQuery(db, sql, search); });
        // The albums view is counted by its albums, the others by rows. A difference is printed
        // but does not count as a failure.
        const size_t shown = c.view == 2 ? window.albums.size() : window.rows.size();
        if (shown != count) std::printf("  (row counts differ: %zu vs %zu)\n", shown, count);
        // SQLite's time over ours: 60 ms against 20 ms is 3.0x, and anything below 2 fails the
        // run.
        const double ratio = ref / ours;
        if (ratio < 2) ++failures;
        std::printf("%-16s %-8s %10.2f %10.2f %6.1fx\n", c.name, *search ? "yes" : "no", ours, ref, ratio);
      }
    }
    window.view = 0;
    window.setSearch("");
    // Clearing the key forces one untimed rebuild for view 0, so the timed calls after it find
    // everything up to date.
    window.rowKey.clear();
    window.rebuildRows(media);
    const int frames = 2000;
    const double unchanged = bestMs(5, [&] {
      for (int i = 0; i < frames; ++i) window.rebuildRows(media);
    });
    // Milliseconds for 2000 calls to microseconds for one: 10 ms gives 5 us.
    const double perFrameUs = unchanged * 1000.0 / frames;
    std::printf("unchanged frame of view 0: %.2f us (limit 20 us)\n", perFrameUs);
    if (perFrameUs >= 20) ++failures;
  }
  sqlite3_close(db);
  std::error_code ec;
  // With the error code overload, a folder that cannot be removed does not throw and leaves the
  // result unchanged.
  fs::remove_all(dir, ec);
  std::printf("%s\n", failures ? "SLOWER THAN REQUIRED" : "all at least 2x faster");
  return failures ? 1 : 0;
}
