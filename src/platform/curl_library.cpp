#include "platform/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "app/base/Log.h"
#include "platform/shared_library.h"

namespace quor {

namespace {

std::string notLoadable(const char* soname) {
  return formatText("Netzwerkbibliothek {} lässt sich nicht laden", soname);
}

// Looks up `name`; false (and the reason logged) when the library lacks it.
template <typename Function>
bool bind(void* handle, const char* soname, const char* name, Function& slot) {
  std::string why;
  if (bindSharedFunction(handle, name, slot, why)) return true;
  logError("Netzwerk: {} ohne {} ({})", soname, name, why);
  return false;
}

}  // namespace

CurlLoad loadCurlLibrary(const char* soname) {
  CurlLoad load;
  std::string why;
  void* handle = openSharedLibrary(soname, why);
  if (!handle) {
    logError("Netzwerk: {} nicht geöffnet ({})", soname, why);
    load.error = notLoadable(soname);
    return load;
  }
  CurlLibrary c;
#define QUOR_CURL_BIND(name) &&bind(handle, soname, "curl_" #name, c.name)
  const bool bound = true QUOR_CURL_FUNCTIONS(QUOR_CURL_BIND);
#undef QUOR_CURL_BIND
  if (!bound) {
    ::dlclose(handle);
    load.error = notLoadable(soname);
    return load;
  }
  // The library stays open for the rest of the process: libcurl is not made
  // to be unloaded once initialised.
  if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    load.error = formatText("{} (curl-Fehler {})", "Keine Internetverbindung", static_cast<int>(rc));
    return load;
  }
  load.library = c;
  return load;
}

const CurlLoad& curlLibrary() {
  static std::once_flag once;
  static CurlLoad load;
  std::call_once(once, [] { load = loadCurlLibrary(kCurlSoname); });
  return load;
}

}  // namespace quor
