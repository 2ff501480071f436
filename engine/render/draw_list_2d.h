#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/image.h"

namespace engine {

// 0 draws plain colour; other ids name an image of a TextureSet.
using TextureId = uint32_t;

// One screen-space quad of the 2D layer, in window pixels with the origin top left.
struct Quad2D {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v = 0 is the image's top row
  Color color{};                         // multiplies the texture
  TextureId texture = 0;
  float rotation = 0;  // degrees about the quad's centre, clockwise on screen
};

// What the 2D layer draws this frame, in order (later quads on top). Kept between
// frames so its storage is reused: clear() keeps the capacity.
struct DrawList2D {
  std::vector<Quad2D> quads;
  void clear() { quads.clear(); }
};

// The images the 2D layer draws with. A backend uploads an image when it first sees
// its id and again whenever its version changes.
class TextureSet {
 public:
  TextureSet() : serial_(nextSerial()) {}
  // A copy is another set: a backend must not take its images for the original's.
  TextureSet(const TextureSet& o)
      : entries_(o.entries_), released_(o.released_), serial_(nextSerial()) {}
  TextureSet& operator=(const TextureSet& o) {
    if (this != &o) entries_ = o.entries_, released_ = o.released_, serial_ = nextSerial();
    return *this;
  }
  TextureSet(TextureSet&&) noexcept = default;
  TextureSet& operator=(TextureSet&&) noexcept = default;
  // Which set this is, unique in the process: a backend that outlives one set
  // (a window whose screens are made again for a new session) drops what it
  // uploaded from another, whose ids mean other images.
  uint64_t serial() const { return serial_; }
  // Takes a released id first, so that a set whose users come and go (the texts of
  // each new scene) stays as large as the most it held at once.
  TextureId add(Image image) {
    if (!released_.empty()) {
      const TextureId id = released_.back();
      released_.pop_back();
      Entry& e = entries_[id - 1];
      e.image = std::move(image);
      ++e.version;
      e.released = false;
      return id;
    }
    entries_.push_back({std::move(image), 1, false});
    return static_cast<TextureId>(entries_.size());
  }
  // Frees the image; the id may come back from a later add() with another image.
  void release(TextureId id) {
    Entry* e = entry(id);
    if (!e || e->released) return;
    e->image = Image();
    ++e->version;
    e->released = true;
    released_.push_back(id);
  }
  void replace(TextureId id, Image image) {
    if (Entry* e = entry(id)) {
      e->image = std::move(image);
      ++e->version;
    }
  }
  // The image to redraw in place, its storage reused; counts as a new version.
  Image* edit(TextureId id) {
    Entry* e = entry(id);
    if (!e) return nullptr;
    ++e->version;
    return &e->image;
  }
  const Image* image(TextureId id) const {
    const Entry* e = entry(id);
    return e ? &e->image : nullptr;
  }
  uint32_t version(TextureId id) const {
    const Entry* e = entry(id);
    return e ? e->version : 0;
  }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Image image;
    uint32_t version;
    bool released = false;
  };
  Entry* entry(TextureId id) {
    return id >= 1 && id <= entries_.size() ? &entries_[id - 1] : nullptr;
  }
  const Entry* entry(TextureId id) const {
    return id >= 1 && id <= entries_.size() ? &entries_[id - 1] : nullptr;
  }
  static uint64_t nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next++;
  }
  std::vector<Entry> entries_;
  std::vector<TextureId> released_;
  uint64_t serial_;
};

}  // namespace engine
