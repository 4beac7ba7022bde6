/*
 * Wraps dlopen and dlsym so that a null result comes with the loader's message or a fixed text.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quor {

void* openSharedLibrary(const char* soname, std::string& why) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    why = reason ? reason : "unbekannter Grund";
  }
  return handle;
}

void* findSharedSymbol(void* handle, const char* name, std::string& why) {
  ::dlerror();
  void* symbol = ::dlsym(handle, name);
  if (!symbol) {
    // Null here when the symbol exists but its value is null.
    const char* reason = ::dlerror();
    why = reason ? reason : "kein Symbol";
  }
  return symbol;
}

}  // namespace quor
