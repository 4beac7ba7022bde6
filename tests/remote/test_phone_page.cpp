// The phone page as the program serves it: the embedded file itself, and the
// rules that keep data texts from ever becoming markup or code.
#include "remote/PhonePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace quor {
namespace {

TEST(PhonePage, ServesTheAssetAndSetsDataOnlyAsText) {
  std::ifstream in(std::string(QUOR_SOURCE_DIR) + "/assets/phone/index.html", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty());
  const std::string page(phonePage());
  EXPECT_EQ(page, file);
  // Nothing parses text as markup, and no element carries a handler attribute.
  for (const char* banned : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "new Function",
                             "localStorage.setItem('qv-k", "http://", "https://"}) {
    EXPECT_EQ(page.find(banned), std::string::npos) << banned;
  }
  EXPECT_FALSE(std::regex_search(page, std::regex(R"(<[a-zA-Z][^>]*\son[a-z]+\s*=)"))) << "handler attribute";
  // The storage keys and the random source of the guest id.
  for (const char* needed : {"'qv-guest'", "'qv-name'", "'qv-asked'", "crypto.getRandomValues", "__qvRelay"}) {
    EXPECT_NE(page.find(needed), std::string::npos) << needed;
  }
}

}  // namespace
}  // namespace quor
