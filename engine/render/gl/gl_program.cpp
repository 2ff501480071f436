/*
 * Compiles two GLSL sources and links them into a program that the caller owns. compile() signals
 * failure with 0, linkProgram() with an empty GlProgram.
 */
#include "engine/render/gl/gl_program.h"

#include "engine/log/log.h"

namespace engine {

namespace {

GLuint compile(GLenum kind, const std::string& source, Log& log) {
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetShaderInfoLog(s, sizeof info, nullptr, info);
    log.error(std::string("renderer: shader does not compile: ") + info);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GlProgram linkProgram(const char* vertex, const char* fragment, const std::string& header,
                      Log& log) {
  GLuint vs = compile(GL_VERTEX_SHADER, header + vertex, log);
  GLuint fs = compile(GL_FRAGMENT_SHADER, header + fragment, log);
  // Both shaders are compiled before either is checked, so one run logs the errors of both.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return {};
  }
  GlProgram p = GlProgram::create();
  glAttachShader(p.id(), vs);
  glAttachShader(p.id(), fs);
  glLinkProgram(p.id());
  // GL keeps an attached shader until its program is deleted, so it can be given up here whether
  // or not the link succeeded.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.id(), GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetProgramInfoLog(p.id(), sizeof info, nullptr, info);
    log.error(std::string("renderer: shaders do not link: ") + info);
    return {};
  }
  return p;
}

}  // namespace engine
