// The OpenGL binding: the table of OpenGL entry points resolved by name at
// start-up, through which every OpenGL call of the program goes.
#pragma once
#include <GL/gl.h>
#include <cstdint>

// The entry points, in the order they are resolved (and reported missing):
// name, result type, parameter list. The last two are optional.
#define KOVO_GLAPI_ENTRIES(X)                                                                  \
    X(glClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                            \
    X(glClear, void, (GLbitfield))                                                             \
    X(glColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                         \
    X(glAlphaFunc, void, (GLenum, GLclampf))                                                   \
    X(glBlendFunc, void, (GLenum, GLenum))                                                     \
    X(glCullFace, void, (GLenum))                                                              \
    X(glFrontFace, void, (GLenum))                                                             \
    X(glPolygonOffset, void, (GLfloat, GLfloat))                                               \
    X(glPolygonMode, void, (GLenum, GLenum))                                                   \
    X(glEnable, void, (GLenum))                                                                \
    X(glDisable, void, (GLenum))                                                               \
    X(glGetFloatv, void, (GLenum, GLfloat*))                                                   \
    X(glGetIntegerv, void, (GLenum, GLint*))                                                   \
    X(glPushAttrib, void, (GLbitfield))                                                        \
    X(glPopAttrib, void, ())                                                                   \
    X(glGetError, GLenum, ())                                                                  \
    X(glGetString, const GLubyte*, (GLenum))                                                   \
    X(glHint, void, (GLenum, GLenum))                                                          \
    X(glDepthFunc, void, (GLenum))                                                             \
    X(glDepthMask, void, (GLboolean))                                                          \
    X(glDepthRange, void, (GLclampd, GLclampd))                                                \
    X(glMatrixMode, void, (GLenum))                                                            \
    X(glOrtho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))             \
    X(glFrustum, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))           \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                      \
    X(glPushMatrix, void, ())                                                                  \
    X(glPopMatrix, void, ())                                                                   \
    X(glLoadIdentity, void, ())                                                                \
    X(glLoadMatrixf, void, (const GLfloat*))                                                   \
    X(glBegin, void, (GLenum))                                                                 \
    X(glEnd, void, ())                                                                         \
    X(glVertex2f, void, (GLfloat, GLfloat))                                                    \
    X(glVertex2i, void, (GLint, GLint))                                                        \
    X(glVertex3d, void, (GLdouble, GLdouble, GLdouble))                                        \
    X(glVertex3fv, void, (const GLfloat*))                                                     \
    X(glColor4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                   \
    X(glColor4ub, void, (GLubyte, GLubyte, GLubyte, GLubyte))                                  \
    X(glTexCoord2d, void, (GLdouble, GLdouble))                                                \
    X(glTexCoord2f, void, (GLfloat, GLfloat))                                                  \
    X(glShadeModel, void, (GLenum))                                                            \
    X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*))           \
    X(glTexEnvf, void, (GLenum, GLenum, GLfloat))                                              \
    X(glGenTextures, void, (GLsizei, GLuint*))                                                 \
    X(glDeleteTextures, void, (GLsizei, const GLuint*))                                        \
    X(glBindTexture, void, (GLenum, GLuint))                                                   \
    X(glTexImage2D, void,                                                                      \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))          \
    X(glTexSubImage2D, void,                                                                   \
      (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))          \
    X(glTexParameterf, void, (GLenum, GLenum, GLfloat))                                        \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                          \
    X(glGetTexLevelParameteriv, void, (GLenum, GLint, GLenum, GLint*))                         \
    X(glGetTexParameterfv, void, (GLenum, GLenum, GLfloat*))                                   \
    X(glFogf, void, (GLenum, GLfloat))                                                         \
    X(glFogi, void, (GLenum, GLint))                                                           \
    X(glFogfv, void, (GLenum, const GLfloat*))                                                 \
    X(glCompressedTexImage2DARB, void,                                                         \
      (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const GLvoid*))                \
    X(glGetCompressedTexImageARB, void, (GLenum, GLint, GLvoid*))

// The texture parameter of the anisotropic-filtering extension, which the
// system's headers may lack.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY_EXT

// Number of entry points, and how many of them (from the first) are required.
constexpr int kGLApiEntries = 56;
constexpr int kGLApiRequired = 54;

// One slot per entry point, named after the function it holds; all null
// while the binding is not loaded.
struct glapi_t {
#define KOVO_GLAPI_SLOT(name, result, params) result(GLAPIENTRY* name) params;
    KOVO_GLAPI_ENTRIES(KOVO_GLAPI_SLOT)
#undef KOVO_GLAPI_SLOT
};
extern glapi_t glapi;

// Loads the OpenGL library (null for the system's default) and fills glapi.
// 0 on success, -1 when the library does not load, 1 when a required entry
// point is missing (each one is logged; glapi is then left empty).
int glapiload(const char* name);
// Forgets the library name and empties glapi; returns 0.
int glapiunload();
// Resolves one entry point; a missing required one is logged and sets *failed.
void* glapigetproc(const char* name, int* failed, int required);
// Resolves the two optional texture-compression entry points again; returns 0.
int glapiloadcompression();
// glGenTextures from a pool of 16 names made ahead of need.
void GLAPIENTRY pooledgentextures(GLsizei count, GLuint* names);
// Forgets the pooled names: they belong to a GL context that a mode set
// may have replaced.
void emptytexturenamepool();

// The name of the library loaded (null when none).
const char* glapilibraryname();

// How the library is loaded and names are resolved (SDL's OpenGL loader by
// default). Tests install their own.
struct glloader_t {
    int (*loadlibrary)(const char* name);  // 0 on success
    void* (*getprocaddress)(const char* name);
};
// Installs a loader (null for SDL's); returns the previous one (null for SDL's).
const glloader_t* glapisetloader(const glloader_t* loader);
