#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One drawn frame as a file: every draw, clear and blit with the GL state it ran under,
// and every object it read, by value. Written by the render bench's recorder, read by
// the floor program, which links nothing else of ours. Indices refer into the
// Capture's tables; -1 is "none" (or, for a framebuffer, the window's own).
namespace floor_capture {

struct Shader {
  GLenum type = 0;
  std::string source;
};

// One uniform element (arrays are split into "name[k]"); its value lives in the
// command, as 16 words read back with glGetUniform{f,i}v.
struct UniformSlot {
  std::string name;
  GLenum type = 0;
};

struct Program {
  std::vector<Shader> shaders;
  std::vector<std::pair<std::string, int32_t>> attributes;  // name, location
  std::vector<UniformSlot> uniforms;
};

struct Attribute {
  uint32_t index = 0;
  int32_t size = 0;
  GLenum type = 0;
  int32_t normalized = 0, integer = 0;
  int32_t stride = 0;
  uint64_t offset = 0;
  uint32_t divisor = 0;
  int32_t buffer = -1;  // blob
  bool operator==(const Attribute&) const = default;
};

// A generic value for an attribute the program reads with its array disabled.
struct ConstantAttribute {
  uint32_t index = 0;
  std::array<float, 4> value{};
  bool operator==(const ConstantAttribute&) const = default;
};

struct VertexInput {
  std::vector<Attribute> attributes;
  std::vector<ConstantAttribute> constants;
  int32_t elements = -1;  // blob
  bool operator==(const VertexInput&) const = default;
};

struct Texture {
  int32_t width = 0, height = 0;
  GLenum internalFormat = 0;
  // Drawn into during the frame: made with no pixels, the replay's passes fill it.
  int32_t renderTarget = 0;
  std::vector<int32_t> levels;  // a blob per mip level (none for a render target)
  int32_t minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
  int32_t compareMode = 0, compareFunc = 0, baseLevel = 0, maxLevel = 0;
};

struct Renderbuffer {
  int32_t width = 0, height = 0;
  GLenum internalFormat = 0;
  int32_t samples = 0;
};

struct Attachment {
  GLenum kind = GL_NONE;  // GL_TEXTURE, GL_RENDERBUFFER or GL_NONE
  int32_t object = -1;    // texture or renderbuffer
  bool operator==(const Attachment&) const = default;
};

struct Framebuffer {
  Attachment colour, depth;
  int32_t depthStencil = 0;  // the depth attachment holds the stencil too
  GLenum drawBuffer = GL_NONE, readBuffer = GL_NONE;
};

// The fixed-function state a command ran under (all of it our renderer changes; the
// recorder fails on anything else it finds switched on).
struct State {
  int32_t drawFramebuffer = -1, readFramebuffer = -1;
  int32_t viewport[4]{};
  int32_t depthTest = 0, depthMask = 1, blend = 0, cull = 0, polygonOffset = 0;
  GLenum depthFunc = GL_LESS;
  GLenum blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE,
         blendDstAlpha = GL_ZERO, blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
  GLenum cullFace = GL_BACK, frontFace = GL_CCW;
  float offsetFactor = 0, offsetUnits = 0;
  int32_t colourMask[4]{1, 1, 1, 1};
  float clearColour[4]{};
  double clearDepth = 1;
};

using UniformValue = std::array<uint32_t, 16>;

struct Command {
  // Flush: what came before handed to the rasteriser (glFlush) while the rest is sent.
  enum Kind : int32_t { Draw, Clear, Blit, Flush };
  Kind kind = Draw;
  State state;
  // Draw
  int32_t program = -1, vertexInput = -1;
  std::vector<std::pair<int32_t, int32_t>> textures;  // unit, texture
  std::vector<UniformValue> uniforms;                 // one per program uniform slot
  GLenum mode = GL_TRIANGLES;
  int32_t indexed = 0;
  int32_t first = 0, count = 0, instances = 1;
  GLenum indexType = GL_UNSIGNED_INT;
  uint64_t indexOffset = 0;
  // Clear and blit
  GLbitfield mask = 0;
  int32_t source[4]{}, destination[4]{};
  GLenum filter = GL_NEAREST;
};

struct Capture {
  int32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> blobs;
  std::vector<Program> programs;
  std::vector<VertexInput> vertexInputs;
  std::vector<Texture> textures;
  std::vector<Renderbuffer> renderbuffers;
  std::vector<Framebuffer> framebuffers;
  std::vector<Command> commands;
  // The window's pixels at the frame's end (glReadPixels, RGBA, bottom row first).
  std::vector<uint8_t> picture;
};

// Both throw std::runtime_error naming the file and what went wrong.
void save(const Capture& capture, const std::string& path);
Capture load(const std::string& path);

// Triangles a draw submits (its instances included).
int64_t triangles(const Command& draw);

// The pixel format glTexImage2D / glGetTexImage use for a sized internal format, and
// bytes per pixel; {0, 0, 0} for a format the capture does not know.
struct PixelFormat {
  GLenum format, type;
  int32_t bytes;
};
PixelFormat pixelFormat(GLenum internalFormat);

// A GL enum as the messages print it.
std::string hex(GLenum v);

}  // namespace floor_capture
