// A stand-in OpenGL library for tests; see fakegl.h.
#include "tests/support/fakegl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

#include "platform/glapi.h"

namespace support {
namespace {

constexpr const char* kNames[] = {
#define KOVO_FAKE_NAME(name, result, params) #name,
    KOVO_GLAPI_ENTRIES(KOVO_FAKE_NAME)
#undef KOVO_FAKE_NAME
};

int counts[kGLApiEntries];
std::vector<int> gencalls;
GLuint nextname = 1;
std::string vendor = "Fake", renderer = "Fake", version = "1.1";
std::string extensions;
bool haveextensions = false;
float floatanswer = 0.0f;
std::vector<std::string> missingnames;
bool loadfails = false;
std::vector<fakeglcall> calllog;

template <typename T>
double numeric(T v) {
    if constexpr (std::is_arithmetic_v<T>) return double(v);
    else return 0.0;
}

template <typename... A>
void record(int index, A... args) {
    counts[index]++;
    calllog.push_back({kNames[index], {numeric(args)...}});
}

int indexof(const char* name) {
    for (int i = 0; i < kGLApiEntries; i++)
        if (!std::strcmp(kNames[i], name)) return i;
    return 0;
}

// The stub of entry point I with the binding's signature F.
template <int I, typename F>
struct stub;
template <int I, typename R, typename... A>
struct stub<I, R(GLAPIENTRY*)(A...)> {
    static R GLAPIENTRY call(A... args) {
        record(I, args...);
        return R();
    }
};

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

struct row {
    const char* name;
    void* address;
};
constexpr int kBase = __COUNTER__ + 1;
#define KOVO_FAKE_ROW(name, result, params) \
    {#name, reinterpret_cast<void*>(&stub<__COUNTER__ - kBase, decltype(glapi_t::name)>::call)},
const row kStubs[] = {KOVO_GLAPI_ENTRIES(KOVO_FAKE_ROW)};
#undef KOVO_FAKE_ROW

int fakeload(const char*) { return loadfails ? -1 : 0; }

void* fakegetproc(const char* name) {
    if (std::find(missingnames.begin(), missingnames.end(), name) != missingnames.end()) return nullptr;
    if (!std::strcmp(name, "glGetString")) return reinterpret_cast<void*>(&fakegetstring);
    if (!std::strcmp(name, "glGetFloatv")) return reinterpret_cast<void*>(&fakegetfloatv);
    if (!std::strcmp(name, "glGenTextures")) return reinterpret_cast<void*>(&fakegentextures);
    for (const row& r : kStubs)
        if (!std::strcmp(r.name, name)) return r.address;
    return nullptr;
}

constexpr glloader_t kFakeLoader = {fakeload, fakegetproc};

}  // namespace

void installfakegl(const std::vector<std::string>& missing, bool failload) {
    missingnames = missing;
    loadfails = failload;
    std::fill(std::begin(counts), std::end(counts), 0);
    gencalls.clear();
    calllog.clear();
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

int fakeglcalls(const std::string& name) {
    for (int i = 0; i < kGLApiEntries; i++)
        if (name == kNames[i]) return counts[i];
    return -1;
}

const std::vector<int>& fakeglgencalls() { return gencalls; }

const std::vector<fakeglcall>& fakeglcalllog() { return calllog; }

std::vector<fakeglcall> fakeglcallsof(const std::string& name) {
    std::vector<fakeglcall> out;
    for (const fakeglcall& c : calllog)
        if (c.name == name) out.push_back(c);
    return out;
}

void clearfakeglcalllog() { calllog.clear(); }

}  // namespace support
