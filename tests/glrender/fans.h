// The triangle fans the GL stand-in recorded, back in screen pixels.
#pragma once
#include <algorithm>
#include <array>
#include <vector>

#include "glrender/glapi.h"
#include "tests/support/fakegl.h"

struct point {
    double x, y;
};
using polygon = std::vector<point>;

// The triangle fans sent since the call log was cleared; a vertex (x, y, z)
// of depth w = z * 1024 is at x / (w * rx) + halfx, halfy - y / (w * ry).
inline std::vector<polygon> loggedfans(double halfx, double halfy, double rx, double ry) {
    std::vector<polygon> out;
    bool open = false;
    for (const support::fakeglcall& c : support::fakeglcalllog()) {
        if (c.name == "glBegin") {
            open = c.args[0] == GL_TRIANGLE_FAN;
            if (open) out.emplace_back();
        } else if (c.name == "glEnd") {
            open = false;
        } else if (open && c.name == "glVertex3d") {
            double w = c.args[2] * 1024.0;
            out.back().push_back({c.args[0] / (w * rx) + halfx, halfy - c.args[1] / (w * ry)});
        }
    }
    return out;
}

// Bounds of one polygon: left, top, right, bottom.
inline std::array<double, 4> bounds(const polygon& p) {
    std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
    for (const point& q : p) {
        b[0] = std::min(b[0], q.x), b[1] = std::min(b[1], q.y);
        b[2] = std::max(b[2], q.x), b[3] = std::max(b[3], q.y);
    }
    return b;
}
