// The radio views' decisions (filter options, filter, order, drag rule,
// search form) and the station editor's checks, without drawing.
#include "radio/views/RadioViewModel.h"

#include "app/base/Translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor {
namespace {

// Takes the text fields in the order name, address, group, tags, country code. Other fields keep
// the defaults of Station, so tests that need a bitrate, a play count or a last-played time set
// them afterwards.
Station station(std::string name, std::string url, std::string group = "", std::string tags = "",
                std::string country = "") {
  Station s;
  s.name = std::move(name);
  s.url = std::move(url);
  s.group = std::move(group);
  s.tags = std::move(tags);
  s.countrycode = std::move(country);
  return s;
}

// Keeps the order of the list, so one comparison of the result checks both which stations were
// chosen and how they were sorted.
std::vector<std::string> names(const std::vector<Station>& list) {
  std::vector<std::string> out;
  for (const Station& s : list) out.push_back(s.name);
  return out;
}

TEST(RadioViewModel, RowTexts) {
  struct Case {
    std::string country;
    int bitrate;
    std::string expected;
  };
  // The separator appears only when both parts are there. A bitrate of 0 or below counts as
  // unknown and is left out, so "FR" with -5 gives just "FR".
  const Case cases[] = {{"DE", 128, "DE · 128 kbit/s"}, {"", 128, "128 kbit/s"}, {"DE", 0, "DE"}, {"", 0, ""},
                        {"FR", -5, "FR"}};
  for (const Case& c : cases) {
    Station s;
    s.countrycode = c.country;
    s.bitrate = c.bitrate;
    EXPECT_EQ(stationRowDetail(s, false), c.expected) << c.country << " " << c.bitrate;
  }
}

TEST(RadioViewModel, GroupsAndCountryOptions) {
  const std::vector<Station> favorites = {
      station("a", "http://a", "Rock", "", "DE"), station("b", "http://b", "", "", "de"),
      station("c", "http://c", "Jazz", "", "DE"), station("d", "http://d", "Rock", "", ""),
      station("e", "http://e", "rock", "", "AT")};
  // Five stations give three groups: the empty group of "b" is dropped, the two "Rock" merge, and
  // "rock" stays apart because case counts. Capitals sort before small letters, hence "Rock"
  // before "rock".
  EXPECT_EQ(distinctGroups(favorites), (std::vector<std::string>{"Jazz", "Rock", "rock"}));

  // Before the directory's lists are loaded the labels are bare codes.
  std::vector<FilterOption> bare = favoriteCountryOptions(favorites, {});
  // "d" has no country and yields no option. "DE" is counted for "a" and "c", while the small "de"
  // of "b" remains an option of its own.
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[0].key, "AT");
  EXPECT_EQ(bare[1].key, "DE");
  EXPECT_EQ(bare[1].stationCount, 2);
  EXPECT_EQ(bare[2].key, "de");
  EXPECT_EQ(bare[2].stationCount, 1);

  // Loaded: names, sorted by label in byte order.
  const std::vector<FilterOption> directory = {{"DE", "Deutschland", 100}, {"AT", "Österreich", 20}};
  std::vector<FilterOption> named = favoriteCountryOptions(favorites, directory);
  ASSERT_EQ(named.size(), 3u);
  // The count of 2 comes from the favourites, not from the directory's 100. The directory has no
  // entry spelled "de", so that option keeps its code as label. In UTF-8 the "Ö" starts with a
  // byte above every ASCII letter, which puts "Österreich" after "de".
  EXPECT_EQ(named[0].label, "Deutschland");
  EXPECT_EQ(named[0].stationCount, 2);
  EXPECT_EQ(named[1].label, "de");
  EXPECT_EQ(named[2].label, "Österreich");
  // The check respects case: "de" is among the options, but "De" equals neither "DE" nor "de" and
  // so counts as missing.
  EXPECT_TRUE(countryMissing(named, station("x", "u", "", "", "FR")));
  EXPECT_FALSE(countryMissing(named, station("x", "u", "", "", "de")));
  EXPECT_TRUE(countryMissing(named, station("x", "u", "", "", "De")));

  // Each option matches exactly its code.
  FavoriteFilter filter;
  filter.country = "de";
  EXPECT_EQ(names(shownFavorites(favorites, filter)), (std::vector<std::string>{"b"}));
  filter.country = "DE";
  EXPECT_EQ(names(shownFavorites(favorites, filter)), (std::vector<std::string>{"a", "c"}));
}

TEST(RadioViewModel, GenreOptionsCountEachFavouriteOnce) {
  // Tags are split at commas, trimmed and lower-cased before counting. "a" therefore carries
  // "jazz" twice but adds 1, and "b" adds the other 1 through "JAZZ". "Smooth Jazz" is a separate
  // tag and does not add to "jazz".
  const std::vector<Station> favorites = {station("a", "http://a", "", "Jazz, Smooth Jazz,jazz"),
                                          station("b", "http://b", "", "news,JAZZ"), station("c", "http://c")};
  const std::vector<FilterOption> genres = favoriteGenreOptions(favorites);
  ASSERT_EQ(genres.size(), 3u);
  EXPECT_EQ(genres[0].key, "jazz");
  EXPECT_EQ(genres[0].label, "jazz");
  EXPECT_EQ(genres[0].stationCount, 2);
  EXPECT_EQ(genres[1].key, "news");
  EXPECT_EQ(genres[2].key, "smooth jazz");
  EXPECT_EQ(genres[2].stationCount, 1);
  EXPECT_TRUE(favoriteCountryOptions(favorites, {}).empty());
  EXPECT_TRUE(favoriteGenreOptions({}).empty());
}

TEST(RadioViewModel, FilterSortAndDragRule) {
  std::vector<Station> favorites = {station("beta", "http://1", "Pop", "rock"),
                                    station("Alpha", "http://2", "Talk", "news, talk"),
                                    station("alpha", "http://3", "Pop", "rock,pop"),
                                    station("Gamma", "http://4", "", "Jazz")};
  // The equal values are deliberate ties: 300 for "beta" and "alpha", 7 for "Alpha" and "Gamma". A
  // stable sort must leave each pair in list order, so changing these numbers can take the
  // stability check away from the cases below.
  favorites[0].lastPlayed = 300;
  favorites[1].lastPlayed = 100;
  favorites[2].lastPlayed = 300;
  favorites[0].playCount = 2;
  favorites[1].playCount = 7;
  favorites[3].playCount = 7;

  struct Case {
    const char* what;
    FavoriteFilter filter;
    std::vector<std::string> shown;
    bool reorderable;
  };
  // The search text is matched as one piece, not word by word. "rock pop" finds "beta" because its
  // tag "rock" is followed by its group "Pop" in the joined, case-folded text. "alpha" has both
  // words too, but its tags read "rock,pop" with a comma, so the phrase never occurs there.
  const Case cases[] = {
      {"own order", {}, {"beta", "Alpha", "alpha", "Gamma"}, true},
      {"name, case folded, stable", {.sort = kFavSortName}, {"Alpha", "alpha", "beta", "Gamma"}, false},
      {"newest first, stable", {.sort = kFavSortLastPlayed}, {"beta", "alpha", "Alpha", "Gamma"}, false},
      {"most played, stable", {.sort = kFavSortPlayCount}, {"Alpha", "Gamma", "beta", "alpha"}, false},
      {"group", {.group = "Pop"}, {"beta", "alpha"}, false},
      {"group is exact", {.group = "pop"}, {}, false},
      {"genre by tag", {.genre = "rock"}, {"beta", "alpha"}, false},
      {"genre lower-cased tags", {.genre = "jazz"}, {"Gamma"}, false},
      {"genre whole tag only", {.genre = "roc"}, {}, false},
      {"search name", {.search = "alpha"}, {"Alpha", "alpha"}, false},
      {"search tags and group", {.search = "talk"}, {"Alpha"}, false},
      {"search across fields", {.search = "rock pop"}, {"beta"}, false},
      {"country", {.country = "DE"}, {}, false},
      {"group and sort", {.group = "Pop", .sort = kFavSortName}, {"alpha", "beta"}, false},
  };
  // Dragging is allowed for the default filter alone; a single group, genre, search, country or
  // sort choice is enough to switch it off, even when the result is empty.
  for (const Case& c : cases) {
    EXPECT_EQ(names(shownFavorites(favorites, c.filter)), c.shown) << c.what;
    EXPECT_EQ(favoritesReorderable(c.filter), c.reorderable) << c.what;
  }
}

TEST(RadioViewModel, SearchForm) {
  // The language is shared state that outlives the call, so the test sets it before comparing
  // texts and puts it back to 1 when done.
  applyUiLanguage(1);
  EXPECT_EQ(bitrateChoiceLabel(0), "Jede Bitrate");
  EXPECT_EQ(bitrateChoiceLabel(2), "≥ 128 kbit/s");
  EXPECT_EQ(bitrateChoiceLabel(5), "≥ 320 kbit/s");
  applyUiLanguage(2);
  EXPECT_EQ(bitrateChoiceLabel(0), "Any bitrate") << "translated";
  EXPECT_EQ(bitrateChoiceLabel(1), "≥ 64 kbit/s") << "the format stays";
  applyUiLanguage(1);

  // The name goes into the query untrimmed. The fourth argument is an index into the bitrate
  // choices, not a bitrate: 2 becomes 128, and the out-of-range 9 below falls back to 0, which
  // means no minimum.
  const StationSearchQuery q = makeStationSearchQuery("  Jazz FM ", "DE", "smooth jazz", 2, 1);
  EXPECT_EQ(q.name, "  Jazz FM ");
  EXPECT_EQ(q.countrycode, "DE");
  EXPECT_EQ(q.tag, "smooth jazz");
  EXPECT_EQ(q.minBitrate, 128);
  EXPECT_EQ(q.order, 1);
  EXPECT_EQ(makeStationSearchQuery("", "", "", 9, 0).minBitrate, 0);

  // Results are copied once per change of state, and only for an ended search.
  int last = -1;
  struct Step {
    StationSearchState state;
    bool copy;
  };
  // The steps depend on each other through last, so their order matters. States 2 and 3 are the
  // ended ones: the first 2 copies, its repeat does not, 3 copies after the new search, and the
  // final 2 copies because it differs from the 3 before it.
  const Step steps[] = {{0, false}, {1, false}, {1, false}, {2, true}, {2, false}, {1, false}, {3, true}, {3, false},
                        {2, true}};
  for (const Step& step : steps) EXPECT_EQ(takeSearchState(step.state, last), step.copy) << step.state;
  EXPECT_EQ(last, 2);
}

TEST(StationEditorModel, AddressChecks) {
  const std::vector<Station> favorites = {station("Eins", "http://one.example/live"),
                                          station("Zwei", "https://two.example/a")};
  struct Case {
    const char* typed;
    bool isNew;
    const char* original;
    const char* url;
    bool valid;
    bool duplicate;
  };
  // Validity and duplication are separate answers: a known address is valid and a duplicate at
  // once. The scheme must be in small letters, and the text is trimmed but otherwise returned as
  // typed, even when invalid. Duplicates are compared exactly, so "/LIVE" differs from "/live".
  // While editing, the station's own original address is no duplicate, but another favourite's
  // address is.
  const Case cases[] = {
      {"", true, "", "", false, false},
      {" \t\r\nhttp://new.example/x \n", true, "", "http://new.example/x", true, false},
      {"HTTP://new.example/x", true, "", "HTTP://new.example/x", false, false},
      {"Https://new.example/x", true, "", "Https://new.example/x", false, false},
      {"ftp://new.example/x", true, "", "ftp://new.example/x", false, false},
      {"http:/", true, "", "http:/", false, false},
      {"http://one.example/live", true, "", "http://one.example/live", true, true},
      {" http://one.example/live ", true, "", "http://one.example/live", true, true},
      {"http://one.example/LIVE", true, "", "http://one.example/LIVE", true, false},
      {"http://one.example/live", false, "http://one.example/live", "http://one.example/live", true, false},
      {"https://two.example/a", false, "http://one.example/live", "https://two.example/a", true, true},
  };
  for (const Case& c : cases) {
    const StationUrlCheck check = checkStationUrl(c.typed, favorites, c.isNew, c.original);
    EXPECT_EQ(check.url, c.url) << c.typed;
    EXPECT_EQ(check.valid, c.valid) << c.typed;
    EXPECT_EQ(check.duplicate, c.duplicate) << c.typed;
  }
}

TEST(StationEditorModel, BuiltStation) {
  Station kept = station("Alt", "http://one.example/live", "Rock", "rock", "DE");
  kept.bitrate = 192;
  kept.stationuuid = "uuid-1";
  kept.favicon = "https://one.example/icon.png";
  kept.homepage = "https://one.example";
  kept.playCount = 12;
  kept.lastPlayed = 1700000000;
  // The twin shares the address and differs in name and bitrate. As the edit replaces the name,
  // the bitrate is what reveals which entry was used: 64 for the twin, 192 for the first match.
  Station twin = kept;
  twin.name = "Zwilling";
  twin.bitrate = 64;
  const std::vector<Station> favorites = {kept, station("Zwei", "https://two.example/a"), twin};

  // Editing keeps what the editor does not show, from the last favourite
  // with the address.
  const Station edited =
      buildEditedStation(favorites, false, kept.url, {" Neu ", " https://new.example/s ", " Jazz ", " jazz, news "});
  // All four typed fields lose their outer blanks, while the space inside "jazz, news" stays.
  EXPECT_EQ(edited.name, "Neu");
  EXPECT_EQ(edited.url, "https://new.example/s");
  EXPECT_EQ(edited.group, "Jazz");
  EXPECT_EQ(edited.tags, "jazz, news");
  EXPECT_EQ(edited.countrycode, "DE");
  EXPECT_EQ(edited.bitrate, 64);
  // The station is looked up by its original address, so the identifier and play data survive
  // although the address itself was changed.
  EXPECT_EQ(edited.stationuuid, "uuid-1");
  EXPECT_EQ(edited.favicon, kept.favicon);
  EXPECT_EQ(edited.homepage, kept.homepage);
  EXPECT_EQ(edited.playCount, 12);
  EXPECT_EQ(edited.lastPlayed, 1700000000);

  // A new station starts empty; an empty name becomes the address.
  const Station added = buildEditedStation(favorites, true, "", {"  ", " http://new.example/x ", "", ""});
  // The blanks-only name is trimmed first and then found empty, and the address that replaces it
  // is the trimmed one.
  EXPECT_EQ(added.name, "http://new.example/x");
  EXPECT_EQ(added.url, "http://new.example/x");
  EXPECT_TRUE(added.countrycode.empty());
  EXPECT_EQ(added.playCount, 0);
  EXPECT_TRUE(added.stationuuid.empty());

  // Listening in takes the name as typed, the address trimmed, nothing else.
  const Station trial = auditionStation({" Probe ", " http://new.example/x\t", "Gruppe", "tag"});
  // Unlike the saved station, the trial keeps the blanks around its name. An empty name still
  // falls back to the trimmed address, as the last check shows.
  EXPECT_EQ(trial.name, " Probe ");
  EXPECT_EQ(trial.url, "http://new.example/x");
  EXPECT_TRUE(trial.group.empty());
  EXPECT_TRUE(trial.tags.empty());
  EXPECT_EQ(auditionStation({"", " http://new.example/x", "", ""}).name, "http://new.example/x");
}

}  // namespace
}  // namespace quor
