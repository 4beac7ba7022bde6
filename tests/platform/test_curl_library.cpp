// libcurl is opened by the first request, not by the start, and a library
// that cannot serve turns into a message instead of a crash.
#include "platform/curl_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include "LocalHttpServer.h"
#include "http/Http.h"

using namespace quor;

namespace {

// Whether a file of libcurl's (libcurl.so.4.x.y) is mapped into this process.
bool curlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/libcurl.so.") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(CurlLibrary, OpenedByTheFirstRequest) {
  test::LocalHttpServer server([](const test::HttpRequestSeen&, test::HttpConnection& c) { c.respond(200, "ok"); });
  ASSERT_TRUE(server.ok());
  EXPECT_FALSE(curlMapped());
  const std::atomic<bool> noCancel{false};
  std::string body;
  EXPECT_EQ(http::fetch(server.url("/"), body, 100, noCancel), "");
  EXPECT_EQ(body, "ok");
  EXPECT_TRUE(curlMapped());
}

// A library that is not there, and one that opens but is no libcurl: the
// German message names it, and the table stays empty.
TEST(CurlLibrary, UnusableLibraryGivesAMessage) {
  for (const char* soname : {"libquorvant-absent.so.4", "libm.so.6"}) {
    const CurlLoad load = loadCurlLibrary(soname);
    EXPECT_FALSE(load.library.has_value()) << soname;
    EXPECT_EQ(load.error, std::string("Netzwerkbibliothek ") + soname + " lässt sich nicht laden");
  }
  EXPECT_FALSE(curlMapped());
}
