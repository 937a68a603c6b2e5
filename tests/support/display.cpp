// Helpers of the display tests; see display.h.
#include "tests/support/display.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace support {

void pinsharedlibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Reopening a loaded library with these flags only marks it never to be
    // unloaded; the handle itself is not needed.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace support

// The leak checker's scan of dynamic thread-local storage can fault on the
// blocks the OpenGL driver's libraries leave at exit; the display tests do
// not keep their own pointers there.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
