// The radio cover search: artist matching, the artwork address, and the
// search against the cover service stand-in on 127.0.0.1.
#include "nowplaying/CoverArt.h"

#include "AudioFixtures.h"
#include "ServiceStubs.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Takes the online cover search apart before running it whole: names are reduced to comparison
// keys, an address is chosen from a JSON answer, and then a full search runs over HTTP. The first
// two tests work on strings alone. The other two start an ItunesStub with a small JSON database,
// and one of them counts the requests it recorded to show when the search stopped early. An empty
// result stands for no cover throughout, whatever the cause.
TEST(CoverSearch, MatchKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"AB/CD", "abcd"},
      {"Caf\xc3\xa9 Noir", "caf\xc3\xa9noir"},
      {"The Band & Friends", "thebandfriends"},
      {"!!! ...", ""},
      {"\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\x89"},  // letters outside ASCII keep their case
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(matchKey(in), out) << in;
}

// A match is containment of one key in the other, in either direction: "theband" lies within
// "thebandfriends", and "band" lies within "theband". "Band, The" becomes "bandthe", which neither
// holds "theband" nor lies in it.
TEST(CoverSearch, PicksTheFirstMatchingArtist) {
  // Builds a service answer by plain joining without JSON escaping, so names and addresses given
  // here must hold no quotes or backslashes.
  auto answer = [](std::initializer_list<std::pair<const char*, const char*>> results) {
    std::string s = "{\"resultCount\":" + std::to_string(results.size()) + ",\"results\":[";
    bool first = true;
    for (const auto& [artist, url] : results) {
      s += std::string(first ? "" : ",") + "{\"artistName\":\"" + artist + "\"";
      // A null address leaves the whole field out, which is how the table makes a matching artist
      // that has no artwork.
      if (url) s += std::string(",\"artworkUrl100\":\"") + url + "\"";
      s += "}";
      first = false;
    }
    return s + "]}";
  };
  struct Case {
    const char* name;
    std::string answer;
    const char* artist;
    std::string url;
  };
  const Case cases[] = {
      {"swapped words do not match", answer({{"Band, The", "https://a/100x100bb.jpg"}}), "The Band", ""},
      {"a longer name containing ours", answer({{"The Band & Friends", "https://a/100x100bb.jpg"}}), "The Band",
       "https://a/600x600bb.jpg"},
      {"ours containing theirs", answer({{"Band", "https://b/x.png"}}), "The Band!", "https://b/x.png"},
      {"first match without a url is skipped",
       answer({{"Other", "https://o/100x100bb.jpg"}, {"The Band", nullptr}, {"the band", "https://c/100x100bb.jpg"}}),
       "The Band", "https://c/600x600bb.jpg"},
      {"only the first 100x100 changes", answer({{"X", "https://d/100x100/100x100bb.jpg"}}), "x",
       "https://d/600x600/100x100bb.jpg"},
      {"punctuation artist never matches", answer({{"...", "https://e/100x100bb.jpg"}}), "...", ""},
      {"not an object", "[1,2]", "x", ""},
      {"results not an array", "{\"results\":{}}", "x", ""},
      {"non-objects skipped", "{\"results\":[3,\"x\",{\"artistName\":\"X\",\"artworkUrl100\":\"https://f\"}]}", "x",
       "https://f"},
      {"not json", "<html>", "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pickArtworkUrl(c.answer, c.artist), c.url) << c.name;
}

TEST(CoverSearch, FetchesTheArtworkOfAMatchingResult) {
  const fs::path dir = test::makeScratchDir("itunes");
  ASSERT_FALSE(dir.empty());
  const fs::path image = dir / "cover.jpg";
  ASSERT_TRUE(test::runTool({"convert", "rose:", image.string()}));
  // The wanted artist stands second, so the search has to pass over a record; the 1 in the image
  // path below is its index counted from zero.
  const std::string db = "[{\"artistName\":\"Other Act\",\"trackName\":\"Song\",\"image\":\"" + image.string() +
                         "\"},{\"artistName\":\"Some Band\",\"trackName\":\"Some Song\",\"image\":\"" +
                         image.string() + "\"}]";
  test::ItunesStub stub(db);
  ASSERT_TRUE(stub.ok());
  const std::atomic<bool> go{false};
  EXPECT_EQ(findOnlineCover("Some Band", "Some Song", go), test::readFileBytes(image));
  std::vector<test::StubRequest> seen = stub.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/search");
  // Artist and title are joined by one space, and spaces are sent as %20, not as a plus sign.
  EXPECT_EQ(seen[0].query, "media=music&entity=song&limit=8&term=Some%20Band%20Some%20Song");
  EXPECT_EQ(seen[1].path, "/art/1/600x600bb.jpg");

  EXPECT_TRUE(findOnlineCover("Nobody", "Nothing", go).empty());  // no result: no image request
  // Two requests from the first search plus one lookup without a result make three.
  EXPECT_EQ(stub.requests().size(), 3u);
  EXPECT_TRUE(findOnlineCover("", "Some Song", go).empty());      // asks nobody
  EXPECT_EQ(stub.requests().size(), 3u);
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(findOnlineCover("Some Band", "Some Song", cancelled).empty());
  fs::remove_all(dir);
}

TEST(CoverSearch, ServiceErrorsGiveNothing) {
  test::ItunesStub stub("[]", {"--status", "503"});
  ASSERT_TRUE(stub.ok());
  const std::atomic<bool> go{false};
  EXPECT_TRUE(findOnlineCover("Some Band", "Some Song", go).empty());
  test::ScopedEnv none("QUORVANT_ITUNES_API", "http://127.0.0.1:1");
  EXPECT_TRUE(findOnlineCover("Some Band", "Some Song", go).empty());
  test::ScopedEnv empty("QUORVANT_ITUNES_API", "");
  // Only the base address is read here and no search follows, so the public service is not
  // contacted.
  EXPECT_EQ(itunesServiceBase(), "https://itunes.apple.com");
}

}  // namespace
}  // namespace quor
