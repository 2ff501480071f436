/*
 * Records one frame of live GL drawing. start() swaps libepoxy's global function pointers for
 * hooks; a recording hook hands its call to the single active Recording, which reads state and
 * objects out of the context and appends a Command with indices into the Capture's tables, and the
 * hook then passes the call to the GL library. The hooks for unsupported calls only note a
 * failure. The first failure is kept and ends the recording, though the frame goes on drawing.
 * finish() puts the pointers back, then reads the window's pixels. The hooks' state is global, so
 * one recorder works at a time.
 */
#include "frame_recorder.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace floor_capture {
namespace {

// FNV-1a over a blob's bytes: the same buffer or texture re-filled mid-frame becomes
// a second blob, an unchanged one is kept once.
uint64_t hashBytes(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
  return h;
}

// Words of one uniform element and whether they are read as floats.
struct UniformType {
  GLenum type;
  int words;
  bool floats;
};
// A type missing here makes describeProgram() fail the capture. GL_FLOAT_MAT4 fills the 16 words
// of a UniformValue exactly, so a larger type needs a larger array as well.
constexpr UniformType kUniformTypes[] = {
    {GL_FLOAT, 1, true},      {GL_FLOAT_VEC2, 2, true},  {GL_FLOAT_VEC3, 3, true},
    {GL_FLOAT_VEC4, 4, true}, {GL_FLOAT_MAT2, 4, true},  {GL_FLOAT_MAT3, 9, true},
    {GL_FLOAT_MAT4, 16, true}, {GL_INT, 1, false},       {GL_INT_VEC2, 2, false},
    {GL_INT_VEC3, 3, false},  {GL_INT_VEC4, 4, false},   {GL_BOOL, 1, false},
    {GL_SAMPLER_2D, 1, false}, {GL_SAMPLER_2D_SHADOW, 1, false},
};
// Null for an unsupported type. readProgram() uses the result unchecked, because describeProgram()
// keeps no slot of such a type.
const UniformType* uniformType(GLenum type) {
  for (const UniformType& t : kUniformTypes)
    if (t.type == type) return &t;
  return nullptr;
}
bool isSampler(GLenum type) { return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW; }

// Capabilities our renderer never switches on: found on, the capture would not be
// the frame, so it stops.
constexpr std::pair<GLenum, const char*> kMustBeOff[] = {
    {GL_SCISSOR_TEST, "scissor test"},
    {GL_STENCIL_TEST, "stencil test"},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, "alpha to coverage"},
    {GL_SAMPLE_COVERAGE, "sample coverage"},
    {GL_FRAMEBUFFER_SRGB, "sRGB framebuffer"},
    {GL_PRIMITIVE_RESTART, "primitive restart"},
    {GL_RASTERIZER_DISCARD, "rasterizer discard"},
    {GL_DEPTH_CLAMP, "depth clamp"},
    {GL_COLOR_LOGIC_OP, "logic op"},
};

GLint integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// Builds the Capture command by command. The maps below turn GL names into table indices, so an
// object met again is found and not stored twice; names mean something only within this context
// and frame, so start() makes a new Recording each time.
class Recording {
 public:
  Capture capture;
  std::string error;

  // Throws nothing, as it runs inside the program's own GL calls. The reading in hand goes on
  // after it; later commands are dropped, and only the first reason is kept.
  void fail(std::string what) {
    if (error.empty()) error = std::move(what);
  }

  // The order matters: readState() enters the bound framebuffers' attachments as render targets
  // before readProgram() looks at the textures, and readVertexInput() needs c.program to find the
  // program's attributes.
  void draw(Command c) {
    if (!error.empty()) return;
    readState(c.state);
    readProgram(c);
    readVertexInput(c);
    capture.commands.push_back(std::move(c));
  }
  void clear(GLbitfield mask) {
    if (!error.empty()) return;
    if (mask & GL_STENCIL_BUFFER_BIT) fail("a stencil clear");
    Command c;
    c.kind = Command::Clear;
    c.mask = mask;
    readState(c.state);
    capture.commands.push_back(std::move(c));
  }
  void flush() {
    if (!error.empty()) return;
    Command c;
    c.kind = Command::Flush;
    readState(c.state);
    capture.commands.push_back(std::move(c));
  }
  void blit(const GLint (&source)[4], const GLint (&destination)[4], GLbitfield mask, GLenum filter) {
    if (!error.empty()) return;
    Command c;
    c.kind = Command::Blit;
    std::memcpy(c.source, source, sizeof c.source);
    std::memcpy(c.destination, destination, sizeof c.destination);
    c.mask = mask;
    c.filter = filter;
    readState(c.state);
    capture.commands.push_back(std::move(c));
  }

 private:
  std::map<GLuint, int32_t> programs_;
  // Name, content hash and size, to blob: a buffer filled again with the same bytes finds its
  // earlier blob.
  std::map<std::tuple<GLuint, uint64_t, size_t>, int32_t> buffers_;
  std::map<std::tuple<GLuint, uint64_t>, int32_t> textures_;  // by name and pixels
  std::map<GLuint, int32_t> targets_;                          // drawn into this frame
  std::map<GLuint, int32_t> renderbuffers_;
  std::map<GLuint, int32_t> framebuffers_;

  void readState(State& s) {
    for (const auto& [cap, name] : kMustBeOff)
      if (glIsEnabled(cap)) fail(std::string(name) + " is on");
    if (!glIsEnabled(GL_MULTISAMPLE)) fail("multisampling is off");
    if (integer(GL_POLYGON_MODE) != GL_FILL) fail("a polygon mode other than fill");
    s.drawFramebuffer = framebuffer(static_cast<GLuint>(integer(GL_DRAW_FRAMEBUFFER_BINDING)),
                                    GL_DRAW_FRAMEBUFFER);
    s.readFramebuffer = framebuffer(static_cast<GLuint>(integer(GL_READ_FRAMEBUFFER_BINDING)),
                                    GL_READ_FRAMEBUFFER);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.polygonOffset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask;
    GLboolean colour[4]{};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    for (int i = 0; i < 4; ++i) s.colourMask[i] = colour[i];
    s.depthFunc = static_cast<GLenum>(integer(GL_DEPTH_FUNC));
    s.blendSrcRgb = static_cast<GLenum>(integer(GL_BLEND_SRC_RGB));
    s.blendDstRgb = static_cast<GLenum>(integer(GL_BLEND_DST_RGB));
    s.blendSrcAlpha = static_cast<GLenum>(integer(GL_BLEND_SRC_ALPHA));
    s.blendDstAlpha = static_cast<GLenum>(integer(GL_BLEND_DST_ALPHA));
    s.blendEquationRgb = static_cast<GLenum>(integer(GL_BLEND_EQUATION_RGB));
    s.blendEquationAlpha = static_cast<GLenum>(integer(GL_BLEND_EQUATION_ALPHA));
    // These factors depend on glBlendColor, which State does not hold. With blending off they have
    // no effect and are let through.
    for (GLenum f : {s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha})
      if (f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR || f == GL_CONSTANT_ALPHA ||
          f == GL_ONE_MINUS_CONSTANT_ALPHA)
        if (s.blend) fail("a constant blend colour");
    s.cullFace = static_cast<GLenum>(integer(GL_CULL_FACE_MODE));
    s.frontFace = static_cast<GLenum>(integer(GL_FRONT_FACE));
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.offsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.offsetUnits);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
  }

  // Runs `read` with `texture` bound on the active unit, then puts the binding back.
  template <class Read>
  void withTexture(GLuint texture, Read&& read) {
    // The caller's binding must be back before the recorded call is passed on, or the draw would
    // sample another texture.
    const GLuint bound = static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D));
    glBindTexture(GL_TEXTURE_2D, texture);
    read();
    glBindTexture(GL_TEXTURE_2D, bound);
  }

  // Works on the texture bound by withTexture(). Size and format are those of level 0; pixels are
  // left to sampled(), so a render target gets none.
  void readSampling(Texture& t) {
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &t.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &t.magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &t.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t.wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &t.compareMode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &t.compareFunc);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &t.baseLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &t.maxLevel);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    t.internalFormat = static_cast<GLenum>(format);
    if (pixelFormat(t.internalFormat).bytes == 0)
      fail("a texture of internal format 0x" + hex(t.internalFormat));
  }

  // A texture an attachment names: drawn into this frame, so the replay draws it too.
  int32_t renderTarget(GLuint name) {
    // By name alone: what the target holds is the replay's to draw, so however often it is
    // attached or filled it keeps one entry.
    if (auto it = targets_.find(name); it != targets_.end()) return it->second;
    Texture t;
    t.renderTarget = 1;
    withTexture(name, [&] { readSampling(t); });
    capture.textures.push_back(t);
    return targets_[name] = static_cast<int32_t>(capture.textures.size() - 1);
  }

  // A texture a draw samples: a render target's by name, any other's by its pixels.
  int32_t sampled(GLuint name) {
    if (name == 0) return -1;
    // Checked before any pixels are read: a target's contents come from the replay's own passes,
    // and a read-back would freeze them at this moment.
    if (auto it = targets_.find(name); it != targets_.end()) return it->second;
    Texture t;
    std::vector<std::vector<uint8_t>> levels;
    // With a pack buffer bound, glGetTexImage would take pixels.data() as an offset into it and
    // fill nothing here.
    if (integer(GL_PIXEL_PACK_BUFFER_BINDING) != 0) fail("a pixel pack buffer is bound");
    const GLint pack = integer(GL_PACK_ALIGNMENT);
    // The vectors are sized for rows without padding. At the default alignment of 4, a row of 3
    // one-byte pixels would take 4 bytes and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    withTexture(name, [&] {
      readSampling(t);
      const PixelFormat px = pixelFormat(t.internalFormat);
      if (px.bytes == 0) return;
      // Walks up the mip chain until a level has no size: a 16 by 16 texture with full mipmaps
      // gives levels 0 to 4 (16, 8, 4, 2, 1) and stops at 5.
      for (int level = 0;; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w == 0 || h == 0) break;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * px.bytes);
        glGetTexImage(GL_TEXTURE_2D, level, px.format, px.type, pixels.data());
        levels.push_back(std::move(pixels));
      }
    });
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    // The key covers every level in order and the sampling parameters, so the same texture with
    // another filter or new pixels gets an entry of its own.
    uint64_t h = 0;
    for (const auto& l : levels) h = h * 31 + hashBytes(l);
    for (int32_t p : {t.minFilter, t.magFilter, t.wrapS, t.wrapT, t.compareMode, t.compareFunc, t.baseLevel,
                      t.maxLevel})
      h = h * 31 + static_cast<uint32_t>(p);
    if (auto it = textures_.find({name, h}); it != textures_.end()) return it->second;
    for (auto& l : levels) {
      t.levels.push_back(static_cast<int32_t>(capture.blobs.size()));
      capture.blobs.push_back(std::move(l));
    }
    capture.textures.push_back(t);
    return textures_[{name, h}] = static_cast<int32_t>(capture.textures.size() - 1);
  }

  int32_t renderbuffer(GLuint name) {
    if (auto it = renderbuffers_.find(name); it != renderbuffers_.end()) return it->second;
    const GLuint bound = static_cast<GLuint>(integer(GL_RENDERBUFFER_BINDING));
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    Renderbuffer r;
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &r.width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &r.height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &r.samples);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    r.internalFormat = static_cast<GLenum>(format);
    glBindRenderbuffer(GL_RENDERBUFFER, bound);
    capture.renderbuffers.push_back(r);
    return renderbuffers_[name] = static_cast<int32_t>(capture.renderbuffers.size() - 1);
  }

  // Reads one attachment of the framebuffer bound to `target`, and enters the object in its table
  // the first time it is met. An empty point gives the default Attachment, GL_NONE and -1.
  Attachment attachment(GLenum target, GLenum point) {
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return {};
    glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    const GLuint object = static_cast<GLuint>(name);
    if (type == GL_TEXTURE) {
      GLint level = 0;
      glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
      // An Attachment stores no level, so a replay could only attach level 0.
      if (level != 0) fail("an attachment of a texture's level " + std::to_string(level));
      return {GL_TEXTURE, renderTarget(object)};
    }
    if (type == GL_RENDERBUFFER) return {GL_RENDERBUFFER, renderbuffer(object)};
    fail("an attachment of type 0x" + hex(static_cast<GLenum>(type)));
    return {};
  }

  // `name` must be the framebuffer bound to `target`, since all queries go through the binding.
  // Attachments are read the first time only; the draw or read buffer is checked at each command.
  int32_t framebuffer(GLuint name, GLenum target) {
    if (name == 0) return -1;
    auto it = framebuffers_.find(name);
    if (it == framebuffers_.end()) {
      Framebuffer f;
      f.colour = attachment(target, GL_COLOR_ATTACHMENT0);
      f.depth = attachment(target, GL_DEPTH_ATTACHMENT);
      const Attachment stencil = attachment(target, GL_STENCIL_ATTACHMENT);
      // The same object yields the same kind and index, so equality here means one packed
      // depth-stencil image serves both points.
      if (stencil.kind != GL_NONE && !(stencil == f.depth)) fail("a stencil attachment of its own");
      f.depthStencil = stencil.kind != GL_NONE;
      for (GLenum more = GL_COLOR_ATTACHMENT1; more <= GL_COLOR_ATTACHMENT3; ++more) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(target, more, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_NONE) fail("more than one colour attachment");
      }
      capture.framebuffers.push_back(f);
      it = framebuffers_.emplace(name, static_cast<int32_t>(capture.framebuffers.size() - 1)).first;
    }
    // Which buffer it draws to and reads from is the framebuffer's own state; it
    // must not change within the frame (the replay sets it once).
    Framebuffer& f = capture.framebuffers[static_cast<size_t>(it->second)];
    GLenum& kept = target == GL_DRAW_FRAMEBUFFER ? f.drawBuffer : f.readBuffer;
    const GLenum now = static_cast<GLenum>(integer(target == GL_DRAW_FRAMEBUFFER ? GL_DRAW_BUFFER0 : GL_READ_BUFFER));
    static constexpr GLenum kUnset = GL_NONE;
    // GL_NONE doubles as "not seen yet", so the side not bound so far is filled in when it first
    // is. A depth-only framebuffer with no draw buffer simply stays at GL_NONE.
    if (kept == kUnset) kept = now;
    else if (kept != now) fail("a framebuffer's draw or read buffer changed within the frame");
    return it->second;
  }

  // Copies the whole buffer at every use and lets the hash decide whether it is new. It binds to
  // GL_COPY_READ_BUFFER, which neither vertex arrays nor draws look at, and restores that binding.
  int32_t buffer(GLuint name) {
    if (name == 0) return -1;
    const GLuint bound = static_cast<GLuint>(integer(GL_COPY_READ_BUFFER_BINDING));
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    GLint64 size = 0;
    glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, bound);
    const auto key = std::make_tuple(name, hashBytes(bytes), bytes.size());
    if (auto it = buffers_.find(key); it != buffers_.end()) return it->second;
    capture.blobs.push_back(std::move(bytes));
    return buffers_[key] = static_cast<int32_t>(capture.blobs.size() - 1);
  }

  void readProgram(Command& c) {
    const GLuint name = static_cast<GLuint>(integer(GL_CURRENT_PROGRAM));
    if (name == 0) return fail("a draw with no program");
    auto it = programs_.find(name);
    if (it == programs_.end()) it = programs_.emplace(name, describeProgram(name)).first;
    c.program = it->second;
    // Stays valid through the loop: sampled() adds to the texture and blob tables, not to the
    // programs.
    const Program& p = capture.programs[static_cast<size_t>(c.program)];
    const GLint activeUnit = integer(GL_ACTIVE_TEXTURE);
    for (const UniformSlot& u : p.uniforms) {
      UniformValue v{};
      const GLint location = glGetUniformLocation(name, u.name.c_str());
      const UniformType* t = uniformType(u.type);
      // The bits are stored as they come, floats included, and words beyond the type's size stay
      // zero: a vec3 uses 3 of 16.
      if (t->floats) glGetUniformfv(name, location, reinterpret_cast<GLfloat*>(v.data()));
      else glGetUniformiv(name, location, reinterpret_cast<GLint*>(v.data()));
      // Pushed for every slot, samplers too, so that c.uniforms[i] belongs to p.uniforms[i].
      c.uniforms.push_back(v);
      if (!isSampler(u.type)) continue;
      // A sampler's value is its texture unit: 2 means GL_TEXTURE0 + 2. The unit is made active
      // because the binding queries answer for the active one.
      const int32_t unit = static_cast<int32_t>(v[0]);
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      // A sampler object would override the filter, wrap and compare settings read from the
      // texture.
      if (integer(GL_SAMPLER_BINDING) != 0) fail("a sampler object on unit " + std::to_string(unit));
      c.textures.emplace_back(unit, sampled(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D))));
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
  }

  int32_t describeProgram(GLuint name) {
    Program p;
    GLuint shaders[8]{};
    GLsizei count = 0;
    glGetAttachedShaders(name, 8, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
      Shader s;
      GLint type = 0, length = 0;
      glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
      // This length counts the terminating null, while `got` does not: a source of 100 characters
      // gives 101 and 100, and the resize drops the extra byte.
      glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
      s.type = static_cast<GLenum>(type);
      std::string source(static_cast<size_t>(length), '\0');
      GLsizei got = 0;
      if (length > 0) glGetShaderSource(shaders[i], length, &got, source.data());
      source.resize(static_cast<size_t>(got));
      s.source = std::move(source);
      p.shaders.push_back(std::move(s));
    }
    // Shaders deleted after linking are detached with them: nothing left to rebuild.
    if (p.shaders.empty()) fail("a program whose shaders are gone");
    if (integer(GL_MAX_VERTEX_ATTRIBS) < 1) fail("no vertex attributes");
    GLint blocks = 0, attributes = 0, uniforms = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    if (blocks != 0) fail("a program with uniform blocks");
    glGetProgramiv(name, GL_ACTIVE_ATTRIBUTES, &attributes);
    for (GLint i = 0; i < attributes; ++i) {
      char buf[256];
      GLint size = 0;
      GLenum type = 0;
      glGetActiveAttrib(name, static_cast<GLuint>(i), sizeof buf, nullptr, &size, &type, buf);
      // Built-ins such as gl_VertexID can be listed as active attributes but have no location to
      // bind.
      if (std::string_view(buf).starts_with("gl_")) continue;
      p.attributes.emplace_back(buf, glGetAttribLocation(name, buf));
    }
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
      char buf[256];
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(name, static_cast<GLuint>(i), sizeof buf, nullptr, &size, &type, buf);
      if (!uniformType(type)) {
        fail(std::string("uniform ") + buf + " of type 0x" + hex(type));
        continue;
      }
      std::string base = buf;
      // An array is reported once, as "colours[0]" with its size: with size 2 the base is
      // "colours" and the slots are "colours[0]" and "colours[1]". An array of one keeps its
      // "[0]", since base and buf then differ.
      if (base.ends_with("[0]")) base.resize(base.size() - 3);
      if (size == 1 && base == buf) p.uniforms.push_back({base, type});
      else for (GLint k = 0; k < size; ++k) p.uniforms.push_back({base + "[" + std::to_string(k) + "]", type});
    }
    capture.programs.push_back(std::move(p));
    return static_cast<int32_t>(capture.programs.size() - 1);
  }

  // Gathers the enabled arrays, the generic values standing in for missing ones, and the index
  // buffer, then reuses an equal entry if there is one. readProgram() must have set c.program.
  void readVertexInput(Command& c) {
    VertexInput in;
    const GLint attributes = integer(GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
      const GLuint index = static_cast<GLuint>(i);
      GLint enabled = 0;
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      if (!enabled) continue;
      Attribute a;
      a.index = index;
      GLint type = 0, divisor = 0, buffer = 0;
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
      glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
      void* pointer = nullptr;
      glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
      a.type = static_cast<GLenum>(type);
      a.divisor = static_cast<uint32_t>(divisor);
      // With a buffer bound to the attribute this pointer is a byte offset into it.
      a.offset = reinterpret_cast<uintptr_t>(pointer);
      if (buffer == 0) fail("a vertex attribute read from client memory");
      a.buffer = this->buffer(static_cast<GLuint>(buffer));
      in.attributes.push_back(a);
    }
    // What the program reads with no array behind it: the current generic value.
    for (const auto& [name, location] : capture.programs[static_cast<size_t>(c.program)].attributes) {
      if (location < 0) continue;
      bool fed = false;
      for (const Attribute& a : in.attributes) fed = fed || a.index == static_cast<uint32_t>(location);
      if (fed) continue;
      ConstantAttribute k;
      k.index = static_cast<uint32_t>(location);
      glGetVertexAttribfv(k.index, GL_CURRENT_VERTEX_ATTRIB, k.value.data());
      in.constants.push_back(k);
    }
    if (c.indexed) {
      // The element binding belongs to the vertex array object, so it is the one this draw uses.
      // Draws without indices leave `elements` at -1.
      const GLuint elements = static_cast<GLuint>(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
      if (elements == 0) fail("indices read from client memory");
      in.elements = buffer(elements);
    }
    // Compared by value, blob indices included: two vertex arrays with the same layout and data
    // share one entry, and a buffer refilled between draws leads to a new one.
    for (size_t i = 0; i < capture.vertexInputs.size(); ++i)
      if (capture.vertexInputs[i] == in) {
        c.vertexInput = static_cast<int32_t>(i);
        return;
      }
    capture.vertexInputs.push_back(std::move(in));
    c.vertexInput = static_cast<int32_t>(capture.vertexInputs.size() - 1);
  }

};

// GL entry points carry no user pointer, so the hooks reach the recording through this global.
// They use it unchecked: it must be set whenever they are installed.
Recording* active = nullptr;

// The entry points swapped, and what they were.
struct EntryPoints {
  // current() and recorders() fill these by position, so a new member must go into both at the
  // same place, and into install().
  decltype(epoxy_glDrawArrays) drawArrays;
  decltype(epoxy_glDrawElements) drawElements;
  decltype(epoxy_glDrawElementsInstanced) drawElementsInstanced;
  decltype(epoxy_glDrawArraysInstanced) drawArraysInstanced;
  decltype(epoxy_glDrawRangeElements) drawRangeElements;
  decltype(epoxy_glMultiDrawArrays) multiDrawArrays;
  decltype(epoxy_glMultiDrawElements) multiDrawElements;
  decltype(epoxy_glClear) clear;
  decltype(epoxy_glBlitFramebuffer) blitFramebuffer;
  decltype(epoxy_glClearBufferfv) clearBufferfv;
  decltype(epoxy_glFlush) flush;
};
// `saved` is what libepoxy's pointers held before, for finish() to restore; `original` is what the
// hooks call.
EntryPoints original{}, saved{};

template <class Pointer>
Pointer real(const char* name) {
  return reinterpret_cast<Pointer>(SDL_GL_GetProcAddress(name));
}
// Only the six calls the hooks pass on are looked up; the other five members stay null.
EntryPoints realEntryPoints() {
  EntryPoints e{};
  e.drawArrays = real<decltype(e.drawArrays)>("glDrawArrays");
  e.drawElements = real<decltype(e.drawElements)>("glDrawElements");
  e.drawElementsInstanced = real<decltype(e.drawElementsInstanced)>("glDrawElementsInstanced");
  e.clear = real<decltype(e.clear)>("glClear");
  e.blitFramebuffer = real<decltype(e.blitFramebuffer)>("glBlitFramebuffer");
  e.flush = real<decltype(e.flush)>("glFlush");
  return e;
}

EntryPoints current() {
  return {epoxy_glDrawArrays, epoxy_glDrawElements, epoxy_glDrawElementsInstanced,
          epoxy_glDrawArraysInstanced, epoxy_glDrawRangeElements, epoxy_glMultiDrawArrays,
          epoxy_glMultiDrawElements, epoxy_glClear, epoxy_glBlitFramebuffer, epoxy_glClearBufferfv,
          epoxy_glFlush};
}
// libepoxy's gl names are macros for these pointers, so replacing them redirects the calls made
// through it. The queries and binds Recording makes are not among them, so it does not record
// itself.
void install(const EntryPoints& e) {
  epoxy_glDrawArrays = e.drawArrays;
  epoxy_glDrawElements = e.drawElements;
  epoxy_glDrawElementsInstanced = e.drawElementsInstanced;
  epoxy_glDrawArraysInstanced = e.drawArraysInstanced;
  epoxy_glDrawRangeElements = e.drawRangeElements;
  epoxy_glMultiDrawArrays = e.multiDrawArrays;
  epoxy_glMultiDrawElements = e.multiDrawElements;
  epoxy_glClear = e.clear;
  epoxy_glBlitFramebuffer = e.blitFramebuffer;
  epoxy_glClearBufferfv = e.clearBufferfv;
  epoxy_glFlush = e.flush;
}
EntryPoints recorders();

// Each hook reads the state, then passes the call on.
void recordDrawArrays(GLenum mode, GLint first, GLsizei count) {
  Command c;
  c.mode = mode, c.first = first, c.count = count;
  // Recorded before the call runs, so buffers and textures are read as this draw sees them.
  active->draw(std::move(c));
  original.drawArrays(mode, first, count);
}
void recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  Command c;
  c.mode = mode, c.count = count, c.indexed = 1, c.indexType = type;
  // An offset into the element buffer; readVertexInput() refuses a draw with none bound, where
  // this would be an address.
  c.indexOffset = reinterpret_cast<uintptr_t>(indices);
  active->draw(std::move(c));
  original.drawElements(mode, count, type, indices);
}
void recordDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                            GLsizei instances) {
  Command c;
  c.mode = mode, c.count = count, c.indexed = 1, c.indexType = type, c.instances = instances;
  c.indexOffset = reinterpret_cast<uintptr_t>(indices);
  active->draw(std::move(c));
  original.drawElementsInstanced(mode, count, type, indices, instances);
}
void recordClear(GLbitfield mask) {
  active->clear(mask);
  original.clear(mask);
}
void recordBlit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                           GLint dy1, GLbitfield mask, GLenum filter) {
  active->blit({sx0, sy0, sx1, sy1}, {dx0, dy0, dx1, dy1}, mask, filter);
  original.blitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}
// Where the frame was handed to the rasteriser: the floor hands over at the same points.
void recordFlush() {
  active->flush();
  original.flush();
}
// Calls the capture does not know: the frame is not captured, and says so.
void unknownDrawArraysInstanced(GLenum, GLint, GLsizei, GLsizei) {
  // Not passed on, so this draw is missing from the window too; `original` has no pointer for it.
  active->fail("glDrawArraysInstanced");
}
void unknownDrawRangeElements(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) {
  active->fail("glDrawRangeElements");
}
void unknownMultiDrawArrays(GLenum, const GLint*, const GLsizei*, GLsizei) {
  active->fail("glMultiDrawArrays");
}
void unknownMultiDrawElements(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei) {
  active->fail("glMultiDrawElements");
}
void unknownClearBufferfv(GLenum, GLint, const GLfloat*) { active->fail("glClearBufferfv"); }

EntryPoints recorders() {
  return {recordDrawArrays, recordDrawElements, recordDrawElementsInstanced, unknownDrawArraysInstanced,
          unknownDrawRangeElements, unknownMultiDrawArrays, unknownMultiDrawElements, recordClear,
          recordBlit, unknownClearBufferfv, recordFlush};
}

}  // namespace

// A recorder dropped while recording still puts the pointers back, or the hooks would go on using
// a Recording nobody finishes.
FrameRecorder::~FrameRecorder() {
  if (recording_) finish();
}

void FrameRecorder::start(int width, int height) {
  if (active) {
    error_ = "another recorder is recording";
    return;
  }
  error_.clear();
  active = new Recording;
  active->capture.width = width;
  active->capture.height = height;
  // The calls passed on go to the GL library's own entry points, not libepoxy's: an
  // entry point libepoxy has not resolved yet would call the hook again.
  saved = current();
  original = realEntryPoints();
  if (!original.drawArrays || !original.drawElements || !original.drawElementsInstanced || !original.clear ||
      !original.blitFramebuffer || !original.flush) {
    error_ = "the GL library's entry points were not found";
    delete std::exchange(active, nullptr);
    return;
  }
  // Last, once `active` and `original` are both in place, as the hooks use them from the next call
  // on.
  install(recorders());
  recording_ = true;
}

Capture FrameRecorder::finish() {
  if (!recording_) return {};
  // Before `active` is cleared: a hook called after that would follow a null pointer.
  install(saved);
  recording_ = false;
  Recording* r = std::exchange(active, nullptr);
  Capture c = std::move(r->capture);
  error_ = r->error;
  delete r;
  if (c.commands.empty() && error_.empty()) error_ = "nothing was drawn";
  // The picture the frame left in the window, to check the replay against.
  const GLint read = integer(GL_READ_FRAMEBUFFER_BINDING), pack = integer(GL_PACK_ALIGNMENT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Four bytes a pixel: a 64 by 64 window gives 16384. The pixels are read at this point, so
  // finish() has to come before the window is swapped, which leaves the back buffer undefined.
  c.picture.resize(static_cast<size_t>(c.width) * c.height * 4);
  glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, c.picture.data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return c;
}

}  // namespace floor_capture
