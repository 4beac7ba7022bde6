// Pairing keys: 16 characters of the 31-character alphabet, every character
// drawn about equally often.
#include "remote/RemoteControl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace quor {
namespace {

TEST(PairingKey, SixteenCharactersSpreadOverTheWholeAlphabet) {
  const std::string alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  std::map<char, int> counts;
  std::set<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = makePairingKey();
    ASSERT_EQ(key.size(), 16u);
    ASSERT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    keys.insert(key);
    for (char c : key) ++counts[c];
  }
  EXPECT_EQ(keys.size(), 2000u);
  // 32,000 draws: about 1,032 each; the bounds lie more than seven standard
  // deviations out, so only a skewed or stuck source misses them.
  ASSERT_EQ(counts.size(), alphabet.size());
  for (const auto& [c, n] : counts) {
    EXPECT_GT(n, 800) << c;
    EXPECT_LT(n, 1270) << c;
  }
}

}  // namespace
}  // namespace quor
