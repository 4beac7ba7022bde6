// libcurl, opened when the program first speaks HTTP. A start that never does
// (the visualizer alone) keeps libcurl and the TLS, Kerberos, LDAP and SSH
// libraries it pulls in out of memory. The header is only read for its types
// and constants; every call goes through the table below.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace quor {

// The shared library opened. Its soname is not derived from
// LIBCURL_VERSION_MAJOR: libcurl 7 and 8 both ship as libcurl.so.4.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The functions of libcurl the program calls, without their "curl_" prefix.
// One list, so that the table and its loading cannot drift apart.
#define QUOR_CURL_FUNCTIONS(X)                                                                           \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_cleanup) X(multi_init)               \
  X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read) X(multi_poll)           \
  X(multi_cleanup) X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_get) X(url_cleanup) X(free)

// Each with the type curl.h declares (curl_easy_setopt and curl_easy_getinfo
// stay variadic).
struct CurlLibrary {
#define QUOR_CURL_SLOT(name) decltype(&curl_##name) name = nullptr;
  QUOR_CURL_FUNCTIONS(QUOR_CURL_SLOT)
#undef QUOR_CURL_SLOT
};

struct CurlLoad {
  std::optional<CurlLibrary> library;  // every function found, curl_global_init done
  std::string error;                   // German, naming the library; empty when library is set
};

// The process-wide libcurl: opened, bound and initialised on the first call,
// from any thread; every later call gets the same result, a failure too.
const CurlLoad& curlLibrary();

// One attempt at opening the library `soname` and binding the table, apart
// from the process-wide one: lets a test name a library that cannot serve.
// A library that opens but lacks a function is closed again.
CurlLoad loadCurlLibrary(const char* soname);

}  // namespace quor
