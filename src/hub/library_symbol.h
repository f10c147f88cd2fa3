// A function of a library opened with dlopen, found by its name.
#ifndef QB_HUB_LIBRARY_SYMBOL_H_
#define QB_HUB_LIBRARY_SYMBOL_H_

#include <dlfcn.h>

namespace qb {

// Sets *f to the library's function `name`; whether it has one.
template <typename F>
bool findSymbol(void* handle, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(handle, name));
  return *f != nullptr;
}

}  // namespace qb

#endif  // QB_HUB_LIBRARY_SYMBOL_H_
