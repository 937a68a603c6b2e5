// The OpenGL 1.1 entry points the menus and the intro video call directly,
// resolved by name, and whether a GL context is there to call them in.
#pragma once
#include <GL/gl.h>

// Name, result type, parameter list of each entry point.
#define KOVO_MENUGL_ENTRIES(X)                                                          \
    X(glEnable, void, (GLenum))                                                         \
    X(glDisable, void, (GLenum))                                                        \
    X(glBlendFunc, void, (GLenum, GLenum))                                              \
    X(glClear, void, (GLbitfield))                                                      \
    X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                               \
    X(glMatrixMode, void, (GLenum))                                                     \
    X(glOrtho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))      \
    X(glLoadIdentity, void, ())                                                         \
    X(glScalef, void, (GLfloat, GLfloat, GLfloat))                                      \
    X(glPushMatrix, void, ())                                                           \
    X(glPopMatrix, void, ())                                                            \
    X(glTranslatef, void, (GLfloat, GLfloat, GLfloat))                                  \
    X(glEnableClientState, void, (GLenum))                                              \
    X(glDisableClientState, void, (GLenum))                                             \
    X(glVertexPointer, void, (GLint, GLenum, GLsizei, const GLvoid*))                   \
    X(glColorPointer, void, (GLint, GLenum, GLsizei, const GLvoid*))                    \
    X(glTexCoordPointer, void, (GLint, GLenum, GLsizei, const GLvoid*))                 \
    X(glDrawElements, void, (GLenum, GLsizei, GLenum, const GLvoid*))                   \
    X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                     \
    X(glGenTextures, void, (GLsizei, GLuint*))                                          \
    X(glDeleteTextures, void, (GLsizei, const GLuint*))                                 \
    X(glBindTexture, void, (GLenum, GLuint))                                            \
    X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, \
                           const GLvoid*))                                              \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                   \
    X(glGetTexLevelParameteriv, void, (GLenum, GLint, GLenum, GLint*))                  \
    X(glGetTexImage, void, (GLenum, GLint, GLenum, GLenum, GLvoid*))                    \
    X(glPixelStorei, void, (GLenum, GLint))                                             \
    X(glBegin, void, (GLenum))                                                          \
    X(glEnd, void, ())                                                                  \
    X(glColor4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                            \
    X(glTexCoord2f, void, (GLfloat, GLfloat))                                           \
    X(glVertex2f, void, (GLfloat, GLfloat))                                             \
    X(glClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                     \
    X(glIsEnabled, GLboolean, (GLenum))

struct menugl_t {
#define KOVO_MENUGL_SLOT(name, result, params) result(GLAPIENTRY* name) params;
    KOVO_MENUGL_ENTRIES(KOVO_MENUGL_SLOT)
#undef KOVO_MENUGL_SLOT
};

// The entry points to draw with now; null when the current video mode has
// no OpenGL context (8-bit modes, or before the first mode set) or an entry
// point cannot be found. Callers then draw nothing and make no GL call.
const menugl_t* menugl();
// Installs a table used whatever the video mode (tests); null goes back to
// the resolved entry points of the current context.
void menusetgl(const menugl_t* table);
