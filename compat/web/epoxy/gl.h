// The GL loader's interface as the renderer uses it, for WebGL2: the browser gives
// OpenGL ES 3.0 entry points directly, so there is nothing to load. The desktop-only
// debug-output names are defined so the renderer compiles; a GLES context never
// takes that path (it reports no debug flag).
#pragma once

#include <GLES3/gl3.h>

#include <cstring>

#ifndef GLAPIENTRY
#define GLAPIENTRY
#endif
#ifndef GL_CONTEXT_FLAGS
#define GL_CONTEXT_FLAGS 0x821E
#endif
#ifndef GL_CONTEXT_FLAG_DEBUG_BIT
#define GL_CONTEXT_FLAG_DEBUG_BIT 0x00000002
#endif
#ifndef GL_DEBUG_OUTPUT_SYNCHRONOUS
#define GL_DEBUG_OUTPUT_SYNCHRONOUS 0x8242
#endif
#ifndef GL_DEBUG_TYPE_ERROR
#define GL_DEBUG_TYPE_ERROR 0x824C
#endif
#ifndef GL_DEBUG_SEVERITY_HIGH
#define GL_DEBUG_SEVERITY_HIGH 0x9146
#endif

using GLDEBUGPROC = void (*)(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*);

inline bool epoxy_is_desktop_gl() { return false; }
inline int epoxy_gl_version() { return 30; }
inline bool epoxy_has_gl_extension(const char*) { return false; }
inline void glDebugMessageCallback(GLDEBUGPROC, const void*) {}
