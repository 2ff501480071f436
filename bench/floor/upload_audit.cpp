/*
 * Counts and times what a frame asks of the GL by swapping libepoxy's function pointers for hooks
 * between start() and finish(). Each hook records into the one Audit that `active` points at, then
 * calls the GL library directly through `passOn`. Draw hooks note which buffers and textures are
 * bound, and upload hooks look their target up in those notes to tell whether a draw has already
 * read it. finish() puts the old pointers back, keeps the objects read in the UploadAudit for the
 * frames audited next, and hands out the report.
 */
#include "upload_audit.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

namespace floor_capture {
namespace {

// The GL library's own entry points: the audit's queries and the calls it passes on
// go there, never through libepoxy (whose pointers are the audit's while it runs).
struct Real {
  decltype(epoxy_glGetIntegerv) getIntegerv;
  decltype(epoxy_glGetVertexAttribiv) getVertexAttribiv;
  decltype(epoxy_glActiveTexture) activeTexture;
  decltype(epoxy_glGetTexLevelParameteriv) getTexLevelParameteriv;
};

// The entry points the audit takes over, and what libepoxy had in them.
struct Hooked {
  // The order of these fields matters: current(), start() and the hook list all fill the struct by
  // position. Several entries share a signature (glFlush and glFinish, for one), so swapping two
  // of those would still compile and call the wrong function.
  decltype(epoxy_glDrawArrays) drawArrays;
  decltype(epoxy_glDrawElements) drawElements;
  decltype(epoxy_glDrawElementsInstanced) drawElementsInstanced;
  decltype(epoxy_glBufferData) bufferData;
  decltype(epoxy_glBufferSubData) bufferSubData;
  decltype(epoxy_glMapBufferRange) mapBufferRange;
  decltype(epoxy_glTexImage2D) texImage2D;
  decltype(epoxy_glTexSubImage2D) texSubImage2D;
  decltype(epoxy_glBindFramebuffer) bindFramebuffer;
  decltype(epoxy_glFlush) flush;
  decltype(epoxy_glFinish) finish;
  decltype(epoxy_glReadPixels) readPixels;
  decltype(epoxy_glClientWaitSync) clientWaitSync;
  decltype(epoxy_glGetError) getError;
};

// Needs a current GL context. A name that is not found comes back null, which start() checks for
// before anything is called.
template <class Pointer>
Pointer lookUp(const char* name) {
  return reinterpret_cast<Pointer>(SDL_GL_GetProcAddress(name));
}

Real real{};
// `passOn` is what the hooks call, `saved` what finish() puts back. They are kept apart because a
// libepoxy pointer not yet used is a resolver that overwrites itself on its first call; passing a
// call on through it would knock the hook out.
Hooked passOn{}, saved{};

GLint integer(GLenum name) {
  GLint v = 0;
  real.getIntegerv(name, &v);
  return v;
}

// Everything gathered about one frame; made by start() and deleted by finish().
struct Audit {
  UploadReport report;
  // Objects a draw of this frame read: buffers and textures, each with its first reader.
  std::map<std::pair<char, GLuint>, int> read;
  // Points at the owning UploadAudit's set, which gains this frame's objects only in finish(), so
  // during the frame it holds earlier reads alone.
  const std::set<std::pair<char, GLuint>>* earlier = nullptr;  // read by the frames audited before
  // -1 means not known yet; start() sets it to the real binding before the hooks go in.
  GLint drawFramebuffer = -1;

  // Runs before the draw is passed on, while the bindings are those the draw will use. Draws are
  // numbered from 0.
  void draw() {
    const int at = report.draws++;
    auto note = [&](char kind, GLint name) {
      // Name 0 means nothing is bound. emplace leaves an existing entry alone, so an object read
      // by draws 2 and 5 stays recorded under 2.
      if (name != 0) read.emplace(std::make_pair(kind, static_cast<GLuint>(name)), at);
    };
    note('b', integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    const GLint attributes = integer(GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
      GLint enabled = 0, buffer = 0;
      real.getVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      // A disabled attribute can still have a buffer attached, but the draw does not fetch from
      // it.
      if (!enabled) continue;
      real.getVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING,
                             &buffer);
      note('b', buffer);
    }
    // Every texture bound at a draw, sampled or not: llvmpipe's frame holds on to
    // what is bound where its shaders could read it.
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    // Looks at 16 units at most: a driver reporting 96 has its first 16 scanned, one reporting 8
    // has all 8.
    const GLint units = std::min(integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 16);
    for (GLint unit = 0; unit < units; ++unit) {
      // The 2D binding is kept per unit and can only be queried for the active one, so the scan
      // has to step through them.
      real.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      note('t', integer(GL_TEXTURE_BINDING_2D));
    }
    // Puts back the unit the frame had selected; otherwise its next glBindTexture would land on
    // the last unit scanned.
    real.activeTexture(static_cast<GLenum>(active));
  }

  // Called before the upload is passed on. The finding it adds must still be the last one when
  // took() runs, since took() appends the time to it.
  void upload(const char* call, char kind, GLuint name, long bytes) {
    ++report.uploads;
    report.uploadedBytes += bytes;
    const std::string what = std::string(call) + " into " + (kind == 'b' ? "buffer " : "texture ") +
                             std::to_string(name) + " (" + std::to_string(bytes) + " bytes)";
    auto it = read.find({kind, name});
    // No draw of this frame has read the object. With `draws` at 3 the finding says "before draw
    // 3", the number the next draw will get.
    if (it == read.end()) {
      // A texture read by a frame before: llvmpipe still counts it as in use, and
      // makes an upload after this frame's first draw wait for all this frame has
      // binned. (Vertex data it reads at the draw call: buffers do not wait.)
      const bool late = kind == 't' && report.draws > 0 && earlier && earlier->count({kind, name});
      if (late) ++report.uploadsAfterUse;
      report.findings.push_back(
          what + (late ? " read by a frame before, after this frame's draw " : " before draw ") +
          std::to_string(report.draws));
      return;
    }
    // Already read in this frame. If draw 1 was the first reader and three draws have been made,
    // the finding ends "after draw 1 of 3 read it".
    ++report.uploadsAfterUse;
    report.findings.push_back(what + " after draw " + std::to_string(it->second) + " of " +
                              std::to_string(report.draws) + " read it");
  }
  // How long the driver took over the upload just noted (a wait shows here).
  void took(std::chrono::steady_clock::time_point since) {
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
    // The total keeps the fraction while the finding is cut to whole microseconds: 12.7 adds 12.7
    // here and prints as "12 us".
    report.uploadMicroseconds += us;
    if (!report.findings.empty())
      report.findings.back() += ", " + std::to_string(static_cast<int>(us)) + " us";
  }
  // Only counted and placed among the draws, not timed. The number is how many draws came before
  // it, so 0 means none had.
  void sync(const char* call) {
    ++report.syncs;
    report.findings.push_back(std::string(call) + " after draw " + std::to_string(report.draws));
  }
};

// Non-null exactly while an audit runs. The hooks use it unchecked, so they may be installed only
// while it is set.
Audit* active = nullptr;

// Maps a bind target to the query for its binding. Targets not listed give 0, so bufferOn()
// returns name 0: such an upload is still counted, but never matches a read, as draw() does not
// record 0.
GLenum bindingOf(GLenum target) {
  switch (target) {
    case GL_ARRAY_BUFFER:
      return GL_ARRAY_BUFFER_BINDING;
    case GL_ELEMENT_ARRAY_BUFFER:
      return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_COPY_WRITE_BUFFER:
      return GL_COPY_WRITE_BUFFER_BINDING;
    case GL_COPY_READ_BUFFER:
      return GL_COPY_READ_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER:
      return GL_UNIFORM_BUFFER_BINDING;
    case GL_PIXEL_UNPACK_BUFFER:
      return GL_PIXEL_UNPACK_BUFFER_BINDING;
    default:
      return 0;
  }
}
GLuint bufferOn(GLenum target) {
  const GLenum binding = bindingOf(target);
  return binding ? static_cast<GLuint>(integer(binding)) : 0;
}
GLuint texture2D() { return static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D)); }
// Takes four bytes a texel whatever the format and type, so 1024 by 512 counts as 2097152. The
// cast comes first so that the product is worked out in long.
long texelBytes(GLsizei w, GLsizei h) { return static_cast<long>(w) * h * 4; }

void hookDrawArrays(GLenum mode, GLint first, GLsizei count) {
  active->draw();
  passOn.drawArrays(mode, first, count);
}
void hookDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  active->draw();
  passOn.drawElements(mode, count, type, indices);
}
void hookDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                               GLsizei n) {
  active->draw();
  passOn.drawElementsInstanced(mode, count, type, indices, n);
}
void hookBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  active->upload("glBufferData", 'b', bufferOn(target), static_cast<long>(size));
  // The clock starts after upload() so that the audit's own queries and string building are not
  // charged to the driver. The other upload hooks keep the same order.
  const auto since = std::chrono::steady_clock::now();
  passOn.bufferData(target, size, data, usage);
  active->took(since);
}
void hookBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  active->upload("glBufferSubData", 'b', bufferOn(target), static_cast<long>(size));
  const auto since = std::chrono::steady_clock::now();
  passOn.bufferSubData(target, offset, size, data);
  active->took(since);
}
void* hookMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  // A mapping without write access changes no data, so it goes through unrecorded.
  if (!(access & GL_MAP_WRITE_BIT)) return passOn.mapBufferRange(target, offset, length, access);
  active->upload("glMapBufferRange", 'b', bufferOn(target), static_cast<long>(length));
  const auto since = std::chrono::steady_clock::now();
  // Only the mapping call is timed; what the caller then writes through the pointer is not.
  void* mapped = passOn.mapBufferRange(target, offset, length, access);
  active->took(since);
  return mapped;
}
void hookTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                    GLenum format, GLenum type, const void* pixels) {
  GLint had = 0;
  // Has to be asked before the call goes on, because afterwards the level has its new size. Width
  // 0 means the level had no storage.
  real.getTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &had);
  if (had != 0) ++active->report.respecified;
  // Null pixels only allocate storage: the call counts as an upload of 0 bytes.
  active->upload("glTexImage2D", 't', texture2D(), pixels ? texelBytes(w, h) : 0);
  const auto since = std::chrono::steady_clock::now();
  passOn.texImage2D(target, level, internal, w, h, border, format, type, pixels);
  active->took(since);
}
void hookTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                       GLenum format, GLenum type, const void* pixels) {
  active->upload("glTexSubImage2D", 't', texture2D(), texelBytes(w, h));
  const auto since = std::chrono::steady_clock::now();
  passOn.texSubImage2D(target, level, x, y, w, h, format, type, pixels);
  active->took(since);
}
void hookBindFramebuffer(GLenum target, GLuint name) {
  // GL_FRAMEBUFFER binds both the draw and the read side, so only a pure read bind is left out.
  if (target != GL_READ_FRAMEBUFFER) {
    const GLint now = static_cast<GLint>(name);
    // Binding the same framebuffer again is no switch: starting on 0, the binds 3, 3, 0 count as
    // two.
    if (active->drawFramebuffer >= 0 && now != active->drawFramebuffer)
      ++active->report.framebufferSwitches;
    active->drawFramebuffer = now;
  }
  passOn.bindFramebuffer(target, name);
}
void hookFlush() {
  ++active->report.flushes;
  active->report.findings.push_back("glFlush after draw " + std::to_string(active->report.draws));
  passOn.flush();
}
void hookFinish() {
  active->sync("glFinish");
  passOn.finish();
}
void hookReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                    void* pixels) {
  active->sync("glReadPixels");
  passOn.readPixels(x, y, w, h, format, type, pixels);
}
GLenum hookClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  active->sync("glClientWaitSync");
  return passOn.clientWaitSync(sync, flags, timeout);
}
// The audit never calls glGetError itself, so a pending error still reaches the caller.
GLenum hookGetError() {
  active->sync("glGetError");
  return passOn.getError();
}

Hooked current() {
  return {epoxy_glDrawArrays,     epoxy_glDrawElements,  epoxy_glDrawElementsInstanced,
          epoxy_glBufferData,     epoxy_glBufferSubData, epoxy_glMapBufferRange,
          epoxy_glTexImage2D,     epoxy_glTexSubImage2D, epoxy_glBindFramebuffer,
          epoxy_glFlush,          epoxy_glFinish,        epoxy_glReadPixels,
          epoxy_glClientWaitSync, epoxy_glGetError};
}
// Serves both ways: start() passes the hooks, finish() the saved pointers.
void install(const Hooked& h) {
  epoxy_glDrawArrays = h.drawArrays;
  epoxy_glDrawElements = h.drawElements;
  epoxy_glDrawElementsInstanced = h.drawElementsInstanced;
  epoxy_glBufferData = h.bufferData;
  epoxy_glBufferSubData = h.bufferSubData;
  epoxy_glMapBufferRange = h.mapBufferRange;
  epoxy_glTexImage2D = h.texImage2D;
  epoxy_glTexSubImage2D = h.texSubImage2D;
  epoxy_glBindFramebuffer = h.bindFramebuffer;
  epoxy_glFlush = h.flush;
  epoxy_glFinish = h.finish;
  epoxy_glReadPixels = h.readPixels;
  epoxy_glClientWaitSync = h.clientWaitSync;
  epoxy_glGetError = h.getError;
}

}  // namespace

// Hooks left installed would outlive the audit, so a running one is ended here and its report
// dropped.
UploadAudit::~UploadAudit() {
  if (auditing_) finish();
}

// Needs a current GL context. While any audit is running this does nothing; if that is another
// object's, `auditing_` stays false here and this one's finish() returns an empty report.
void UploadAudit::start() {
  if (active) return;
  real = {lookUp<decltype(real.getIntegerv)>("glGetIntegerv"),
          lookUp<decltype(real.getVertexAttribiv)>("glGetVertexAttribiv"),
          lookUp<decltype(real.activeTexture)>("glActiveTexture"),
          lookUp<decltype(real.getTexLevelParameteriv)>("glGetTexLevelParameteriv")};
  passOn = {lookUp<decltype(passOn.drawArrays)>("glDrawArrays"),
            lookUp<decltype(passOn.drawElements)>("glDrawElements"),
            lookUp<decltype(passOn.drawElementsInstanced)>("glDrawElementsInstanced"),
            lookUp<decltype(passOn.bufferData)>("glBufferData"),
            lookUp<decltype(passOn.bufferSubData)>("glBufferSubData"),
            lookUp<decltype(passOn.mapBufferRange)>("glMapBufferRange"),
            lookUp<decltype(passOn.texImage2D)>("glTexImage2D"),
            lookUp<decltype(passOn.texSubImage2D)>("glTexSubImage2D"),
            lookUp<decltype(passOn.bindFramebuffer)>("glBindFramebuffer"),
            lookUp<decltype(passOn.flush)>("glFlush"),
            lookUp<decltype(passOn.finish)>("glFinish"),
            lookUp<decltype(passOn.readPixels)>("glReadPixels"),
            lookUp<decltype(passOn.clientWaitSync)>("glClientWaitSync"),
            lookUp<decltype(passOn.getError)>("glGetError")};
  // Made before the pointers are checked so that a failed lookup has a report to put its error in.
  active = new Audit;
  const void* all[] = {reinterpret_cast<const void*>(real.getIntegerv),
                       reinterpret_cast<const void*>(real.getVertexAttribiv),
                       reinterpret_cast<const void*>(real.activeTexture),
                       reinterpret_cast<const void*>(real.getTexLevelParameteriv),
                       reinterpret_cast<const void*>(passOn.drawArrays),
                       reinterpret_cast<const void*>(passOn.drawElements),
                       reinterpret_cast<const void*>(passOn.drawElementsInstanced),
                       reinterpret_cast<const void*>(passOn.bufferData),
                       reinterpret_cast<const void*>(passOn.bufferSubData),
                       reinterpret_cast<const void*>(passOn.mapBufferRange),
                       reinterpret_cast<const void*>(passOn.texImage2D),
                       reinterpret_cast<const void*>(passOn.texSubImage2D),
                       reinterpret_cast<const void*>(passOn.bindFramebuffer),
                       reinterpret_cast<const void*>(passOn.flush),
                       reinterpret_cast<const void*>(passOn.finish),
                       reinterpret_cast<const void*>(passOn.readPixels),
                       reinterpret_cast<const void*>(passOn.clientWaitSync),
                       reinterpret_cast<const void*>(passOn.getError)};
  for (const void* p : all)
    if (!p) {
      active->report.error = "the GL library's entry points were not found";
      // Set although no hook was installed, so that finish() still delivers the error and frees
      // the Audit.
      auditing_ = true;
      return;
    }
  active->drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
  active->earlier = &earlier_;
  // Must come before install(), or the hooks themselves would be saved and finish() would put them
  // back.
  saved = current();
  install({hookDrawArrays, hookDrawElements, hookDrawElementsInstanced, hookBufferData,
           hookBufferSubData, hookMapBufferRange, hookTexImage2D, hookTexSubImage2D,
           hookBindFramebuffer, hookFlush, hookFinish, hookReadPixels, hookClientWaitSync,
           hookGetError});
  auditing_ = true;
}

UploadReport UploadAudit::finish() {
  if (!auditing_) return {};
  // After a failed start() nothing was swapped and `saved` was not filled for this audit, so there
  // is nothing to restore.
  if (active->report.error.empty()) install(saved);
  auditing_ = false;
  // The set only grows: a texture counts as read before if any frame audited earlier by this
  // object read it.
  for (const auto& [object, draw] : active->read) earlier_.insert(object);
  UploadReport r = std::move(active->report);
  // Clearing `active` lets the next start() go ahead. The hooks are out by now, so none can run
  // without an Audit.
  delete std::exchange(active, nullptr);
  return r;
}

}  // namespace floor_capture
