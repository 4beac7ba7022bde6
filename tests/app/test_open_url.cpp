#include "platform/open_url.h"

#include <gtest/gtest.h>

using namespace quor;

TEST(OpenUrl, OnlyHttpsAddressesAreHandedOn) {
  for (const char* ok : {"https://example.org/", "https://x"}) EXPECT_TRUE(isOpenableUrl(ok)) << ok;
  for (const char* bad : {"", "https:/", "https:/x.org", "http://example.org/", "HTTPS://example.org/",
                          "file:///etc/passwd", "javascript:alert(1)", " https://example.org/", "-https://x.org"})
    EXPECT_FALSE(isOpenableUrl(bad)) << bad;
  // Refused before anything is started.
  EXPECT_FALSE(openUrl("http://example.org/"));
}
