// The engine tables loaded from a written "tables.dat".
#include "tests/support/enginetables.h"

#include <unistd.h>

#include <string>

#include "engine/palette.h"
#include "tests/support/palettewriter.h"
#include "tests/support/support.h"

namespace support {

// Writes the tables file into a temporary folder and reads it back, switching the working
// directory meanwhile because the file name is relative, and switching back even when either step
// fails.
bool loadenginetables() {
    char buf[4096];
    if (!getcwd(buf, sizeof(buf))) return false;
    std::string oldcwd = buf;
    TempDir dir;
    if (chdir(dir.path().c_str()) != 0) return false;
    bool ok = writetablesfile("tables.dat") && readtablesfile() == 0;
    if (chdir(oldcwd.c_str()) != 0) return false;
    return ok;
}

}  // namespace support
