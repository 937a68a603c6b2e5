// Helpers of the tests that run on a real X display with OpenGL.
#pragma once

namespace support {

// Keeps every shared library that is loaded now loaded until the process
// ends. The OpenGL driver is unloaded when SDL quits; pinned, its leaks at
// exit still name their library, so the leak suppressions can match them.
void pinsharedlibraries();

}  // namespace support
