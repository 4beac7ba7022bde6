// The party library queries: folding against Python's Unicode data, word
// scores, search order and bonuses, the artist and album lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "RemoteTestUtil.h"
#include "remote/LibraryQuery.h"

using quor::LibraryTrack;
using quor::LibrarySnapshot;
using quor::SearchField;
using quor::foldForSearch;
using quor::test::runCapture;

namespace {

// Encodes one code point as UTF-8 by size class. For é, 0xE9, the second branch gives 0xC0 | 3 =
// C3 and 0x80 | 0x29 = A9. Nothing here rejects surrogates or values above 0x10FFFF, so callers
// must pass real characters, as both oracles below do.
std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Sets just the path and five tags. Album artist, genre, year and the cover flag keep their
// defaults, so a test that depends on one of them sets it on the track afterwards.
LibraryTrack track(const std::string& path, const std::string& title, const std::string& artist,
                   const std::string& album = "", int disc = 0, int number = 0) {
  LibraryTrack t;
  t.path = path;
  t.tags.title = title;
  t.tags.artist = artist;
  t.tags.album = album;
  t.tags.disc = disc;
  t.tags.track = number;
  return t;
}

// Keeps the order of the positions, so comparing the result with a list of titles checks the
// ranking as well as the hits. The positions must come from a query over this same list.
std::vector<std::string> titles(const LibrarySnapshot& list, const std::vector<size_t>& positions) {
  std::vector<std::string> out;
  for (size_t p : positions) out.push_back(list[p].displayTitle());
  return out;
}

// [SECTION] Folding

TEST(LibraryFold, LatinLettersMatchUnicodeDecompositionExceptWhereChosen) {
  // The oracle: canonical decomposition without the combining marks, lower case.
  const std::string oracle = runCapture(
      "/usr/bin/python3 -c \"import unicodedata as u\n"
      "for c in range(0xC0, 0x180):\n"
      "  d = ''.join(x for x in u.normalize('NFD', chr(c)) if not u.combining(x)).lower()\n"
      "  print(c, d if len(d) == 1 and d.isascii() else '-')\"");
  // Letters without a decomposition to an ASCII letter, as the program folds them.
  const std::map<uint32_t, std::pair<std::string, std::string>> chosen = {
      {0xC4, {"a", "ae"}}, {0xE4, {"a", "ae"}}, {0xD6, {"o", "oe"}}, {0xF6, {"o", "oe"}},
      {0xDC, {"u", "ue"}}, {0xFC, {"u", "ue"}}, {0xC6, {"ae", "ae"}}, {0xE6, {"ae", "ae"}},
      {0x152, {"oe", "oe"}}, {0x153, {"oe", "oe"}}, {0xDF, {"ss", "ss"}}, {0xD7, {"", ""}},
      {0xF7, {"", ""}},     {0xD0, {"d", "d"}},     {0xF0, {"d", "d"}},     {0xD8, {"o", "o"}},
      {0xF8, {"o", "o"}},   {0xDE, {"t", "t"}},     {0xFE, {"t", "t"}},     {0x110, {"d", "d"}},
      {0x111, {"d", "d"}},  {0x126, {"h", "h"}},    {0x127, {"h", "h"}},    {0x131, {"i", "i"}},
      {0x132, {"i", "i"}},  {0x133, {"i", "i"}},    {0x138, {"k", "k"}},    {0x13F, {"l", "l"}},
      {0x140, {"l", "l"}},  {0x141, {"l", "l"}},    {0x142, {"l", "l"}},    {0x149, {"n", "n"}},
      {0x14A, {"n", "n"}},  {0x14B, {"n", "n"}},    {0x166, {"t", "t"}},    {0x167, {"t", "t"}},
      {0x17F, {"s", "s"}},
  };
  // Each oracle line is a decimal code point and one token. The script prints '-' where it has no
  // single ASCII letter, so the second token is never missing and reading by whitespace stays in
  // step.
  std::istringstream lines(oracle);
  uint32_t cp;
  std::string expected;
  int seen = 0;
  while (lines >> cp >> expected) {
    ++seen;
    const std::string text = utf8(cp);
    const auto c = chosen.find(cp);
    // The first text of a pair is the plain fold, the second the fold with the flag set. For Ä
    // that is "a" and "ae". Only the umlaut entries have two different texts.
    if (c != chosen.end()) {
      EXPECT_EQ(foldForSearch(text, false), c->second.first) << std::hex << cp;
      EXPECT_EQ(foldForSearch(text, true), c->second.second) << std::hex << cp;
      // Where the oracle has an answer, the program differs only for umlauts.
      if (expected != "-" && cp != 0xC4 && cp != 0xE4 && cp != 0xD6 && cp != 0xF6 && cp != 0xDC && cp != 0xFC)
        ADD_FAILURE() << "chosen although decomposable: " << std::hex << cp;
      continue;
    }
    // Each code point of the range needs either an entry in the table above or an answer from the
    // oracle. A gap ends the test here instead of comparing against the '-' marker.
    ASSERT_NE(expected, "-") << "no rule for " << std::hex << cp;
    EXPECT_EQ(foldForSearch(text, false), expected) << std::hex << cp;
    EXPECT_EQ(foldForSearch(text, true), expected) << std::hex << cp;
  }
  // 0x180 - 0xC0 is 192 lines. Without this check a missing Python or a failing script would give
  // no lines, the loop would not run and the test would pass with nothing compared.
  EXPECT_EQ(seen, 0x180 - 0xC0);
}

TEST(LibraryFold, OtherScriptsLoseTheirCaseAsUnicodeFoldsIt) {
  // The oracle: Python's full case folding, composed, of every assigned
  // character in blocks of scripts with letter case (Latin beyond U+017F,
  // Greek, Cyrillic, Armenian, Georgian, Cherokee, Glagolitic, Coptic, full
  // width, Deseret, Adlam) and of the letter-like signs; a Greek letter then
  // without its marks (its decomposition's first letter, when the rest are
  // marks), and ё as е.
  const std::string oracle = runCapture(
      "/usr/bin/python3 -c \"import unicodedata as u\n"
      "def bare(x):\n"
      "  g = 0x370 <= ord(x) <= 0x3FF or 0x1F00 <= ord(x) <= 0x1FFF\n"
      "  d = u.normalize('NFD', x)\n"
      "  if g and 0x370 <= ord(d[0]) <= 0x3FF and all(u.combining(y) for y in d[1:]): return d[0]\n"
      "  return '\\u0435' if x == '\\u0451' else x\n"
      "for a, b in [(0x180, 0x24F), (0x370, 0x52F), (0x531, 0x58A), (0x10A0, 0x10FF), (0x13A0, 0x13FD),\n"
      "             (0x1C80, 0x1CBF), (0x1E00, 0x1FFF), (0x2100, 0x214F), (0x2C00, 0x2CFF), (0xA640, 0xA69F),\n"
      "             (0xAB70, 0xABBF), (0xFF21, 0xFF5A), (0x10400, 0x1044F), (0x1E900, 0x1E943)]:\n"
      "  for c in range(a, b + 1):\n"
      "    if u.category(chr(c)) in ('Cn', 'Zs'): continue\n"
      "    print(c, ' '.join(str(ord(bare(x))) for x in u.normalize('NFC', chr(c).casefold())))\"");
  std::istringstream lines(oracle);
  std::string line;
  int seen = 0, changed = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    uint32_t cp = 0, x = 0;
    // The first number is the character itself, the numbers after it are its folded form. There
    // can be several, since full case folding may turn one character into more than one.
    fields >> cp;
    std::string expected;
    bool latin = false;
    while (fields >> x) {
      expected += utf8(x);
      // One result below U+0180 is enough to mark the whole line, because the rules for that range
      // are the program's own and not the oracle's.
      latin = latin || x < 0x180;
    }
    ++seen;
    const std::string text = utf8(cp);
    // Adds 1 when the oracle changes the character. This has to come before the Latin replacement
    // below, which overwrites the oracle's answer with the program's.
    changed += expected != text;
    // What folds to Latin letters (the Kelvin sign, ẞ) folds as they do.
    if (latin) expected = foldForSearch(expected, false);
    EXPECT_EQ(foldForSearch(text, false), expected) << std::hex << cp;
    EXPECT_EQ(foldForSearch(text, true), expected) << std::hex << cp;
  }
  // Lower bounds instead of exact numbers, because the installed Python's Unicode data decides
  // which characters count as assigned. They still catch an oracle that printed little or nothing.
  EXPECT_GT(seen, 2000);
  EXPECT_GT(changed, 900);  // the capitals
}

TEST(LibraryFold, WholeTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"Guns N' Roses", "guns n roses"},
      {"Rock & Roll", "rock and roll"},
      {"&", "and"},
      {"  AC/DC -- Live!  ", "ac dc live"},
      {"Don\xe2\x80\x99t \xe2\x80\x98stop\xc2\xb4", "dont stop"},
      {"a\xe2\x80\x94" "b", "a b"},                      // a dash of U+2000..U+206F
      {"x\xc2\xa0y", "x y"},                             // no-break space
      {"\xe6\x97\xa5\xe6\x9c\xac Tokyo", "\xe6\x97\xa5\xe6\x9c\xac tokyo"},  // kept as bytes
      {"\xc4", "a"},                                     // a lone lead byte folds as its value
      {"\xc4" "bc", "abc"},
      {"\xe2\x82", "a"},                                 // cut off: the lead byte is a "â"
      {"\xc1\x81", "a"},                                 // an overlong A is an A
      {"\xc3\x84rger \xc3\x9f", "arger ss"},
      {"\xd0\x9a\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0", "\xd0\xba\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0"},  // Кукушка
      {"Ёлка", "елка"},
      {"ёлка Ещё", "елка еще"},
      {"Θάλασσα", "θαλασσα"},
      {"Θα\xcc\x81λα", "θαλα"},  // Θα + U+0301 λα: composed, then bare
      {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ", "νυχτα στην αθηνα"},
      {"Ϊ ΐ ϋ ΰ ώ ῥόδον ᾅδης", "ι ι υ υ ω ροδον αιδησ"},
      {"α\xcc\x88\xcc\x84 ό\xcc\xa3", "α ο"},  // marks without a composed letter go too
      {"й ї ǎ", "й ї ǎ"},                 // other letters keep their marks
      {"\xce\x84 \xcd\xba", "\xce\x84 \xcd\xba"},  // the Greek tonos and ypogegrammeni signs stay
      {"\xd4\xb1\xd6\x80\xd5\xa1\xd6\x80\xd5\xa1\xd5\xbf", "\xd5\xa1\xd6\x80\xd5\xa1\xd6\x80\xd5\xa1\xd5\xbf"},  // Արարատ
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},              // a Deseret capital
      {"Cafe\xcc\x81 Noir", "cafe noir"},                      // e + U+0301 is an é
      {"Tromso\xcc\x88 \xcd\x85", "tromso \xce\xb9"},          // o + U+0308 is an ö; U+0345 alone folds
      {"\xe1\xba\x9e \xe2\x84\xaa \xe2\x84\xab", "ss k a"},     // ẞ, the Kelvin sign, the Ångström sign
      {"\xed\xa0\x80 \xf7\xbf\xbf\xbf", "\xed\xa0\x80 \xf7\xbf\xbf\xbf"},  // no characters: their bytes
      {"'", ""},
      {"", ""},
  };
  // All whole-text cases run with the flag off, so an umlaut gives its bare vowel here. The lines
  // after this one cover the two-letter form.
  for (const auto& [in, out] : cases) EXPECT_EQ(foldForSearch(in, false), out) << in;
  EXPECT_EQ(foldForSearch("M\xc3\xbcller", true), "mueller");
  EXPECT_EQ(foldForSearch("\xc4", true), "ae");
  EXPECT_EQ(foldForSearch("Mu\xcc\x88ller", true), "mueller");  // the umlaut written with a mark
  // Two spaces in a row must not produce an empty word between them. An empty word scores 0, and a
  // word that scores 0 in each field rules a track out.
  EXPECT_EQ(quor::splitWords("a b  c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(quor::joinWords({"a", "b"}), "a b");
}

// [SECTION] Scoring

TEST(LibraryScore, WordPositionsAndForms) {
  // The expected scores are for a weight of 30. A word found as a word of its own gets all 30, one
  // found inside a longer word gets 15, and one found only across a separator, as acdc in AC/DC,
  // gets 10.
  struct Case {
    const char* field;
    const char* word;
    int score;
  };
  const Case cases[] = {
      {"Love Song", "love", 30}, {"Love Song", "song", 30}, {"Glove", "love", 15}, {"AC/DC", "acdc", 10},
      {"M\xc3\xbcller", "muller", 30}, {"M\xc3\xbcller", "mueller", 30}, {"Mueller", "mueller", 30},
      {"Mueller", "muller", 0}, {"Abc", "", 0}, {"", "a", 0}, {"xlove love", "love", 30},
      {"Schl\xc3\xbcssel", "ussel", 15}, {"Schl\xc3\xbcssel", "uessel", 15},
  };
  // The field is given raw and folds itself, while the word is passed in its folded form. The best
  // place counts: "xlove love" gives 30, although the first occurrence sits inside a word. A ü in
  // the field answers to both u and ue, but a written ue does not answer to u. An empty word or
  // field gives 0.
  for (const Case& c : cases) EXPECT_EQ(quor::scoreWord(SearchField(c.field), c.word, 30), c.score) << c.field;
}

// [SECTION] Queries

TEST(LibrarySearch, HitsNeedEveryWordAndBonusesOrderThem) {
  // The first four tracks put "love" inside a word, at the start of a title, as a whole title and
  // in the artist, one kind of match each.
  LibrarySnapshot list = {
      track("/1", "Glove", "Nobody"),         track("/2", "Love Song", "Nobody"),
      track("/3", "Love", "Nobody"),          track("/4", "Hate", "Love"),
      track("/5", "M\xc3\xbcller", "X"),      track("/6", "Mueller", "X"),
      track("/7", "AC/DC", "X"),              track("/8", "Salt and Pepper", "X"),
  };
  // With the weights and bonuses spelled out in plainSearch below, "Love" gets 30 + 60 = 90 for
  // the whole title, "Love Song" 30 + 25 = 55 for its beginning, "Hate" by Love 24 + 30 = 54 for
  // the whole artist, and "Glove" 15.
  EXPECT_EQ(titles(list, quor::searchLibrary(list, "love", {})),
            (std::vector<std::string>{"Love", "Love Song", "Hate", "Glove"}));
  EXPECT_EQ(titles(list, quor::searchLibrary(list, "muller", {})), (std::vector<std::string>{"M\xc3\xbcller"}));
  // The query's ü folds to u alone, so typing müller does not find the title written Mueller.
  // Typing mueller finds both, because the field with the ü also carries the ue form.
  EXPECT_EQ(titles(list, quor::searchLibrary(list, "m\xc3\xbcller", {})), (std::vector<std::string>{"M\xc3\xbcller"}));
  EXPECT_EQ(quor::searchLibrary(list, "mueller", {}).size(), 2u);
  EXPECT_EQ(titles(list, quor::searchLibrary(list, "acdc", {})), (std::vector<std::string>{"AC/DC"}));
  EXPECT_TRUE(quor::searchLibrary(list, "love nobody zebra", {}).empty());
  // The words may hit different fields: love is in the title and nobody in the artist of the first
  // three tracks. "Hate" has no nobody and drops out.
  EXPECT_EQ(quor::searchLibrary(list, "love nobody", {}).size(), 3u);
  // These queries fold to no words at all. They must find nothing, not the whole library.
  for (const char* q : {"", "   ", "'", "!?-", "\xe2\x80\x99"}) EXPECT_TRUE(quor::searchLibrary(list, q, {}).empty()) << q;
  EXPECT_EQ(titles(list, quor::searchLibrary(list, "&", {})), (std::vector<std::string>{"Salt and Pepper"}));
  // The filter hides tracks from every query.
  const quor::TrackFilter noLove = [](const LibraryTrack& t) { return t.tags.artist != "Love"; };
  // An empty filter, as passed above, lets all tracks through. Here the one track titled "Hate"
  // has the artist Love, so the filter leaves no hit.
  EXPECT_EQ(quor::searchLibrary(list, "hate", noLove).size(), 0u);
}

// Greek is typed without tonos and dialytika, Russian often with е for ё.
TEST(LibrarySearch, GreekAndCyrillicWithoutTheirMarks) {
  LibrarySnapshot list = {
      track("/1", "ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ", "Χάρις"), track("/2", "Ёлка", "Ещё раз"), track("/3", "Ночь", "Νίκος"),
  };
  const struct {
    const char* query;
    std::vector<std::string> titles;
  } cases[] = {
      {"νυχτα αθηνα", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}}, {"νύχτα", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}}, {"ΑΘΗΝΑ χαρις", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}},
      {"елка", {"Ёлка"}},   {"ёлка еще", {"Ёлка"}},   {"ЕЩЕ", {"Ёлка"}},
      {"νικος", {"Ночь"}},  {"ночь", {"Ночь"}},       {"νυχτα ночь", {}},
  };
  // The last case has its two words in different tracks. Both words are known to the library, yet
  // no single track has both, so the list is empty.
  for (const auto& c : cases) EXPECT_EQ(titles(list, quor::searchLibrary(list, c.query, {})), c.titles) << c.query;
}

// The search over the library's prepared fields finds what folding every
// field of every track for each query finds, in the same order: the plain
// search below, written with the field forms and the word score alone.
TEST(LibrarySearch, PreparedFieldsFindWhatFoldingEveryFieldFinds) {
  // The list holds the pairs that are easy to confuse, such as Müller and Mueller, and an empty
  // string, which leaves some fields of the made tracks empty.
  const char* words[] = {"Love",  "Müller", "AC/DC", "Rock & Roll", "Café",     "Ünter", "Straße", "Guns N' Roses",
                         "Кукушка", "Ёлка", "ΝΎΧΤΑ", "Θάλασσα",   "Արարատ", "",      "the",    "Mueller"};
  const size_t n = sizeof words / sizeof *words;
  std::vector<LibraryTrack> made;
  // There are 16 words, and the odd steps 3, 5 and 7 each run through all of them. For i = 5 the
  // path is /m/5/Mueller5.mp3, the title "Ünter Müller", the artist "Ёлка 1" and the album "Rock &
  // Roll". When i is a multiple of 11 the title is empty and displayTitle() supplies the text to
  // search.
  for (size_t i = 0; i < 400; ++i) {
    LibraryTrack t = track("/m/" + std::to_string(i % 7) + "/" + words[(i * 3) % n] + std::to_string(i) + ".mp3",
                           i % 11 ? std::string(words[i % n]) + " " + words[(i / 3) % n] : "",
                           std::string(words[(i * 5) % n]) + " " + std::to_string(i % 4),
                           words[(i * 7) % n], int(i % 2), int(i % 9));
    if (i % 3 == 0) t.tags.albumArtist = words[(i / 5) % n];
    t.tags.genre = i % 2 ? "Rock" : "Pop";
    made.push_back(std::move(t));
  }
  // The tracks go in through replaceTracks(), and both searches then read the one snapshot taken
  // after it. That keeps their positions comparable.
  quor::Library library("/nonexistent");
  library.replaceTracks(made);
  const auto snap = library.snapshot();
  const auto plainSearch = [&](const std::string& query) {
    const auto qwords = quor::splitWords(foldForSearch(query, false));
    const std::string joined = quor::joinWords(qwords);
    // The members stand in sorting order. The score is stored negated, so one ascending comparison
    // puts the highest score first and the texts in alphabetical order.
    struct Hit {
      int score;
      std::string artist, album;
      int disc, number;
      std::string title;
      size_t pos;
    };
    std::vector<Hit> hits;
    // The test for an empty query belongs in the condition: with no words the inner loop would
    // never clear hit, and each track would count as found.
    for (size_t pos = 0; pos < snap->size() && !qwords.empty(); ++pos) {
      const LibraryTrack& t = (*snap)[pos];
      const SearchField title(t.displayTitle()), artist(t.tags.artist), album(t.tags.album),
          albumArtist(t.tags.albumArtist), genre(t.tags.genre);
      int score = 0;
      bool hit = true;
      for (const std::string& w : qwords) {
        // Only the best field counts for a word. A word that fills both title and artist adds 30,
        // not 30 + 24, while scores of different words add up.
        const int best = std::max({quor::scoreWord(title, w, 30), quor::scoreWord(artist, w, 24),
                                   quor::scoreWord(albumArtist, w, 20), quor::scoreWord(album, w, 12),
                                   quor::scoreWord(genre, w, 6)});
        if (best == 0) hit = false;
        score += best;
      }
      if (!hit) continue;
      // The whole title earns 60 and its mere beginning 25, never both. The query is compared as
      // rejoined words, so extra spaces or punctuation in it do not cost the bonus.
      if (joined == title.plain) score += 60;
      else if (title.plain.rfind(joined, 0) == 0) score += 25;
      // One bonus of 30, even when artist and album artist both equal the query.
      if (joined == artist.plain || joined == albumArtist.plain) score += 30;
      hits.push_back({-score, foldForSearch(t.tags.albumArtist.empty() ? t.tags.artist : t.tags.albumArtist, false),
                      album.plain, t.tags.disc, t.tags.track, title.plain, pos});
    }
    // The position comes last in the comparison, so two hits never tie and the expected order is
    // fully determined.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
      return std::tie(a.score, a.artist, a.album, a.disc, a.number, a.title, a.pos) <
             std::tie(b.score, b.artist, b.album, b.disc, b.number, b.title, b.pos);
    });
    std::vector<std::string> out;
    // The cut comes after sorting, so the 60 best remain. It must match the limit in
    // searchLibrary(), or common queries would differ in length.
    for (size_t i = 0; i < hits.size() && i < 60; ++i) out.push_back((*snap)[hits[i].pos].path.string());
    return out;
  };
  // Each path contains the track's number, so equal path lists mean the same tracks in the same
  // order.
  const auto paths = [&](const std::vector<size_t>& positions) {
    std::vector<std::string> out;
    for (size_t p : positions) out.push_back((*snap)[p].path.string());
    return out;
  };
  size_t found = 0;
  for (const char* q : {"love", "muller", "mueller", "acdc", "ac dc", "rock and roll", "cafe", "unter", "strasse",
                        "guns n roses", "gunsn", "кукушка", "елка", "νυχτα", "θαλασσα 1", "արարատ", "the 3", "pop",
                        "zz", "ä", "mp3", "1", "love кукушка"}) {
    const auto ours = paths(quor::searchLibrary(*snap, q, {}));
    EXPECT_EQ(ours, plainSearch(q)) << q;
    found += ours.size();
  }
  // Guards against both searches agreeing on nothing. With at most 60 hits a query, more than 400
  // needs at least seven queries that find something.
  EXPECT_GT(found, 400u);
}

TEST(LibrarySearch, EqualScoresGoByAlbumArtistAlbumDiscTrack) {
  LibrarySnapshot list = {
      track("/a", "Song", "B", "Z", 1, 2), track("/b", "Song", "B", "Z", 1, 1), track("/c", "Song", "B", "A", 2, 1),
      track("/d", "Song", "A", "Z", 1, 1), track("/e", "Song", "C", "A", 1, 1),
  };
  list[4].tags.albumArtist = "A";  // the album artist counts before the artist
  const auto hits = quor::searchLibrary(list, "song", {});
  std::vector<std::string> paths;
  for (size_t p : hits) paths.push_back(list[p].path.string());
  // All five titles equal the query and score alike. Album artist A puts /e and /d first, with
  // album A before Z. Then come the B tracks: /c on album A, then /b and /a by track number.
  EXPECT_EQ(paths, (std::vector<std::string>{"/e", "/d", "/c", "/b", "/a"}));

  LibrarySnapshot many;
  for (int i = 0; i < 100; ++i) many.push_back(track("/t" + std::to_string(i), "Song " + std::to_string(i), "X"));
  EXPECT_EQ(quor::searchLibrary(many, "song", {}).size(), 60u);
}

TEST(LibraryLists, ArtistsAlbumsAndTheirTracks) {
  LibrarySnapshot list = {
      track("/1", "One", "Zuzadov", "First", 1, 2), track("/2", "Two", "zuzad\xc3\xb6v", "First", 1, 1),
      track("/3", "Three", "BEYONCE", "Solo"),      track("/4", "Four", "Beyonc\xc3\xa9", "Solo"),
      track("/5", "Five", "Guest", "Collab"),
  };
  list[4].tags.albumArtist = "Zuzadov";
  list[1].tags.hasCover = true;
  // The first track of the album has no year, so the 2001 expected below has to come from the
  // second.
  list[0].tags.year = "";
  list[1].tags.year = "2001";

  // Names are compared folded, so zuzadöv counts as Zuzadov. "Five" belongs here through its album
  // artist, although its artist is Guest.
  EXPECT_EQ(titles(list, quor::tracksOfArtist(list, "ZUZADOV", {})),
            (std::vector<std::string>{"Five", "Two", "One"}));  // by album, disc, track
  // An empty artist means any artist, whereas an empty album name, two lines down, matches
  // nothing.
  EXPECT_EQ(titles(list, quor::tracksOfAlbum(list, "first", "", {})), (std::vector<std::string>{"Two", "One"}));
  EXPECT_TRUE(quor::tracksOfAlbum(list, "first", "beyonce", {}).empty());
  EXPECT_TRUE(quor::tracksOfAlbum(list, "", "zuzadov", {}).empty());
  EXPECT_TRUE(quor::tracksOfArtist(list, "!!", {}).empty());

  const auto artists = quor::listArtists(list, {});
  ASSERT_EQ(artists.size(), 3u);  // the album artist alone makes no entry
  // Both spellings fold to one key, and the entry shows the one met first in the list.
  EXPECT_EQ(artists[0].name, "BEYONCE");
  EXPECT_EQ(artists[0].count, 2);
  EXPECT_EQ(artists[0].coverTrack, quor::kNoCoverTrack);
  EXPECT_EQ(artists[1].name, "Guest");
  EXPECT_EQ(artists[2].name, "Zuzadov");
  // The position in the list of the track with the cover, here the second, not the artist's first
  // track.
  EXPECT_EQ(artists[2].coverTrack, 1u);

  const auto albums = quor::listAlbums(list, 40, {}, "");
  ASSERT_EQ(albums.size(), 3u);
  EXPECT_EQ(albums[0].name, "First");
  EXPECT_EQ(albums[0].year, "2001");
  EXPECT_EQ(albums[0].count, 2);
  EXPECT_EQ(albums[1].name, "Solo");  // equal counts keep the key order
  EXPECT_EQ(albums[2].name, "Collab");
  // The album is shown under its album artist, not under Guest, the artist of its only track.
  EXPECT_EQ(albums[2].artist, "Zuzadov");
}

TEST(LibraryLists, LimitsKeepTheRightEntries) {
  LibrarySnapshot list;
  for (int a = 0; a < 120; ++a) {
    LibraryTrack t = track("/x/" + std::to_string(1000 + a), "T", "Prolific", "Album " + std::to_string(a));
    t.tags.year = std::to_string(2100 - a);
    list.push_back(t);
  }
  // The years run from 2100 down to 1981. For one artist the albums are sorted by rising year and
  // cut to 100, so 1981 to 2080 stay and the twenty newest go.
  const auto byYear = quor::listAlbums(list, 100, {}, "prolific");
  ASSERT_EQ(byYear.size(), 100u);
  EXPECT_EQ(byYear.front().year, "1981");
  EXPECT_EQ(byYear.back().year, "2080");

  LibrarySnapshot counted;
  // Album a gets a + 1 tracks, so the counts are 1 to 50 without ties. The 40 largest are 50 down
  // to 11.
  for (int a = 0; a < 50; ++a) {
    for (int n = 0; n <= a; ++n)
      counted.push_back(track("/y/" + std::to_string(a) + "/" + std::to_string(n), "T", "A", "Al" + std::to_string(a)));
  }
  const auto top = quor::listAlbums(counted, 40, {}, "");
  ASSERT_EQ(top.size(), 40u);
  EXPECT_EQ(top.front().count, 50);
  EXPECT_EQ(top.back().count, 11);

  LibrarySnapshot artists;
  for (int a = 0; a < 70; ++a) {
    for (int n = 0; n <= a; ++n)
      artists.push_back(track("/z/" + std::to_string(a) + "/" + std::to_string(n), "T", "Artist " + std::to_string(a)));
  }
  // Counts run from 1 to 70, so the cut at 60 drops Artist 0 to Artist 9. Sorting by name before
  // the cut would have kept some of those.
  const auto sixty = quor::listArtists(artists, {});
  ASSERT_EQ(sixty.size(), 60u);
  for (const auto& e : sixty) EXPECT_GE(e.count, 11) << e.name;
  EXPECT_EQ(sixty.front().name, "Artist 10");  // alphabetical after the cut
}

}  // namespace
