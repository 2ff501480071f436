/*
 * Rebuilds a captured frame's GL objects in the current context and draws the frame again from
 * flat lists of ready-made GL calls. Construction creates the objects, then turns the commands
 * into two lists, one for the first frame and one for the frames after it, leaving out state that
 * is already set. Drawing a frame only walks a list, so the comparing is done beforehand. The
 * lists hold this context's GL names and pointers into the stored capture, so the objects must
 * exist before planning and the capture must stay unchanged afterwards. When replays take turns in
 * one context, `follow` plans the later frames again from the state another replay ends in.
 */
#include "frame_replay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace floor_capture {
namespace {

// Returns a shader the caller must delete. On failure the shader is deleted here before the throw,
// and the message carries at most 2047 characters of the driver's log.
GLuint compile(GLenum type, const std::string& source) {
  const GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048]{};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error("a captured shader does not compile here: " + std::string(log));
  }
  return s;
}

}  // namespace

// What the replay has set so far; nullopt: not known yet (the first frame sets it).
struct FrameReplay::Tracker {
  // Framebuffers, programs and vertex arrays are remembered by their index in the capture, not by
  // GL name, so these values mean nothing to another replay. The unit counts from 0; GL_TEXTURE0
  // is added when the call is planned.
  std::optional<int32_t> drawFramebuffer, readFramebuffer, program, vertexArray, activeUnit;
  std::optional<std::array<GLint, 4>> viewport;
  std::map<GLenum, bool> enabled;
  std::optional<bool> depthMask;
  std::optional<std::array<int32_t, 4>> colourMask;
  std::optional<GLenum> depthFunc, cullFace, frontFace;
  std::optional<std::array<GLenum, 4>> blendFunc;
  std::optional<std::array<GLenum, 2>> blendEquation;
  std::optional<std::array<float, 2>> polygonOffset;
  std::optional<std::array<float, 4>> clearColour;
  std::optional<double> clearDepth;
  std::map<int32_t, int32_t> textures;                          // unit -> texture
  // Keyed by program as well as slot, because GL keeps uniform values in the program object: they
  // survive a switch to another program and back.
  std::map<std::pair<int32_t, size_t>, UniformValue> uniforms;  // program, slot
  std::map<uint32_t, std::array<float, 4>> constants;
};

FrameReplay::FrameReplay(Capture capture) : capture_(std::move(capture)) {
  // Must come before any planning: `plan` writes the GL names and uniform locations made here
  // straight into the calls.
  createObjects();
  for (const Command& c : capture_.commands) {
    if (c.kind != Command::Draw) continue;
    ++drawCalls_;
    triangles_ += floor_capture::triangles(c);
  }
  // The first frame from nothing known, then a frame as every later one starts: with
  // the state the frame before ended in.
  Tracker t;
  // One tracker runs through both passes. If all commands share one viewport, the first pass emits
  // it once and the second not at all; if two viewports alternate, an even number of changes makes
  // both passes emit them, since the frame starts with the other one set.
  for (const Command& c : capture_.commands) plan(c, t, first_);
  for (const Command& c : capture_.commands) plan(c, t, steady_);
  end_ = std::make_unique<Tracker>(std::move(t));
}

// Plans the later frames again for the case where a frame of `previous` is drawn just before each
// of them. Only the steady list changes; the first frame's list assumes nothing about the state
// and stays valid. The end state is updated too, so a third replay can follow this one.
void FrameReplay::follow(const FrameReplay& previous) {
  // Uniforms live in this replay's programs: as its own frame left them.
  Tracker t = *previous.end_;
  // The first frame's list has set these uniforms by the time the steady list runs, and the other
  // replay draws with its own programs, so they still hold.
  t.uniforms = end_->uniforms;
  // Index 0 here and index 0 in the other replay are different GL objects. Keeping the old indices
  // would make `plan` take the other replay's object for its own and skip the bind. Plain values
  // such as the viewport or the active unit carry over.
  t.drawFramebuffer.reset(), t.readFramebuffer.reset(), t.program.reset(), t.vertexArray.reset();
  t.textures.clear();
  steady_.clear();
  for (const Command& c : capture_.commands) plan(c, t, steady_);
  *end_ = std::move(t);
}

// Needs the GL context the objects were made in to be current.
FrameReplay::~FrameReplay() {
  for (GLuint b : blobBuffers_) if (b) glDeleteBuffers(1, &b);
  glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers_.size()), renderbuffers_.data());
  glDeleteFramebuffers(static_cast<GLsizei>(framebuffers_.size()), framebuffers_.data());
  glDeleteVertexArrays(static_cast<GLsizei>(vertexArrays_.size()), vertexArrays_.data());
  for (GLuint p : programs_) glDeleteProgram(p);
}

// Gives the GL buffer holding a blob's bytes, uploading it on first use, so inputs that share a
// blob share one buffer and blobs used only as texture levels get none. A negative index means no
// buffer and gives 0.
GLuint FrameReplay::bufferFor(int32_t blob) {
  if (blob < 0) return 0;
  if (blobBuffers_.empty()) blobBuffers_.assign(capture_.blobs.size(), 0);
  GLuint& b = blobBuffers_.at(static_cast<size_t>(blob));
  if (!b) {
    const auto& bytes = capture_.blobs[static_cast<size_t>(blob)];
    glGenBuffers(1, &b);
    // Uploads through the copy target because binding to GL_ELEMENT_ARRAY_BUFFER would change the
    // vertex array bound at that moment.
    glBindBuffer(GL_COPY_WRITE_BUFFER, b);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
  }
  return b;
}

// Creates everything in capture order, so an index in the capture is also the index in the
// matching vector of names. Textures and renderbuffers come before the framebuffers that attach
// them. Throws when the driver does not accept something.
void FrameReplay::createObjects() {
  // Rows in the blobs follow each other without padding. With GL's default alignment of 4, a row
  // of five 3-byte pixels would be stepped over as 16 bytes instead of 15.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Texture& t : capture_.textures) {
    GLuint name = 0;
    glGenTextures(1, &name);
    textures_.push_back(name);
    glBindTexture(GL_TEXTURE_2D, name);
    const PixelFormat px = pixelFormat(t.internalFormat);
    if (px.bytes == 0) throw std::runtime_error("a texture of unknown format 0x" + hex(t.internalFormat));
    // A render target gets storage for level 0 only and no contents; its pixels come from the
    // frame's own commands.
    if (t.renderTarget) {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(t.internalFormat), t.width, t.height, 0, px.format,
                   px.type, nullptr);
    } else {
      for (size_t level = 0; level < t.levels.size(); ++level) {
        // Each level halves the size but stops at 1: a 256x64 texture at level 7 is 2x1, since 64
        // >> 7 is 0.
        const GLsizei w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(t.internalFormat), w, h, 0,
                     px.format, px.type, capture_.blobs.at(static_cast<size_t>(t.levels[level])).data());
      }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, t.compareMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, t.compareFunc);
    // The level range matters for completeness: GL's default maximum is 1000, so a mipmapped
    // filter on a texture with a short chain of levels would otherwise make it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, t.baseLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.maxLevel);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  for (const Renderbuffer& r : capture_.renderbuffers) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    renderbuffers_.push_back(name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    // With 0 samples this is the same as plain, single-sampled storage, so one call serves both
    // kinds.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, r.samples, r.internalFormat, r.width, r.height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Attaches level 0 of a texture, or a renderbuffer, to the bound framebuffer. Any other kind
  // leaves the point empty, as in a framebuffer with depth only.
  auto attach = [&](GLenum point, const Attachment& a) {
    if (a.kind == GL_TEXTURE)
      glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, textures_.at(static_cast<size_t>(a.object)), 0);
    else if (a.kind == GL_RENDERBUFFER)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER,
                                renderbuffers_.at(static_cast<size_t>(a.object)));
  };
  for (const Framebuffer& f : capture_.framebuffers) {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    framebuffers_.push_back(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    attach(GL_COLOR_ATTACHMENT0, f.colour);
    attach(f.depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, f.depth);
    // Draw and read buffers belong to the framebuffer and are set before the status check: one
    // without a colour attachment can count as incomplete while its draw buffer still names that
    // attachment.
    glDrawBuffers(1, &f.drawBuffer);
    glReadBuffer(f.readBuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
      throw std::runtime_error("a captured framebuffer is incomplete here: 0x" + hex(status));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (const Program& p : capture_.programs) {
    const GLuint program = glCreateProgram();
    programs_.push_back(program);
    for (const Shader& s : p.shaders) {
      const GLuint shader = compile(s.type, s.source);
      glAttachShader(program, shader);
      // Only marks the shader for deletion; GL keeps it while it is attached, so it goes away with
      // the program.
      glDeleteShader(shader);
    }
    // Bound locations take effect only at the next link, so this must precede it. The vertex
    // inputs below use the captured indices and would feed the wrong attributes if the linker
    // chose its own.
    for (const auto& [name, location] : p.attributes)
      if (location >= 0) glBindAttribLocation(program, static_cast<GLuint>(location), name.c_str());
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048]{};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      throw std::runtime_error("a captured program does not link here: " + std::string(log));
    }
    // Uniform locations are asked for again, since this link may number them differently. The list
    // runs parallel to the program's uniform slots, with -1 for a name that is not active here.
    std::vector<GLint>& where = locations_.emplace_back();
    for (const UniformSlot& u : p.uniforms) where.push_back(glGetUniformLocation(program, u.name.c_str()));
  }
  for (const VertexInput& in : capture_.vertexInputs) {
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    vertexArrays_.push_back(vao);
    glBindVertexArray(vao);
    for (const Attribute& a : in.attributes) {
      // The pointer call below stores the buffer bound at this moment in the vertex array, so the
      // bind has to come first for each attribute.
      glBindBuffer(GL_ARRAY_BUFFER, bufferFor(a.buffer));
      const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
      // Integer attributes need their own call; the other one would hand the shader values
      // converted to float.
      if (a.integer) glVertexAttribIPointer(a.index, a.size, a.type, a.stride, at);
      else glVertexAttribPointer(a.index, a.size, a.type, static_cast<GLboolean>(a.normalized), a.stride, at);
      glVertexAttribDivisor(a.index, a.divisor);
      glEnableVertexAttribArray(a.index);
    }
    // The element buffer binding is part of the vertex array, so it has to be made while that
    // array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferFor(in.elements));
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // GL holds an error until it is asked for, so one check covers all the calls above. An error
  // left pending by earlier code would be reported here too.
  if (glGetError() != GL_NO_ERROR) throw std::runtime_error("the driver refused an object of the capture");
}

// Appends to `out` the calls that take GL from the state in `t` to the one command `c` needs, then
// the command itself, and updates `t` to match. Makes no GL calls.
void FrameReplay::plan(const Command& c, Tracker& t, std::vector<Op>& out) const {
  if (c.kind == Command::Flush) {
    Op op{};
    op.code = Op::Flush;
    out.push_back(op);
    return;
  }
  auto emit = [&](Op::Code code, GLenum e = 0, std::array<GLint, 4> i = {}, std::array<float, 2> f = {},
                  const void* p = nullptr) {
    Op op{code, e, {i[0], i[1], i[2], i[3]}, {f[0], f[1]}, p};
    out.push_back(op);
  };
  // Calls `issue` when `want` differs from what is set, and remembers it.
  auto set = [&](auto& slot, const auto& want, auto&& issue) {
    if (slot && *slot == want) return;
    slot = want;
    issue();
  };
  const State& s = c.state;
  // A negative index stands for the window's own framebuffer, GL name 0.
  auto fb = [&](int32_t f) { return f < 0 ? GLint{0} : static_cast<GLint>(framebuffers_[static_cast<size_t>(f)]); };
  set(t.drawFramebuffer, s.drawFramebuffer,
      [&] { emit(Op::DrawFramebuffer, 0, {fb(s.drawFramebuffer)}); });
  set(t.readFramebuffer, s.readFramebuffer,
      [&] { emit(Op::ReadFramebuffer, 0, {fb(s.readFramebuffer)}); });
  set(t.viewport, std::array<GLint, 4>{s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]},
      [&] { emit(Op::Viewport, 0, {s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]}); });
  set(t.colourMask, std::array<int32_t, 4>{s.colourMask[0], s.colourMask[1], s.colourMask[2], s.colourMask[3]},
      [&] { emit(Op::ColourMask, 0, {s.colourMask[0], s.colourMask[1], s.colourMask[2], s.colourMask[3]}); });
  set(t.depthMask, s.depthMask != 0, [&] { emit(Op::DepthMask, 0, {s.depthMask}); });
  // The write masks planned above apply to clears as well as draws, so a clear needs them set; the
  // clear values matter to no other command and are planned only here.
  if (c.kind == Command::Clear) {
    set(t.clearColour, std::array<float, 4>{s.clearColour[0], s.clearColour[1], s.clearColour[2], s.clearColour[3]},
        [&] { emit(Op::ClearColour, 0, {}, {}, s.clearColour); });
    set(t.clearDepth, s.clearDepth, [&] { emit(Op::ClearDepth, 0, {}, {}, &s.clearDepth); });
    emit(Op::Clear, 0, {static_cast<GLint>(c.mask)});
    return;
  }
  if (c.kind == Command::Blit) {
    // A blit takes ten values, more than an op has room for, so the op points at the command in
    // the capture.
    emit(Op::Blit, 0, {}, {}, &c);
    return;
  }
  auto capability = [&](GLenum cap, int32_t on) {
    auto it = t.enabled.find(cap);
    // A capability not in the map is unknown, so its first use is emitted even when it is to be
    // switched off.
    if (it != t.enabled.end() && it->second == (on != 0)) return;
    t.enabled[cap] = on != 0;
    emit(on ? Op::Enable : Op::Disable, cap);
  };
  capability(GL_DEPTH_TEST, s.depthTest);
  capability(GL_BLEND, s.blend);
  capability(GL_CULL_FACE, s.cull);
  capability(GL_POLYGON_OFFSET_FILL, s.polygonOffset);
  // Only what the capabilities switched on read: the rest may differ freely.
  if (s.depthTest) set(t.depthFunc, s.depthFunc, [&] { emit(Op::DepthFunc, s.depthFunc); });
  // Skipped state leaves the tracker alone. If draws one and three blend with the same function
  // and draw two has blending off with another, the function is emitted once.
  if (s.blend) {
    set(t.blendFunc, std::array<GLenum, 4>{s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha}, [&] {
      emit(Op::BlendFunc, 0,
           {static_cast<GLint>(s.blendSrcRgb), static_cast<GLint>(s.blendDstRgb),
            static_cast<GLint>(s.blendSrcAlpha), static_cast<GLint>(s.blendDstAlpha)});
    });
    set(t.blendEquation, std::array<GLenum, 2>{s.blendEquationRgb, s.blendEquationAlpha}, [&] {
      emit(Op::BlendEquation, 0,
           {static_cast<GLint>(s.blendEquationRgb), static_cast<GLint>(s.blendEquationAlpha)});
    });
  }
  if (s.cull) {
    set(t.cullFace, s.cullFace, [&] { emit(Op::CullFace, s.cullFace); });
    set(t.frontFace, s.frontFace, [&] { emit(Op::FrontFace, s.frontFace); });
  }
  if (s.polygonOffset)
    set(t.polygonOffset, std::array<float, 2>{s.offsetFactor, s.offsetUnits},
        [&] { emit(Op::PolygonOffset, 0, {}, {s.offsetFactor, s.offsetUnits}); });
  set(t.program, c.program,
      [&] { emit(Op::UseProgram, 0, {static_cast<GLint>(programs_[static_cast<size_t>(c.program)])}); });
  const Program& p = capture_.programs[static_cast<size_t>(c.program)];
  // Has to follow the program's op, because the uniform calls act on the program in use. Slots
  // without a location are skipped.
  for (size_t slot = 0; slot < p.uniforms.size(); ++slot) {
    const GLint location = locations_[static_cast<size_t>(c.program)][slot];
    if (location < 0) continue;
    auto key = std::make_pair(c.program, slot);
    auto it = t.uniforms.find(key);
    if (it != t.uniforms.end() && it->second == c.uniforms[slot]) continue;
    t.uniforms[key] = c.uniforms[slot];
    emit(Op::Uniform, p.uniforms[slot].type, {location}, {}, c.uniforms[slot].data());
  }
  // The active unit is switched only when a binding really changes. If unit 1 is active and only
  // its texture differs, a single bind is emitted. A negative texture unbinds the unit.
  for (const auto& [unit, texture] : c.textures) {
    auto it = t.textures.find(unit);
    if (it != t.textures.end() && it->second == texture) continue;
    t.textures[unit] = texture;
    set(t.activeUnit, unit, [&] { emit(Op::ActiveTexture, GL_TEXTURE0 + static_cast<GLenum>(unit)); });
    emit(Op::BindTexture, 0, {texture < 0 ? 0 : static_cast<GLint>(textures_[static_cast<size_t>(texture)])});
  }
  const VertexInput& in = capture_.vertexInputs[static_cast<size_t>(c.vertexInput)];
  set(t.vertexArray, c.vertexInput,
      [&] { emit(Op::VertexArray, 0, {static_cast<GLint>(vertexArrays_[static_cast<size_t>(c.vertexInput)])}); });
  // These constant attribute values belong to the context, not to the vertex array, so they are
  // tracked by attribute index alone and stay set when the array changes.
  for (const ConstantAttribute& k : in.constants) {
    auto it = t.constants.find(k.index);
    if (it != t.constants.end() && it->second == k.value) continue;
    t.constants[k.index] = k.value;
    emit(Op::VertexAttrib, 0, {static_cast<GLint>(k.index)}, {}, k.value.data());
  }
  // A byte offset into the element buffer, carried in a GLint, so it has to stay below 2 GiB.
  const GLint offset = static_cast<GLint>(c.indexOffset);
  if (!c.indexed) emit(Op::DrawArrays, c.mode, {c.first, c.count});
  else if (c.instances == 1) emit(Op::DrawElements, c.mode, {c.count, static_cast<GLint>(c.indexType), offset});
  else emit(Op::DrawElementsInstanced, c.mode, {c.count, static_cast<GLint>(c.indexType), offset, c.instances});
}

// Issues the calls in order without comparing or asking GL anything. The result is right only if
// the context is in the state the list was planned from.
void FrameReplay::run(const std::vector<Op>& ops) const {
  for (const Op& op : ops) {
    const GLint* i = op.i;
    switch (op.code) {
      case Op::DrawFramebuffer: glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(i[0])); break;
      case Op::ReadFramebuffer: glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(i[0])); break;
      case Op::Viewport: glViewport(i[0], i[1], i[2], i[3]); break;
      case Op::Enable: glEnable(op.e); break;
      case Op::Disable: glDisable(op.e); break;
      case Op::DepthMask: glDepthMask(static_cast<GLboolean>(i[0])); break;
      case Op::ColourMask:
        glColorMask(static_cast<GLboolean>(i[0]), static_cast<GLboolean>(i[1]), static_cast<GLboolean>(i[2]),
                    static_cast<GLboolean>(i[3]));
        break;
      case Op::DepthFunc: glDepthFunc(op.e); break;
      case Op::BlendFunc:
        glBlendFuncSeparate(static_cast<GLenum>(i[0]), static_cast<GLenum>(i[1]), static_cast<GLenum>(i[2]),
                            static_cast<GLenum>(i[3]));
        break;
      case Op::BlendEquation: glBlendEquationSeparate(static_cast<GLenum>(i[0]), static_cast<GLenum>(i[1])); break;
      case Op::CullFace: glCullFace(op.e); break;
      case Op::FrontFace: glFrontFace(op.e); break;
      case Op::PolygonOffset: glPolygonOffset(op.f[0], op.f[1]); break;
      case Op::ClearColour: {
        const float* c = static_cast<const float*>(op.p);
        glClearColor(c[0], c[1], c[2], c[3]);
        break;
      }
      case Op::ClearDepth: glClearDepth(*static_cast<const double*>(op.p)); break;
      case Op::UseProgram: glUseProgram(static_cast<GLuint>(i[0])); break;
      case Op::VertexArray: glBindVertexArray(static_cast<GLuint>(i[0])); break;
      case Op::ActiveTexture: glActiveTexture(op.e); break;
      case Op::BindTexture: glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(i[0])); break;
      // The op's enum is the uniform's type and decides whether the stored bytes are read as
      // floats or as integers. Each slot sets one element.
      case Op::Uniform: {
        const auto* f = static_cast<const GLfloat*>(op.p);
        const auto* n = static_cast<const GLint*>(op.p);
        switch (op.e) {
          case GL_FLOAT: glUniform1fv(i[0], 1, f); break;
          case GL_FLOAT_VEC2: glUniform2fv(i[0], 1, f); break;
          case GL_FLOAT_VEC3: glUniform3fv(i[0], 1, f); break;
          case GL_FLOAT_VEC4: glUniform4fv(i[0], 1, f); break;
          // Matrices go in untransposed, column by column, which is also the order GL returns them
          // in when read back.
          case GL_FLOAT_MAT2: glUniformMatrix2fv(i[0], 1, GL_FALSE, f); break;
          case GL_FLOAT_MAT3: glUniformMatrix3fv(i[0], 1, GL_FALSE, f); break;
          case GL_FLOAT_MAT4: glUniformMatrix4fv(i[0], 1, GL_FALSE, f); break;
          case GL_INT_VEC2: glUniform2iv(i[0], 1, n); break;
          case GL_INT_VEC3: glUniform3iv(i[0], 1, n); break;
          case GL_INT_VEC4: glUniform4iv(i[0], 1, n); break;
          default: glUniform1iv(i[0], 1, n); break;  // int, bool, samplers
        }
        break;
      }
      case Op::VertexAttrib: glVertexAttrib4fv(static_cast<GLuint>(i[0]), static_cast<const GLfloat*>(op.p)); break;
      case Op::DrawArrays: glDrawArrays(op.e, i[0], i[1]); break;
      case Op::DrawElements:
        glDrawElements(op.e, i[0], static_cast<GLenum>(i[1]),
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(i[2])));
        break;
      case Op::DrawElementsInstanced:
        glDrawElementsInstanced(op.e, i[0], static_cast<GLenum>(i[1]),
                                reinterpret_cast<const void*>(static_cast<uintptr_t>(i[2])), i[3]);
        break;
      case Op::Clear: glClear(static_cast<GLbitfield>(i[0])); break;
      case Op::Flush: glFlush(); break;
      case Op::Blit: {
        const Command& c = *static_cast<const Command*>(op.p);
        glBlitFramebuffer(c.source[0], c.source[1], c.source[2], c.source[3], c.destination[0], c.destination[1],
                          c.destination[2], c.destination[3], c.mask, c.filter);
        break;
      }
    }
  }
}

// Counts planned calls rather than captured commands; each draw command plans exactly one of these
// three ops.
int64_t FrameReplay::drawsPerFrame() const {
  int64_t draws = 0;
  for (const Op& op : steady_)
    draws += op.code == Op::DrawArrays || op.code == Op::DrawElements || op.code == Op::DrawElementsInstanced;
  return draws;
}

int64_t FrameReplay::flushesPerFrame() const {
  return std::count_if(steady_.begin(), steady_.end(), [](const Op& op) { return op.code == Op::Flush; });
}

// The first call sets all the state the frame uses, later ones only the differences. Between calls
// nothing else may change that state, except a replay this one was told to follow.
void FrameReplay::drawFrame() {
  run(frames_ == 0 ? first_ : steady_);
  ++frames_;
}

std::vector<uint8_t> FrameReplay::readPicture() const {
  // Four bytes per pixel, so 640x480 takes 1,228,800. The width is widened first so that the
  // product is computed in size_t. GL fills the rows from the bottom up.
  std::vector<uint8_t> pixels(static_cast<size_t>(capture_.width) * capture_.height * 4);
  GLint read = 0;
  // The steady list may leave out the read framebuffer bind when the last frame ended with the
  // right one, so the binding is saved before reading from the window.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, capture_.width, capture_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Back to what the next frame's commands take as set.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return pixels;
}

}  // namespace floor_capture
