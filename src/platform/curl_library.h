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

// The functions of libcurl the program calls, each with the type curl.h
// declares (curl_easy_setopt and curl_easy_getinfo stay variadic).
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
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
