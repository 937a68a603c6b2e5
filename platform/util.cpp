// Utilities and the fatal exit.
#include "platform/util.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crc.h"
#include "platform/groupfile.h"
#include "platform/oslayer.h"
#include "platform/osd.h"
#include "platform/platform.h"

namespace {

// Holds one hook at a time: a later InstallShutdownCallback replaces the earlier one, and null
// means FatalError goes straight to the exit.
void (*shutdowncallback)() = nullptr;
bool fatalrunning = false;

// Names are kept for descriptors 0 to 19 only. Higher descriptors open and close the same way, but
// their error messages carry no name.
constexpr int kNamedFiles = 20;
// Indexed by descriptor. Each entry is a heap copy owned by this table, freed when the slot is
// reused or SafeCloseFile closes the descriptor.
char* openfilenames[kNamedFiles];

char formatbuffer[2048];

}  // namespace

void InstallShutdownCallback(void (*callback)()) { shutdowncallback = callback; }

void FatalError(const char* format, ...) {
    char message[2048] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(message, sizeof(message), format, ap);
        va_end(ap);
        // Into the log before the shutdown hook closes it.
        OSD_Print("%s\n", message);
    }
    // A fatal error inside the shutdown itself must not run it again.
    if (!fatalrunning) {
        // Set before the call, not after it, so a FatalError raised by the hook finds it true and
        // goes on to the exit instead of recursing.
        fatalrunning = true;
        if (shutdowncallback) shutdowncallback();
    }
    if (format) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n\n", message);
        std::fflush(stderr);
        // std::exit runs the atexit handlers, so platformshutdown still follows here once
        // startplatform has registered it.
        std::exit(1);
    }
    std::fflush(stdout);
    std::exit(0);
}

void* SafeMalloc(size_t size) {
    // malloc(0) may return null, which the next line would take for a failure, so an empty request
    // asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) FatalError("SafeMalloc failure for %zu bytes", size);
    return p;
}

void SafeRealloc(void** pointer, size_t size) {
    // A size of 0 becomes 1 because realloc to zero bytes may free the block and return null. A
    // null *pointer makes this a plain allocation.
    void* p = std::realloc(*pointer, size ? size : 1);
    if (!p) FatalError("SafeRealloc failure for %zu bytes", size);
    *pointer = p;
}

void SafeDeallocate(void* pointer) {
    // Stricter than free: a null pointer ends the program here.
    if (!pointer) FatalError("Tried to deallocate NULL pointer.");
    std::free(pointer);
}

int SafeOpenFile(const char* name, int flags) {
    char* path = nullptr;
    // The path comes back as a heap string that this function frees. Any lookup failure is
    // reported as a missing file.
    if (locatefile(name, &path) != 0) FatalError("Error opening %s: %s", name, std::strerror(ENOENT));
    // The mode bits matter only when flags include O_CREAT; the new file is then read-only for
    // everyone. O_CLOEXEC keeps the descriptor from surviving an exec.
    int fd = open(path, flags | O_CLOEXEC, S_IRUSR | S_IRGRP | S_IROTH);
    // Saved at once, since the free below may change errno before the message is built.
    int err = errno;
    std::free(path);
    if (fd < 0) FatalError("Error opening %s: %s", name, std::strerror(err));
    if (fd < kNamedFiles) {
        // The slot can still hold a name if its descriptor was closed by other means, as
        // ReadFailureExit does with plain close, and the system reuses the number.
        std::free(openfilenames[fd]);
        openfilenames[fd] = strdup(name);
    }
    return fd;
}

int SafeOpenRead(const char* name) { return SafeOpenFile(name, O_RDONLY); }

void SafeCloseFile(int fd) {
    if (fd < 0) return;
    if (close(fd) != 0) {
        // FatalError does not return, so the message without a name is reached only when no name
        // is stored.
        if (fd < kNamedFiles && openfilenames[fd]) FatalError("Unable to close file %s", openfilenames[fd]);
        FatalError("Unable to close file");
    }
    if (fd < kNamedFiles) {
        std::free(openfilenames[fd]);
        openfilenames[fd] = nullptr;
    }
}

void ReadFailureExit(int fd, int32_t count) {
    // Taken first, because the close below can overwrite errno.
    const char* err = std::strerror(errno);
    char name[260] = "";
    if (fd >= 0 && fd < kNamedFiles && openfilenames[fd])
        std::snprintf(name, sizeof(name), "%s", openfilenames[fd]);
    if (fd >= 0) close(fd);
    if (name[0]) FatalError("File read failure %s reading %d bytes from file %s.", err, int(count), name);
    FatalError("File read failure %s reading %d bytes.", err, int(count));
}

int32_t FileLengthOfHandle(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    // A size above INT32_MAX does not fit the result and counts as unknown.
    if (fstat(fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return int32_t(st.st_size);
}

// Directories count as existing here, unlike in fileexists.
int PathExists(const char* path) { return path && access(path, F_OK) == 0 ? 1 : 0; }

time_t filemodtime(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return st.st_mtime;
}

void crc32file(FILE* stream, uint32_t* value) {
    uint8_t buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0) crc32update(buffer, got, value);
}

int32_t FindCommandSwitch(const char* word) {
    if (!word || !programargv) return 0;
    // Starts past the program name, which leaves 0 free to mean "not found". The whole word must
    // match: "-mapx" is no match for "map".
    for (int32_t i = 1; i < programargc; i++) {
        const char* a = programargv[i];
        if (a && (a[0] == '/' || a[0] == '-') && strcasecmp(a + 1, word) == 0) return i;
    }
    return 0;
}

void debuglogline(const char* format, ...) {
    char line[4096];
    va_list ap;
    va_start(ap, format);
    // The limit of 4094 leaves room for the line end: at most 4093 characters, then CR at 4093, LF
    // at 4094 and the zero at 4095.
    int n = std::vsnprintf(line, 4094, format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    // vsnprintf returns the length it wanted, not what it wrote, so a 5000-character line gives
    // 5000 and must be cut to 4093.
    if (n > 4093) n = 4093;
    // Drops the caller's own line end, so that a format ending in "\n" does not give an empty
    // extra line.
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
        n--;
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = 0;
    osdebugoutput(line);
    std::fputs(line, stdout);
}

void debugoutput(const char* text) { osdebugoutput(text); }

char* formatstatic(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(formatbuffer, sizeof(formatbuffer), format, ap);
    va_end(ap);
    return formatbuffer;
}

char* replacesubstrings(const char* source, const char* pattern, const char* replacement) {
    if (!source) return nullptr;
    if (!pattern || !pattern[0] || !replacement) return strdup(source);
    size_t plen = std::strlen(pattern), rlen = std::strlen(replacement);
    size_t count = 0;
    // Counts hits without overlap, exactly as the copying loop below finds them; the buffer size
    // depends on the two agreeing. "aa" is found once in "aaa".
    for (const char* p = source; (p = std::strstr(p, pattern)); p += plen) count++;
    size_t slen = std::strlen(source);
    // For "a-b-c" with "-" replaced by "::" this is 5 + 4 - 2 + 1 = 8 bytes, enough for "a::b::c"
    // and its zero.
    char* out = static_cast<char*>(std::malloc(slen + count * rlen - count * plen + 1));
    if (!out) return nullptr;
    char* o = out;
    const char* p = source;
    for (const char* hit; (hit = std::strstr(p, pattern)); p = hit + plen) {
        std::memcpy(o, p, size_t(hit - p));
        o += hit - p;
        std::memcpy(o, replacement, rlen);
        o += rlen;
    }
    std::strcpy(o, p);
    return out;
}

void rgbtohsv(double r, double g, double b, double* h, double* s, double* v) {
    double mx = std::fmax(r, std::fmax(g, b));
    double mn = std::fmin(r, std::fmin(g, b));
    *v = mx;
    if (mx > 0) {
        double delta = mx - mn;
        *s = delta / mx;
        if (delta == 0) {
            *h = NAN;  // grey: no hue
            return;
        }
        // The largest component picks a third of the colour circle and the other two give the
        // offset in it. For (0, 0.5, 1) blue leads: (0 - 0.5) / 1 + 4 = 3.5, hence 210 degrees.
        double hh;
        if (r == mx)
            hh = (g - b) / delta;
        else if (g == mx)
            hh = (b - r) / delta + 2;
        else
            hh = (r - g) / delta + 4;
        hh *= 60;
        // Red leading with more blue than green comes out negative: (1, 0, 0.5) gives -30, stored
        // as 330.
        if (hh < 0) hh += 360;
        *h = hh;
    } else {
        *h = 0;
        *s = 0;
    }
}

void hsvtorgb(double h, double s, double v, double* r, double* g, double* b) {
    // No saturation is a grey whatever the hue says.
    if (s <= 0) {
        *r = *g = *b = v;
        return;
    }
    // An undefined or out-of-range hue becomes 0 and is not wrapped, so i below stays within 0 to
    // 5.
    if (std::isnan(h) || h >= 360 || h < 0) h = 0;
    double hh = h / 60;
    // Sector of 60 degrees, with f the position inside it. Hue 210 with s and v at 1 gives i = 3,
    // f = 0.5, p = 0 and q = 0.5, so case 3 returns (0, 0.5, 1).
    int i = int(hh);
    double f = hh - i;
    double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (i) {
        case 0: *r = v; *g = t; *b = p; break;
        case 1: *r = q; *g = v; *b = p; break;
        case 2: *r = p; *g = v; *b = t; break;
        case 3: *r = p; *g = q; *b = v; break;
        case 4: *r = t; *g = p; *b = v; break;
        default: *r = v; *g = p; *b = q; break;
    }
}

void blendcolourshsv(const double a[3], const double b[3], double t, double out[3]) {
    double ha, sa, va, hb, sb, vb;
    rgbtohsv(a[0], a[1], a[2], &ha, &sa, &va);
    rgbtohsv(b[0], b[1], b[2], &hb, &sb, &vb);
    // A grey has no hue of its own: it takes the other colour's.
    if (std::isnan(ha)) ha = std::isnan(hb) ? 0 : hb;
    // ha is a number by now, so two greys both end up with hue 0 and no NaN reaches the blend.
    if (std::isnan(hb)) hb = ha;
    // The hue runs straight between the two numbers, not the shorter way round the circle: 350 and
    // 10 meet at 180.
    hsvtorgb(ha + (hb - ha) * t, sa + (sb - sa) * t, va + (vb - va) * t, &out[0], &out[1], &out[2]);
}

void lerpvector(const float a[3], const float b[3], float t, float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = float(a[i] + (b[i] - a[i]) * t);
}

double clampdouble(double value, double low, double high) {
    // The upper bound is tested first, and a NaN fails both tests and is returned unchanged.
    return value > high ? high : value < low ? low : value;
}

float clampfloat(float value, float low, float high) {
    return value > high ? high : value < low ? low : value;
}

uint32_t clampunsigned(uint32_t value, uint32_t low, uint32_t high) {
    return value > high ? high : value < low ? low : value;
}

int32_t clampword(int32_t value) { return value > 65535 ? 65535 : value < 0 ? 0 : value; }

int32_t decimaltoint(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    // Unsigned, so that too many digits wrap instead of overflowing a signed integer: "4294967297"
    // gives 1.
    uint32_t v = 0;
    for (; *text >= '0' && *text <= '9'; text++) v = v * 10 + uint32_t(*text - '0');
    return int32_t(negative ? 0u - v : v);
}

int32_t hextoint(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') text++;
    // The prefix is optional and no sign is taken, so "-1" gives 0 while "0x1F" and "1f" both give
    // 31.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    uint32_t v = 0;
    for (;; text++) {
        char c = *text;
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else break;
        // Each digit shifts the value by four bits, so only the last eight digits count.
        v = v << 4 | d;
    }
    return int32_t(v);
}

int32_t ApproxDistance2D(int32_t dx, int32_t dy) {
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    int32_t a = dx > dy ? dx : dy, b = dx > dy ? dy : dx;
    // One and a half times the shorter side. For (300, 400), m is 450 and the result 400 - 12 - 3
    // + 112 + 7 = 504, against a true 500.
    int32_t m = b + (b >> 1);
    return a - (a >> 5) - (a >> 7) + (m >> 2) + (m >> 6);
}

int32_t ApproxDistance3D(int32_t dx, int32_t dy, int32_t dz) {
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    dz = dz < 0 ? -dz : dz;
    int32_t a = dx, s;
    if (dy > a) a = dy;
    if (dz > a) a = dz;
    // The sum of the two smaller sides. For (100, 200, 200), a is 200 and s is 300, giving 200 -
    // 12 + 75 + 37 = 300, the exact distance.
    s = dx + dy + dz - a;
    return a - (a >> 4) + (s >> 2) + (s >> 3);
}
