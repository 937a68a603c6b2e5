// A stand-in OpenGL library for tests; see fakegl.h.
#include "tests/support/fakegl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

#include "platform/glapi.h"

namespace support {
namespace {

// Answers the OpenGL binding's lookups with functions that record their calls and draw nothing.
// installfakegl clears the records and sets the loader, whose fakegetproc returns a hand-written
// function where an entry needs real behaviour and a generated stub otherwise. The calls feed
// shared, unlocked state: counters, the call log, texture levels and a pending error, which the
// query functions then read. Names, counters and stubs are all expanded from the same entry list,
// so one index means the same entry point in each.
constexpr const char* kNames[] = {
#define KOVO_FAKE_NAME(name, result, params) #name,
    KOVO_GLAPI_ENTRIES(KOVO_FAKE_NAME)
#undef KOVO_FAKE_NAME
};

int counts[kGLApiEntries];
std::vector<int> gencalls;
// installfakegl does not reset this, so texture names run on across installs and a later test need
// not start at 1.
GLuint nextname = 1;
std::string vendor = "Fake", renderer = "Fake", version = "1.1";
std::string extensions;
bool haveextensions = false;
float floatanswer = 0.0f;
std::vector<std::string> missingnames;
bool loadfails = false;
std::vector<fakeglcall> calllog;
std::map<unsigned, int> integers;
std::vector<fakegltexlevel> texlevels;
GLuint boundtexture = 0;
std::string errorentry;
GLenum errorvalue = 0, pendingerror = 0;

// Arguments that are not arithmetic, such as pointers, become 0; a double holds 32-bit integers
// exactly.
template <typename T>
double numeric(T v) {
    if constexpr (std::is_arithmetic_v<T>) return double(v);
    else return 0.0;
}

// The error is armed after the call is logged and replaces one not yet read, so at most one error
// is pending.
template <typename... A>
void record(int index, A... args) {
    counts[index]++;
    calllog.push_back({kNames[index], {numeric(args)...}});
    if (!errorentry.empty() && errorentry == kNames[index]) pendingerror = errorvalue;
}

// An unknown name falls back to index 0, so callers must pass names from the entry list.
int indexof(const char* name) {
    for (int i = 0; i < kGLApiEntries; i++)
        if (!std::strcmp(kNames[i], name)) return i;
    return 0;
}

// The stub of entry point I with the binding's signature F.
template <int I, typename F>
struct stub;
// Splits the binding's pointer type into result and arguments, so each stub has the exact
// signature and calling convention it is called with. R() is zero for numbers, null for pointers
// and also valid for void.
template <int I, typename R, typename... A>
struct stub<I, R(GLAPIENTRY*)(A...)> {
    static R GLAPIENTRY call(A... args) {
        record(I, args...);
        return R();
    }
};

// The pointer leads into the stored string, so it holds only until setfakeglstrings changes that
// string.
const GLubyte* GLAPIENTRY fakegetstring(GLenum which) {
    record(indexof("glGetString"), which);
    const std::string* s = nullptr;
    switch (which) {
    case GL_VENDOR: s = &vendor; break;
    case GL_RENDERER: s = &renderer; break;
    case GL_VERSION: s = &version; break;
    case GL_EXTENSIONS: s = haveextensions ? &extensions : nullptr; break;
    default: break;
    }
    return s ? reinterpret_cast<const GLubyte*>(s->c_str()) : nullptr;
}

void GLAPIENTRY fakegetfloatv(GLenum which, GLfloat* out) {
    record(indexof("glGetFloatv"), which);
    if (out) *out = floatanswer;
}

void GLAPIENTRY fakegentextures(GLsizei n, GLuint* out) {
    record(indexof("glGenTextures"), n);
    gencalls.push_back(n);
    for (GLsizei i = 0; i < n; i++) out[i] = nextname++;
}

void GLAPIENTRY fakegetintegerv(GLenum which, GLint* out) {
    record(indexof("glGetIntegerv"), which);
    auto it = integers.find(which);
    if (out) *out = it == integers.end() ? 0 : it->second;
}

// Reading the error clears it, so a loop that reads until 0 ends after one error, unless the error
// is set on glGetError itself.
GLenum GLAPIENTRY fakegeterror() {
    record(indexof("glGetError"));
    GLenum e = pendingerror;
    pendingerror = 0;
    return e;
}

void GLAPIENTRY fakebindtexture(GLenum target, GLuint texture) {
    record(indexof("glBindTexture"), target, texture);
    boundtexture = texture;
}

void GLAPIENTRY faketeximage2d(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                               GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    record(indexof("glTexImage2D"), target, level, internal, width, height, border, format, type);
    fakegltexlevel l{boundtexture, level, internal, width, height, int(format), {}};
    if (pixels && width > 0 && height > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        // Copies width * height texels without row padding: a 2 x 2 level takes 4 bytes as alpha
        // and 16 in a 4-byte format. Null pixels leave the copy empty.
        const size_t texel = format == GL_ALPHA || format == GL_LUMINANCE ? 1 : 4;
        l.bytes.assign(p, p + size_t(width) * size_t(height) * texel);
    }
    texlevels.push_back(std::move(l));
}

// The byte count comes from the call, as it cannot be worked out from the dimensions alone; format
// is stored as 0.
void GLAPIENTRY fakecompressedteximage2d(GLenum target, GLint level, GLenum internal, GLsizei width,
                                         GLsizei height, GLint border, GLsizei size, const GLvoid* data) {
    record(indexof("glCompressedTexImage2DARB"), target, level, internal, width, height, border, size);
    fakegltexlevel l{boundtexture, level, int(internal), width, height, 0, {}};
    if (data && size > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        l.bytes.assign(p, p + size);
    }
    texlevels.push_back(std::move(l));
}

// The matrix is recorded as the call's sixteen arguments.
void GLAPIENTRY fakeloadmatrixf(const GLfloat* m) {
    // Does not go through record, which would log the pointer as a single 0; a null matrix is
    // still logged that way.
    counts[indexof("glLoadMatrixf")]++;
    calllog.push_back({"glLoadMatrixf", m ? std::vector<double>(m, m + 16) : std::vector<double>{0.0}});
}

struct row {
    const char* name;
    void* address;
};
// Uses up one counter value, so the first row below gets index 0: if this reads 5, kBase is 6 and
// the first row computes 6 - 6. Another use of __COUNTER__ in between would shift every index.
constexpr int kBase = __COUNTER__ + 1;
#define KOVO_FAKE_ROW(name, result, params) \
    {#name, reinterpret_cast<void*>(&stub<__COUNTER__ - kBase, decltype(glapi_t::name)>::call)},
const row kStubs[] = {KOVO_GLAPI_ENTRIES(KOVO_FAKE_ROW)};
#undef KOVO_FAKE_ROW

int fakeload(const char*) { return loadfails ? -1 : 0; }

void* fakegetproc(const char* name) {
    // Checked first, so the hand-written entries can be made missing too.
    if (std::find(missingnames.begin(), missingnames.end(), name) != missingnames.end()) return nullptr;
    if (!std::strcmp(name, "glGetString")) return reinterpret_cast<void*>(&fakegetstring);
    if (!std::strcmp(name, "glGetFloatv")) return reinterpret_cast<void*>(&fakegetfloatv);
    if (!std::strcmp(name, "glGenTextures")) return reinterpret_cast<void*>(&fakegentextures);
    if (!std::strcmp(name, "glGetIntegerv")) return reinterpret_cast<void*>(&fakegetintegerv);
    if (!std::strcmp(name, "glGetError")) return reinterpret_cast<void*>(&fakegeterror);
    if (!std::strcmp(name, "glBindTexture")) return reinterpret_cast<void*>(&fakebindtexture);
    if (!std::strcmp(name, "glTexImage2D")) return reinterpret_cast<void*>(&faketeximage2d);
    if (!std::strcmp(name, "glLoadMatrixf")) return reinterpret_cast<void*>(&fakeloadmatrixf);
    if (!std::strcmp(name, "glCompressedTexImage2DARB"))
        return reinterpret_cast<void*>(&fakecompressedteximage2d);
    // Comes last because this table also holds plain stubs for the hand-written entries, which
    // would answer zero.
    for (const row& r : kStubs)
        if (!std::strcmp(r.name, name)) return r.address;
    return nullptr;
}

constexpr glloader_t kFakeLoader = {fakeload, fakegetproc};

}  // namespace

// The strings and the float answer set by earlier tests stay in place; the integer answers and the
// chosen error are dropped.
void installfakegl(const std::vector<std::string>& missing, bool failload) {
    missingnames = missing;
    loadfails = failload;
    std::fill(std::begin(counts), std::end(counts), 0);
    gencalls.clear();
    calllog.clear();
    integers.clear();
    texlevels.clear();
    boundtexture = 0;
    errorentry.clear();
    pendingerror = 0;
    glapisetloader(&kFakeLoader);
}

void removefakegl() { glapisetloader(nullptr); }

void setfakeglstrings(const char* v, const char* r, const char* ver, const char* ext) {
    vendor = v ? v : "";
    renderer = r ? r : "";
    version = ver ? ver : "";
    haveextensions = ext != nullptr;
    extensions = ext ? ext : "";
}

void setfakeglfloat(float value) { floatanswer = value; }

// Counts run on from the install even when the call log is cleared; -1 marks a name that is not in
// the binding.
int fakeglcalls(const std::string& name) {
    for (int i = 0; i < kGLApiEntries; i++)
        if (name == kNames[i]) return counts[i];
    return -1;
}

const std::vector<int>& fakeglgencalls() { return gencalls; }

// A reference to the live log: later calls append to it and may invalidate iterators, while
// fakeglcallsof returns copies.
const std::vector<fakeglcall>& fakeglcalllog() { return calllog; }

std::vector<fakeglcall> fakeglcallsof(const std::string& name) {
    std::vector<fakeglcall> out;
    for (const fakeglcall& c : calllog)
        if (c.name == name) out.push_back(c);
    return out;
}

// Leaves the call counters and the glGenTextures counts as they are.
void clearfakeglcalllog() {
    calllog.clear();
    texlevels.clear();
}

// Drops an error that was pending but not read, so it cannot be taken for the new one.
void setfakeglerroron(const std::string& name, unsigned error) {
    errorentry = name;
    errorvalue = error;
    pendingerror = 0;
}

void setfakeglinteger(unsigned which, int value) { integers[which] = value; }

const std::vector<fakegltexlevel>& fakegltexlevels() { return texlevels; }

}  // namespace support
