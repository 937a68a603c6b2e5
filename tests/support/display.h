// Helpers of the tests that run on a real X display with OpenGL.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/video.h"

namespace support {

// Starts the platform and, with a width above 0, sets a 32-bit window of
// width x height, their messages kept off the output; a failure carries them.
inline testing::AssertionResult startdisplay(int32_t width = 0, int32_t height = 0) {
    testing::internal::CaptureStdout();
    int r = startplatform();
    if (r == 0 && width > 0) r = setdisplaymode(width, height, 32, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    if (r != 0) return testing::AssertionFailure() << "the display did not start (" << r << "): " << out;
    return testing::AssertionSuccess();
}

// Keeps every shared library that is loaded now loaded until the process
// ends. The OpenGL driver is unloaded when SDL quits; pinned, its leaks at
// exit still name their library, so the leak suppressions can match them.
void pinsharedlibraries();

}  // namespace support
