// Loaded code over the system's dynamic loader.
#include <dlfcn.h>

#include <string>

#include "platform/Platform.h"

namespace vantor::platform {

void* OpenLibrary(const std::string& path, std::string* reason) {
  // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && reason != nullptr) {
    // Reading dlerror clears it, so one call's answer is kept.
    const char* said = dlerror();
    *reason = said != nullptr ? said : "unknown reason";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  // With glibc a null handle is RTLD_DEFAULT and would search the whole program.
  return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr;
}

void CloseLibrary(void* library) {
  if (library != nullptr) (void)dlclose(library);
}

}  // namespace vantor::platform
