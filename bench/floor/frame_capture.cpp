/*
 * Stores a captured GL frame in a file and loads it back, and works out the triangles of a draw
 * and the client-side pixel layout of a texture format. The file holds no field names or tags, so
 * writing and reading must go through the same fields in the same order: save mirrors load, and
 * each put overload mirrors a get. Saving remembers a failed write and reports it once at the end,
 * while loading throws at the first short read or absurd length, so a caller never receives a
 * half-filled capture.
 */
#include "frame_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace floor_capture {
namespace {

// Nothing else in the file describes its layout, so this has to change whenever a stored field is
// added, removed, reordered or resized; otherwise an older file passes the check and its bytes
// land in the wrong fields.
constexpr char kMagic[8] = {'R', 'H', 'F', 'R', 'A', 'M', 'E', '2'};

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The fields are written one by one in the order below; plain structs as their bytes
// (same machine, same compiler: the file is a bench's scratch, not an archive).
class Writer {
 public:
  explicit Writer(std::FILE* f) : f_(f) {}
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void put(const T& v) { bytes(&v, sizeof v); }
  void put(const std::string& s) {
    put(static_cast<uint64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // An eight-byte element count, then the elements: three 4-byte values take 8 + 12 bytes, an
  // empty vector just the count. Reader tests the same trait, so both sides choose the same branch
  // for a type.
  template <class T>
  void put(const std::vector<T>& v) {
    put(static_cast<uint64_t>(v.size()));
    if constexpr (std::is_trivially_copyable_v<T>) bytes(v.data(), v.size() * sizeof(T));
    else for (const T& x : v) put(x);
  }
  template <class A, class B>
  void put(const std::pair<A, B>& p) { put(p.first); put(p.second); }
  void put(const Shader& s) { put(s.type); put(s.source); }
  void put(const UniformSlot& u) { put(u.name); put(u.type); }
  void put(const Program& p) { put(p.shaders); put(p.attributes); put(p.uniforms); }
  void put(const VertexInput& v) { put(v.attributes); put(v.constants); put(v.elements); }
  void put(const Texture& t) {
    put(t.width); put(t.height); put(t.internalFormat); put(t.renderTarget); put(t.levels);
    put(t.minFilter); put(t.magFilter); put(t.wrapS); put(t.wrapT);
    put(t.compareMode); put(t.compareFunc); put(t.baseLevel); put(t.maxLevel);
  }
  void put(const Command& c) {
    put(c.kind); put(c.state); put(c.program); put(c.vertexInput); put(c.textures);
    put(c.uniforms); put(c.mode); put(c.indexed); put(c.first); put(c.count);
    put(c.instances); put(c.indexType); put(c.indexOffset); put(c.mask);
    put(c.source); put(c.destination); put(c.filter);
  }
  bool ok() const { return ok_; }

 private:
  // A failure sticks: later writes may succeed, but ok_ never returns to true, so one check after
  // the last put covers them all.
  void bytes(const void* p, size_t n) {
    if (n && std::fwrite(p, 1, n, f_) != n) ok_ = false;
  }
  std::FILE* f_;
  bool ok_ = true;
};

class Reader {
 public:
  Reader(std::FILE* f, const std::string& path) : f_(f), path_(path) {}
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void get(T& v) { bytes(&v, sizeof v); }
  void get(std::string& s) {
    s.resize(length());
    bytes(s.data(), s.size());
  }
  template <class T>
  void get(std::vector<T>& v) {
    v.resize(length());
    if constexpr (std::is_trivially_copyable_v<T>) bytes(v.data(), v.size() * sizeof(T));
    else for (T& x : v) get(x);
  }
  template <class A, class B>
  void get(std::pair<A, B>& p) { get(p.first); get(p.second); }
  void get(Shader& s) { get(s.type); get(s.source); }
  void get(UniformSlot& u) { get(u.name); get(u.type); }
  void get(Program& p) { get(p.shaders); get(p.attributes); get(p.uniforms); }
  void get(VertexInput& v) { get(v.attributes); get(v.constants); get(v.elements); }
  void get(Texture& t) {
    get(t.width); get(t.height); get(t.internalFormat); get(t.renderTarget); get(t.levels);
    get(t.minFilter); get(t.magFilter); get(t.wrapS); get(t.wrapT);
    get(t.compareMode); get(t.compareFunc); get(t.baseLevel); get(t.maxLevel);
  }
  void get(Command& c) {
    get(c.kind); get(c.state); get(c.program); get(c.vertexInput); get(c.textures);
    get(c.uniforms); get(c.mode); get(c.indexed); get(c.first); get(c.count);
    get(c.instances); get(c.indexType); get(c.indexOffset); get(c.mask);
    get(c.source); get(c.destination); get(c.filter);
  }

 private:
  // The limit counts elements, not bytes, and is applied before the caller resizes, so a garbage
  // count fails here instead of as a huge allocation.
  size_t length() {
    uint64_t n = 0;
    get(n);
    // No table or blob in a frame comes near this: a torn or foreign file.
    if (n > (uint64_t{1} << 32)) fail("a length of " + std::to_string(n));
    return static_cast<size_t>(n);
  }
  void bytes(void* p, size_t n) {
    if (n && std::fread(p, 1, n, f_) != n) fail("the file ends early");
  }
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(path_ + ": not a whole frame capture (" + what + ")");
  }
  std::FILE* f_;
  // A reference, so the path must outlive the reader; load's own parameter does.
  const std::string& path_;
};

}  // namespace

std::string hex(GLenum v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

void save(const Capture& c, const std::string& path) {
  const std::string partial = path + ".partial";
  {
    // The file lives in the enclosing block so that it is closed before the rename. If a throw
    // leaves the block, the file at path is untouched.
    File f(std::fopen(partial.c_str(), "wb"));
    if (!f) throw std::runtime_error(partial + ": cannot write: " + std::strerror(errno));
    Writer w(f.get());
    // Binds to the template as an array of eight chars, so it goes out raw with no length in
    // front.
    w.put(kMagic);
    w.put(c.width); w.put(c.height); w.put(c.blobs); w.put(c.programs); w.put(c.vertexInputs);
    w.put(c.textures); w.put(c.renderbuffers); w.put(c.framebuffers); w.put(c.commands);
    w.put(c.picture);
    // The flush forces out what stdio still buffers while an error can be seen, since FileCloser
    // drops fclose's result.
    if (!w.ok() || std::fflush(f.get()) != 0)
      throw std::runtime_error(partial + ": write failed: " + std::strerror(errno));
  }
  // Whole or not at all: a run stopped half-way leaves the last good capture.
  if (std::rename(partial.c_str(), path.c_str()) != 0)
    throw std::runtime_error(path + ": cannot replace: " + std::strerror(errno));
}

Capture load(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
  Reader r(f.get(), path);
  char magic[sizeof kMagic]{};
  r.get(magic);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    throw std::runtime_error(path + ": not a frame capture of this version (capture it again)");
  Capture c;
  r.get(c.width); r.get(c.height); r.get(c.blobs); r.get(c.programs); r.get(c.vertexInputs);
  r.get(c.textures); r.get(c.renderbuffers); r.get(c.framebuffers); r.get(c.commands);
  r.get(c.picture);
  return c;
}

// A strip of 6 vertices drawn 10 times gives (6 - 2) * 10 = 40. Points and lines count as 0, and
// so does a draw with 0 instances, so a plain draw must carry 1.
int64_t triangles(const Command& d) {
  if (d.kind != Command::Draw) return 0;
  int64_t perInstance = 0;
  switch (d.mode) {
    case GL_TRIANGLES: perInstance = d.count / 3; break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: perInstance = d.count > 2 ? d.count - 2 : 0; break;
    default: break;
  }
  return perInstance * d.instances;
}

// The last number is bytes per pixel in client memory, not in the texture: GL_RGBA16F travels as
// four 32-bit floats, hence 16. An unlisted format returns all zeros, which callers must check
// for.
PixelFormat pixelFormat(GLenum internalFormat) {
  struct Row {
    GLenum internal;
    PixelFormat pixels;
  };
  static constexpr Row kFormats[] = {
      {GL_RGBA8, {GL_RGBA, GL_UNSIGNED_BYTE, 4}},
      {GL_RGB8, {GL_RGB, GL_UNSIGNED_BYTE, 3}},
      {GL_RG8, {GL_RG, GL_UNSIGNED_BYTE, 2}},
      {GL_R8, {GL_RED, GL_UNSIGNED_BYTE, 1}},
      {GL_RGBA16F, {GL_RGBA, GL_FLOAT, 16}},
      {GL_DEPTH_COMPONENT16, {GL_DEPTH_COMPONENT, GL_FLOAT, 4}},
      {GL_DEPTH_COMPONENT24, {GL_DEPTH_COMPONENT, GL_FLOAT, 4}},
      {GL_DEPTH_COMPONENT32F, {GL_DEPTH_COMPONENT, GL_FLOAT, 4}},
  };
  for (const Row& r : kFormats)
    if (r.internal == internalFormat) return r.pixels;
  return {0, 0, 0};
}

}  // namespace floor_capture
