/*
 * Turns the state of the drawn vehicles and the physics contact notes into lamps, glows and
 * particles. After a reset() for the scene, each frame calls addVehicle() for its vehicles and
 * then finish() once, which uses up that list and reads the contact notes and the per-vehicle
 * memory. Births go through emit() into a fixed ring of particles that hold only their starting
 * values; shape() works out from its age where each one stands, so nothing is integrated from
 * frame to frame. reset() also lays out the grid of cells that dusty() reads.
 */
#include "engine/core/vehicle_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_library.h"
#include "engine/roads/road_network.h"

namespace engine {

namespace {

constexpr float kFinestCell = 2;       // m, the dust map's cells on a map of up to 2 km
constexpr float kMostCellsAlong = 1024;  // a larger terrain gets coarser cells
constexpr float kDustSpeed = 2;        // m/s: slower wheels raise none
constexpr float kHardContact = 3;      // m/s between the sides: sparks fly
constexpr float kLongestGap = 0.25f;   // s: births after a longer stall start afresh
constexpr int kMostBirthsAFrame = 4;   // per emitter
constexpr float kTau = 6.2831853f;

const Color kBrakeLit{1.0f, 0.12f, 0.06f, 1};
const Color kReverseLit{1.0f, 1.0f, 0.94f, 1};

// A stable hash of a birth's numbers: the same run draws the same particles.
uint32_t mixBits(uint64_t v) {
  // A multiplication carries a change only towards higher bits, so each shift and xor brings the
  // high bits back down; the low 32 bits returned then depend on the whole input.
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ull;
  v ^= v >> 33;
  return static_cast<uint32_t>(v);
}
// Uniform in [lo, hi) from a seed and a draw number.
float draw(uint64_t seed, int n, float lo, float hi) {
  // Dropping 8 of the 32 bits leaves 24, which a float holds exactly, and dividing by 2^24 keeps
  // the fraction below 1. Each value of a particle needs its own n, since the same seed and n give
  // the same number.
  const uint32_t h = mixBits(seed * 0x9e3779b97f4a7c15ull + static_cast<uint64_t>(n) * 0x632be59bd9b4e019ull);
  return lo + (hi - lo) * static_cast<float>(h >> 8) / 16777216.0f;
}

// A towed object answers with the controller of what tows it, so its brake and reverse lamps
// follow that vehicle. The search goes one hitch up and no further.
const VehicleController* controllerOf(const GameObject& o) {
  if (const auto* c = o.tryGet<VehicleController>()) return c;
  if (const auto* h = o.tryGet<Hitch>())
    if (const GameObject* tow = h->towing.get()) return tow->tryGet<VehicleController>();
  return nullptr;
}

bool isVehicle(const GameObject& o) {
  const RigidBody* rb = o.tryGet<RigidBody>();
  return rb && !rb->wheels().empty();
}

}  // namespace

VehicleEffects::VehicleEffects(const MeshLibrary& library) : library_(library) {
  // The slots all exist from here on, so emit() only overwrites and never grows the vector.
  particles_.resize(kCapacity);
  reset(nullptr, nullptr);
}

void VehicleEffects::reset(const RoadNetwork* roads, const Terrain* terrain) {
  // A birth far in the past with no life makes the age exceed the life, so finish() passes over
  // the slot until emit() fills it.
  for (Particle& p : particles_) p.birth = -1e9f, p.life = 0;
  next_ = live_ = 0;
  vehicleCount_ = 0;
  memory_ = {};
  lastTime_ = -1;
  noteSeen_ = ~0ull;  // the first finish() skips what was reported before
  ground_ = terrain && terrain->validate().empty();
  surface_.clear();
  cellsX_ = cellsZ_ = 0;
  if (!ground_) return;
  // Bare ground everywhere, gravel likewise dusty; asphalt laid over it.
  const Vec3 corner = terrain->transform().position();
  originX_ = corner.x, originZ_ = corner.z;
  // Sides up to 2048 m keep cells of 2 m; a side of 4096 m gives cells of 4 m, which holds the
  // grid to about 1025 cells along, the spare one at the far edge included.
  cell_ = std::max(kFinestCell, std::max(terrain->sizeX(), terrain->sizeZ()) / kMostCellsAlong);
  cellsX_ = static_cast<int>(std::ceil(terrain->sizeX() / cell_)) + 1;
  cellsZ_ = static_cast<int>(std::ceil(terrain->sizeZ() / cell_)) + 1;
  surface_.assign(static_cast<size_t>(cellsX_) * static_cast<size_t>(cellsZ_), 1);
  if (!roads) return;
  for (const Road& road : roads->roads) {
    if (road.surface != "asphalt") continue;
    // An 8 m road gives a half width of 4.5 m with its margin and, on 2 m cells, a reach of 3, so
    // a block of 7 by 7 cells is tested around each sample.
    const float half = road.width / 2 + 0.5f;
    const int reach = static_cast<int>(std::ceil(half / cell_));
    for (size_t i = 0; i + 1 < road.points.size(); ++i) {
      const Vec3 a = road.points[i], b = road.points[i + 1];
      const float length = std::hypot(b.x - a.x, b.z - a.z);
      // Samples at most half a cell apart leave no gaps along the road: 10 m on 2 m cells takes 10
      // steps. The minimum of one keeps f from becoming 0 / 0 when two points coincide.
      const int steps = std::max(1, static_cast<int>(std::ceil(length / (cell_ / 2))));
      for (int s = 0; s <= steps; ++s) {
        const float f = static_cast<float>(s) / static_cast<float>(steps);
        const float x = a.x + (b.x - a.x) * f, z = a.z + (b.z - a.z) * f;
        const int cx = static_cast<int>(std::floor((x - originX_) / cell_));
        const int cz = static_cast<int>(std::floor((z - originZ_) / cell_));
        for (int dz = -reach; dz <= reach; ++dz)
          for (int dx = -reach; dx <= reach; ++dx) {
            const int ix = cx + dx, iz = cz + dz;
            // A sample near or past the terrain's edge reaches cells outside the grid, which must
            // not be written.
            if (ix < 0 || iz < 0 || ix >= cellsX_ || iz >= cellsZ_) continue;
            const float mx = originX_ + (static_cast<float>(ix) + 0.5f) * cell_ - x;
            const float mz = originZ_ + (static_cast<float>(iz) + 0.5f) * cell_ - z;
            if (mx * mx + mz * mz <= half * half)
              surface_[static_cast<size_t>(iz) * static_cast<size_t>(cellsX_) + static_cast<size_t>(ix)] = 0;
          }
      }
    }
  }
}

bool VehicleEffects::dusty(float x, float z) const {
  // A NaN would pass the range test below, since each of its comparisons is false, and would then
  // be cast to an index.
  if (!ground_ || !std::isfinite(x) || !std::isfinite(z)) return false;
  const float fx = (x - originX_) / cell_, fz = (z - originZ_) / cell_;
  if (fx < 0 || fz < 0 || fx >= static_cast<float>(cellsX_) || fz >= static_cast<float>(cellsZ_)) return false;
  return surface_[static_cast<size_t>(fz) * static_cast<size_t>(cellsX_) + static_cast<size_t>(fx)] != 0;
}

// Finds the vehicle's slot or takes the first one whose object is gone. With 16 other live objects
// remembered, the last slot is given up. A newly taken slot starts zeroed, so its speed of the
// frame before counts as 0.
VehicleEffects::Memory& VehicleEffects::memoryOf(const GameObject& object) {
  Memory* free = nullptr;
  for (Memory& m : memory_) {
    GameObject* o = m.object.get();
    if (o == &object) return m;
    if (!o && !free) free = &m;
  }
  Memory& m = free ? *free : memory_.back();
  m = Memory{};
  m.object = ObjectRef(const_cast<GameObject*>(&object));
  return m;
}

void VehicleEffects::addVehicle(const GameObject& o, const ProceduralMesh& mesh, const Mat4& world,
                                FrameView& view) {
  const VehicleController* c = controllerOf(o);
  const bool braking = c && c->braking() > 0.05f, reversing = c && c->reversing();
  auto lamp = [&](int meshIndex, Color color) {
    if (meshIndex < 0) return;
    DrawInstance lit;
    lit.world = world;
    lit.mesh = {meshIndex, MeshPart::Body};
    lit.material = library_.defaultMaterial();
    lit.paint = color;
    view.instances.push_back(lit);
  };
  if (braking) lamp(mesh.brakeLights, kBrakeLit);
  if (reversing) lamp(mesh.reverseLights, kReverseLit);
  // The lamps above are drawn for any number of vehicles; only the first 16 of a frame get
  // emitters and glow.
  if (vehicleCount_ >= vehicles_.size()) return;
  Vehicle& v = vehicles_[vehicleCount_++];
  // The object and the mesh are kept by address until finish() reads them, so both must outlive
  // that call. Slots are reused each frame, hence every field is set here.
  v.object = &o;
  v.mesh = &mesh;
  v.world = world;
  const RigidBody* rb = o.tryGet<RigidBody>();
  v.velocity = rb && !rb->isKinematic() ? rb->velocity() : Vec3{};
  // Only an object with its own controller and a moving, non-kinematic body has an engine. A towed
  // one gets -1 even while its brake lamps follow the tow, so finish() gives it neither exhaust
  // nor headlight glow.
  v.throttle = c && o.tryGet<VehicleController>() && rb && !rb->isKinematic()
                   ? std::clamp(std::abs(c->throttle), 0.0f, 1.0f)
                   : -1;  // no engine running
  v.lit = braking;
}

void VehicleEffects::emit(const Particle& p) {
  // Once the ring is full, next_ points at the slot written longest ago, so the newest particle
  // replaces that one whether or not its life is over.
  particles_[static_cast<size_t>(next_)] = p;
  next_ = (next_ + 1) % kCapacity;
}

void VehicleEffects::splash(Vec3 at, float speed, float time, uint64_t seed) {
  // A speed of 6 m/s gives a push of 1; below 3.6 m/s it stays at 0.6 and above 9.6 m/s at 1.6.
  const float push = std::clamp(speed / 6, 0.6f, 1.6f);
  for (int i = 0; i < 56; ++i) {
    const float a = draw(seed, i * 4, 0, kTau), out = draw(seed, i * 4 + 1, 0.8f, 3.2f) * push;
    Particle p;
    p.kind = Kind::Droplet;
    p.origin = at + Vec3{std::cos(a) * 0.6f, 0, std::sin(a) * 0.6f};
    p.velocity = {std::cos(a) * out, draw(seed, i * 4 + 2, 2.5f, 6.0f) * push, std::sin(a) * out};
    // The births are spread over up to 0.15 s ahead of now; finish() holds a particle back while
    // its age is negative. The second ring below waits 0.25 s in the same way.
    p.birth = time + draw(seed, i * 4 + 3, 0, 0.15f);
    p.life = 1.1f;
    p.size = 0.13f;
    p.gravity = 9.81f;
    p.color = {0.86f, 0.94f, 1.0f, 0.9f};
    emit(p);
  }
  for (int ring = 0; ring < 2; ++ring) {
    Particle p;
    p.kind = Kind::Ring;
    p.origin = at + Vec3{0, 0.03f, 0};
    p.birth = time + 0.25f * static_cast<float>(ring);
    p.life = 1.0f;
    p.size = 0.6f;
    p.grow = 4.5f - static_cast<float>(ring);
    p.color = {0.92f, 0.97f, 1.0f, 0.75f};
    emit(p);
  }
}

void VehicleEffects::sparks(Vec3 at, float speed, float time, uint64_t seed) {
  // A contact at 3 m/s throws 20 pieces, 5 of them debris; from 13 m/s on the count stays at 40.
  const int count = std::min(14 + static_cast<int>(speed * 2), 40);
  for (int i = 0; i < count; ++i) {
    const bool spark = i % 4 != 0;  // and a few chunks of debris
    const float a = draw(seed, i * 5, 0, kTau), out = draw(seed, i * 5 + 1, 1.5f, spark ? 7.0f : 3.5f);
    Particle p;
    p.kind = spark ? Kind::Spark : Kind::Debris;
    p.origin = at;
    p.velocity = {std::cos(a) * out, draw(seed, i * 5 + 2, 1.0f, spark ? 5.0f : 3.5f), std::sin(a) * out};
    p.birth = time;
    p.life = spark ? draw(seed, i * 5 + 3, 0.35f, 0.7f) : 1.3f;
    p.size = spark ? 0.07f : 0.14f;
    p.gravity = 9.81f;
    p.color = spark ? Color{1.0f, draw(seed, i * 5 + 4, 0.6f, 0.9f), 0.3f, 1} : Color{0.3f, 0.27f, 0.24f, 1};
    emit(p);
  }
}

void VehicleEffects::notes(Engine& engine, float time) {
  const Physics& physics = engine.physics();
  const uint64_t reported = physics.contactsReported();
  // After a reset, or when the physics counter has started again from a lower number, everything
  // reported so far counts as seen and the loop below does not run.
  if (noteSeen_ == ~0ull || reported < noteSeen_) noteSeen_ = reported;
  // Only the latest notes are still held, so older numbers must not be asked for.
  if (reported - noteSeen_ > Physics::kNotesKept) noteSeen_ = reported - Physics::kNotesKept;
  for (uint64_t n = noteSeen_ + 1; n <= reported; ++n) {
    const Physics::ContactNote& note = physics.contactNote(n);
    GameObject* mover = note.mover.get();
    GameObject* other = note.other.get();
    if (!mover || !other) continue;
    if (note.trigger) {
      const auto* surface = other->tryGet<MeshRenderer>();
      const int mesh = surface ? library_.find(surface->mesh) : -1;
      const auto* box = other->tryGet<Collider>();
      if (mesh < 0 || !box || library_.mesh(mesh).placement != MeshPlacement::ColliderWater) continue;
      // Where it came in: the nearest point of the water's footprint, on the surface.
      const Vec3 c = other->transform().position() + box->center;
      const Vec3 at{std::clamp(note.at.x, c.x - box->size.x / 2, c.x + box->size.x / 2),
                    other->transform().position().y + 0.05f,
                    std::clamp(note.at.z, c.z - box->size.z / 2, c.z + box->size.z / 2)};
      splash(at, note.speed, time, n);
    } else {
      if (!isVehicle(*mover)) continue;
      const auto* hit = other->tryGet<Collider>();
      // Terrain is left out, so a hard landing on the ground throws no sparks.
      if (!hit || hit->shape == ColliderShape::Terrain) continue;
      // The mover has mostly stopped by the time the contact is told: its speed of
      // the frame before counts.
      const float speed = std::max(note.speed, memoryOf(*mover).speed);
      if (speed < kHardContact) continue;
      const Vec3 from = note.at, to = other->transform().position();
      Vec3 toward = to - from;
      toward.y = 0;
      const float d = toward.length();
      // The sparks start halfway towards the other object's centre but no more than 3 m on: 2 m
      // for a distance of 4 m, 3 m for one of 10 m. Nearly coinciding points skip the division by
      // d.
      const Vec3 at = d > 1e-3f ? from + toward * (std::min(d / 2, 3.0f) / d) : from;
      sparks(at, speed, time, n);
    }
  }
  noteSeen_ = reported;
}

void VehicleEffects::glow(FrameView& view, Vec3 at, float size, Color color) const {
  view.particles.addSprite(at, cameraRight_, cameraUp_, size, 8, color);
}

void VehicleEffects::shape(FrameView& view, const Particle& p, float age) const {
  const float f = age / p.life;
  Color c = p.color;
  if (p.kind == Kind::Ring) {
    // A flat ring spreading on the water.
    constexpr int kSegments = 20;
    const float r = p.size + p.grow * age, width = 0.3f + 0.2f * f;
    const uint8_t alpha = toByte(c.a * (1 - f));
    MeshData& out = view.particles;
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    for (int k = 0; k < kSegments; ++k) {
      const float a = kTau * static_cast<float>(k) / kSegments;
      // Each segment adds an inner and an outer vertex, in that order, which the indices below
      // count on. The outer one has alpha 0, so the ring fades outwards. The comparison with r is
      // exact because radius is a copy of it.
      for (float radius : {r, r + width}) {
        Vertex v;
        v.px = p.origin.x + std::cos(a) * radius, v.py = p.origin.y, v.pz = p.origin.z + std::sin(a) * radius;
        v.r = toByte(c.r), v.g = toByte(c.g), v.b = toByte(c.b), v.a = radius == r ? alpha : 0;
        v.shading = static_cast<float>(Shading::Unlit);
        out.vertices.push_back(v);
        out.paint.push_back(0);
      }
    }
    for (uint32_t k = 0; k < kSegments; ++k) {
      // The modulo joins the last segment to the first, so the ring closes without repeated
      // vertices.
      const uint32_t i0 = base + 2 * k, i1 = base + 2 * ((k + 1) % kSegments);
      out.indices.insert(out.indices.end(), {i0, i1 + 1, i1, i0, i0 + 1, i1 + 1});
    }
    return;
  }
  Vec3 at;
  if (p.kind == Kind::Dust || p.kind == Kind::Exhaust) {
    // Slowed by the air: it drifts on less and less.
    at = p.origin + p.velocity * (age / (1 + 1.5f * age));
    // Fades in over the first eighth of a second, then out along its life, so a puff does not pop
    // up at full strength. Its drift nears two thirds of a second's travel at the starting
    // velocity; at age 1 s it has covered 0.4.
    c.a *= std::min(1.0f, age * 8) * (1 - f);
  } else {
    at = p.origin + p.velocity * age + Vec3{0, -0.5f * p.gravity * age * age, 0};
    // Droplets end where they fall back into the water.
    if (p.kind == Kind::Droplet && at.y < p.origin.y && age > 0.1f) return;
    // Debris stays at full strength for two thirds of its life and fades in the last third; sparks
    // and droplets still have 0.75 at half their life.
    c.a *= p.kind == Kind::Debris ? std::min(1.0f, 3 * (1 - f)) : 1 - f * f;
  }
  glow(view, at, p.size + p.grow * age, c);
}

void VehicleEffects::finish(Engine& engine, FrameView& view) {
  const float time = view.time;
  // Scene time ran back (its hour wrapped): nothing born in the future may stay.
  if (time < lastTime_) reset(engine.roads(), engine.findComponent<Terrain>());
  // The first frame after a reset has no frame before it, so dt is 0 and nothing is born from
  // wheels or stacks; a frozen scene gives 0 too. This relies on scene time not being negative.
  const float dt = lastTime_ < 0 ? 0 : std::min(time - lastTime_, kLongestGap);
  // Room for every particle at once (each a fan of 9 vertices, a few rings of 40) and
  // the lamps' glow, taken once: the buffers never grow in play.
  constexpr size_t kVertices = kCapacity * 9 + 8 * 40 + 16 * 6 * 9 + 512;
  // The sum comes to 7456 vertices, with three times as many indices.
  if (view.particles.vertices.capacity() < kVertices) {
    view.particles.vertices.reserve(kVertices);
    view.particles.paint.reserve(kVertices);
    view.particles.indices.reserve(kVertices * 3);
  }
  // glow() reads these two axes, so they must be set before the first lamp or particle is shaped.
  cameraRight_ = view.camera.rotation.rotate({1, 0, 0});
  cameraUp_ = view.camera.rotation.rotate({0, 1, 0});
  // Must come before the loop below, which overwrites the remembered speeds that the contacts are
  // judged by.
  notes(engine, time);
  for (size_t i = 0; i < vehicleCount_; ++i) {
    Vehicle& v = vehicles_[i];
    Memory& m = memoryOf(*v.object);
    const float speed = v.velocity.length();
    // The vehicle's number sits from bit 40 up, the wheel's from bit 32 and the hash of the time
    // slot below that, so wheels born in the same frame draw different numbers.
    const uint64_t seed = static_cast<uint64_t>(i) << 40;
    if (dt > 0) {
      // Dust from each wheel on the ground where it is bare or gravel.
      const RigidBody* rb = v.object->tryGet<RigidBody>();
      if (ground_ && rb && speed > kDustSpeed) {
        const Transform& t = v.object->transform();
        // Carries a point from the body's current pose to the drawn one. The wheel positions
        // belong to the former, and without this the dust would stand off from the wheels on
        // screen.
        const Mat4 fix = v.world * Mat4::trs(t.position(), t.rotation(), {1, 1, 1}).affineInverse();
        const float radius = v.mesh->wheels.empty() ? 0.4f : v.mesh->wheels.front().radius;
        // At 10 m/s this adds 12 births a second for each dusty wheel, so at 60 frames a second
        // about one frame in five has one. The rate stops rising at 25 m/s.
        m.dustPhase += dt * std::min(4 + speed * 0.8f, 24.0f);
        const int births = std::min(static_cast<int>(m.dustPhase), kMostBirthsAFrame);
        // Only the fraction carries over; whole births above the limit per frame are dropped
        // rather than owed to later frames.
        m.dustPhase -= std::floor(m.dustPhase);
        for (int b = 0; b < births; ++b) {
          int wheel = 0;
          for (const WheelState& w : rb->wheels()) {
            ++wheel;
            if (!w.grounded || !dusty(w.position.x, w.position.z)) continue;
            const uint64_t s = seed ^ (static_cast<uint64_t>(wheel) << 32) ^ mixBits(static_cast<uint64_t>(time * 600) + static_cast<uint64_t>(b));
            Particle p;
            p.kind = Kind::Dust;
            p.origin = fix.transformPoint(w.position) + Vec3{draw(s, 0, -0.3f, 0.3f), -radius * 0.7f, draw(s, 1, -0.3f, 0.3f)};
            p.velocity = v.velocity * -0.12f + Vec3{draw(s, 2, -0.8f, 0.8f), draw(s, 3, 0.4f, 1.3f), draw(s, 4, -0.8f, 0.8f)};
            // Several births in a frame are spread back over it: two in 0.1 s are born now and
            // 0.05 s ago, so a slow frame leaves a trail and not a clump.
            p.birth = time - dt * static_cast<float>(b) / static_cast<float>(births);
            p.life = draw(s, 5, 1.2f, 1.9f);
            p.size = 0.45f;
            p.grow = 1.4f;
            p.color = {0.66f, 0.58f, 0.45f, std::min(0.6f, 0.3f + speed * 0.025f)};
            emit(p);
          }
        }
      }
      // Exhaust from the stacks while its engine runs, quicker with throttle.
      if (v.throttle >= 0 && !v.mesh->exhausts.empty()) {
        // From 3 puffs a second at idle to 17 at full throttle, for each stack.
        m.exhaustPhase += dt * (3 + 14 * v.throttle);
        const int births = std::min(static_cast<int>(m.exhaustPhase), kMostBirthsAFrame);
        m.exhaustPhase -= std::floor(m.exhaustPhase);
        for (int b = 0; b < births; ++b) {
          int stack = 0;
          for (Vec3 local : v.mesh->exhausts) {
            const uint64_t s = seed ^ (static_cast<uint64_t>(++stack) << 36) ^ mixBits(static_cast<uint64_t>(time * 600) + 7 * static_cast<uint64_t>(b));
            Particle p;
            p.kind = Kind::Exhaust;
            p.origin = v.world.transformPoint(local);
            p.velocity = v.velocity * 0.6f + Vec3{draw(s, 0, -0.3f, 0.3f), 1.2f + 1.8f * v.throttle, draw(s, 1, -0.3f, 0.3f)};
            p.birth = time - dt * static_cast<float>(b) / static_cast<float>(births);
            p.life = draw(s, 2, 0.9f, 1.4f);
            p.size = 0.16f;
            p.grow = 0.6f + 0.4f * v.throttle;
            // A thin blue-grey haze, thicker under load, never a black plume.
            const float grey = 0.66f - 0.14f * v.throttle;
            p.color = {grey, grey, grey + 0.03f, 0.16f + 0.2f * v.throttle};
            emit(p);
          }
        }
      }
    }
    // Stored for the next frame's contacts, and also when dt is 0.
    m.speed = speed;
    // Headlights glow while the engine runs; the brake lamps while lit.
    if (v.throttle >= 0)
      for (Vec3 local : v.mesh->headlights) glow(view, v.world.transformPoint(local), 0.55f, {1.0f, 0.94f, 0.72f, 0.4f});
    if (v.lit)
      for (Vec3 local : v.mesh->rearLights) glow(view, v.world.transformPoint(local), 0.45f, {1.0f, 0.14f, 0.06f, 0.55f});
  }
  live_ = 0;
  for (const Particle& p : particles_) {
    const float age = time - p.birth;
    // A negative age is a droplet or ring still waiting for its birth, not a dead one. A droplet
    // that has fallen back counts as live until its life ends, though shape() draws nothing for
    // it.
    if (age < 0 || age > p.life) continue;
    ++live_;
    shape(view, p, age);
  }
  lastTime_ = time;
  vehicleCount_ = 0;
}

}  // namespace engine
