// libFuzzer target for what the phone remote reads from the network: the raw
// request parser, the declared length, the search folding and word scores.
// Any input must be handled cleanly, and the results keep their promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote/HttpServer.h"
#include "remote/LibraryQuery.h"

// The queries fold a track's display title; the fuzzed parts never reach
// it, and the harness stays free of the library's storage.
std::string quor::LibraryTrack::displayTitle() const { return tags.title; }

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkFolded(const std::string& f) {
  check(f.empty() || (f.front() != ' ' && f.back() != ' '));
  check(f.find("  ") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  quor::net::HttpServer::Request r;
  if (quor::net::parseHttpRequest(text, r)) {
    check(!r.method.empty() && !r.path.empty() && r.path[0] == '/');
    check(r.body.size() <= size);
  }
  (void)quor::net::declaredContentLength(text);

  const std::string plain = quor::foldForSearch(text, false);
  const std::string expanded = quor::foldForSearch(text, true);
  checkFolded(plain);
  checkFolded(expanded);
  check(quor::joinWords(quor::splitWords(plain)) == plain);

  const size_t half = size / 2;
  const quor::SearchField field(text.substr(0, half));
  for (const std::string& w : quor::splitWords(quor::foldForSearch(text.substr(half), false))) {
    const int s = quor::scoreWord(field, w, 30);
    check(s == 0 || s == 10 || s == 15 || s == 30);
  }
  return 0;
}
