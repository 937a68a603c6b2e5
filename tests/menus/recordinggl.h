// A recording stand-in for the menus' OpenGL entry points: every call is
// logged with its numeric arguments; textures get names from 1 upwards and
// keep the last level given to them, so downloads read back what was uploaded.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "menus/menugl.h"

namespace recordinggl {

// Arguments of different types are all kept as doubles so that one list can hold and compare them.
// Enums, sizes and texture names of 32 bits fit a double exactly.
struct call {
    std::string name;
    std::vector<double> args;
};

struct texture {
    int width = 0, height = 0, format = 0;
    std::vector<uint8_t> bytes;
};

struct state {
    std::vector<call> calls;
    std::map<GLuint, texture> textures;
    GLuint bound = 0;
    // Starts at 1 because OpenGL keeps the name 0 for no texture.
    GLuint nextname = 1;
    bool gengivesnothing = false;
};

inline state& current() {
    // Being a static in an inline function, this is one object for the whole program, shared by
    // the recorders and by tests in different source files.
    static state s;
    return s;
}

inline std::vector<call> callsof(const std::string& name) {
    std::vector<call> out;
    for (const call& c : current().calls)
        if (c.name == name) out.push_back(c);
    return out;
}

inline double num(GLenum v) { return double(v); }
template <class T>
inline double num(T v) {
    // Addresses differ from run to run, so pointers are logged as 0 and a test can still compare
    // the full argument list.
    if constexpr (std::is_pointer_v<T>)
        return 0;
    else
        return double(v);
}

template <class F>
struct stub;
template <class R, class... A>
struct stub<R(A...)> {
    // The name is a template argument because the recorder must be a plain function pointer with
    // no room for data. A string literal is not allowed there, hence the named arrays made by the
    // macro below.
    template <const char* Name>
    static R GLAPIENTRY record(A... args) {
        current().calls.push_back({Name, {num(args)...}});
        if constexpr (!std::is_void_v<R>) return R();
    }
};

#define KOVO_RECORDINGGL_NAME(name, result, params) inline constexpr char name##_name[] = #name;
KOVO_MENUGL_ENTRIES(KOVO_RECORDINGGL_NAME)
#undef KOVO_RECORDINGGL_NAME

// The table: every entry records; a few also keep texture state.
inline const menugl_t* table() {
    static menugl_t t = [] {
        // The order matters: the macro first fills each slot with a plain recorder, and the
        // assignments after it replace a few. The other way round, the macro would overwrite them.
        menugl_t gl{};
#define KOVO_RECORDINGGL_SLOT(name, result, params) gl.name = &stub<result params>::record<name##_name>;
        KOVO_MENUGL_ENTRIES(KOVO_RECORDINGGL_SLOT)
#undef KOVO_RECORDINGGL_SLOT
        gl.glGenTextures = [](GLsizei n, GLuint* names) {
            current().calls.push_back({"glGenTextures", {double(n)}});
            // When asked to fail, it hands out 0 and does not use up a name.
            for (GLsizei i = 0; i < n; i++) names[i] = current().gengivesnothing ? 0 : current().nextname++;
        };
        gl.glDeleteTextures = [](GLsizei n, const GLuint* names) {
            call c{"glDeleteTextures", {}};
            for (GLsizei i = 0; i < n; i++) {
                c.args.push_back(names[i]);
                current().textures.erase(names[i]);
            }
            current().calls.push_back(c);
        };
        gl.glBindTexture = [](GLenum target, GLuint name) {
            current().calls.push_back({"glBindTexture", {double(target), double(name)}});
            current().bound = name;
        };
        gl.glTexImage2D = [](GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum,
                             const GLvoid* pixels) {
            // Logs four of the nine arguments, so in a test args[2] is the width. The pixels are
            // copied from tightly packed rows: 2 x 1 in RGBA stores 8 bytes, in GL_RGB 6.
            current().calls.push_back({"glTexImage2D", {double(level), double(internal), double(w), double(h)}});
            texture& t = current().textures[current().bound];
            const int bytes = format == GL_RGB ? 3 : 4;
            t.width = w, t.height = h, t.format = int(format);
            t.bytes.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + size_t(w) * h * bytes);
        };
        gl.glGetTexLevelParameteriv = [](GLenum, GLint, GLenum what, GLint* out) {
            const texture& t = current().textures[current().bound];
            *out = what == GL_TEXTURE_WIDTH ? t.width : what == GL_TEXTURE_HEIGHT ? t.height : 0;
        };
        gl.glGetTexImage = [](GLenum, GLint, GLenum, GLenum, GLvoid* out) {
            current().calls.push_back({"glGetTexImage", {double(current().bound)}});
            const texture& t = current().textures[current().bound];
            // Copies what was uploaded whatever format is asked for, so out must have room for all
            // of it.
            std::memcpy(out, t.bytes.data(), t.bytes.size());
        };
        return gl;
    }();
    return &t;
}

// Installs the table with a fresh state; remove puts the resolved one back.
inline void install() {
    // Resetting the state also restarts the names at 1 and clears gengivesnothing, so a test sets
    // that flag after install.
    current() = state();
    menusetgl(table());
}
inline void remove() {
    menusetgl(nullptr);
    current() = state();
}

}  // namespace recordinggl
