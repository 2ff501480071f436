/*
 * Turns the running scene into one FrameView per call of build: camera first, then mesh instances,
 * wheels, shadows, particles, scenery and vehicle effects. The order is fixed, because the
 * component lists feed the body poses, the poses shift the camera, and culling, backdrops and
 * sprites all need the camera. Body poses are kept between frames and blended by alpha; a
 * correction matrix then carries that blend to the objects a body moves. Ground meshes, name
 * lookups and poses are cached and dropped when the scene changes, while the set of problems
 * already logged stays.
 */
#include "engine/core/frame_view_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/core/scene_camera.h"
#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "engine/scenery/scenery.h"

namespace engine {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// A body that moves farther than this between two steps was placed, not driven.
constexpr float kTeleport = 25;

// Matrices are stored column by column, so elements 12 to 14 hold the translation.
Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
Vec3 column(const Mat4& m, int c) { return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}; }

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Every ground ever built gets its own version, whichever builder built it, so a
// backend that outlives a session never mistakes a new scene's ground for the last.
uint64_t nextGroundVersion() {
  // Counting up before returning makes 1 the first version handed out, and the atomic keeps
  // numbers distinct across threads.
  static std::atomic<uint64_t> version{0};
  return ++version;
}

}  // namespace

// Members are initialised in the header's order, where library_ stands before scenery_ and
// effects_. Both take it, so it must stay above them there.
FrameViewBuilder::FrameViewBuilder(Log& log)
    : log_(log), library_(MeshLibrary::shared()), scenery_(log, library_), effects_(library_) {
  view_.library = &library_;
}

// Recurses to the root and multiplies parent by local on the way back. The result is the pose as
// it stands now, without the blend between steps that drawnMatrix adds.
Mat4 FrameViewBuilder::worldMatrix(const GameObject& o) const {
  const Transform& t = o.transform();
  Mat4 local = Mat4::trs(t.localPosition(), t.localRotation(), t.localScale());
  return o.parent() ? worldMatrix(*o.parent()) * local : local;
}

namespace {

// The body that moves an object: the first one on it or above it.
const RigidBody* moverOf(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent())
    if (const RigidBody* rb = o->tryGet<RigidBody>()) return rb;
  // Null means that no body moves the object, so it is drawn at its plain world pose.
  return nullptr;
}

}  // namespace

// Null tells the caller to draw the object where it stands. The serial is compared because a new
// body can occupy the address of a removed one and would otherwise inherit its correction. A
// resting body also gives null, since its correction is not kept up to date.
const FrameViewBuilder::Pose* FrameViewBuilder::poseOfBody(const RigidBody* rb) const {
  if (!rb) return nullptr;
  auto it = poses_.find(rb);
  if (it != poses_.end() && it->second.serial == rb->serial() && it->second.moving) return &it->second;
  return nullptr;
}

const FrameViewBuilder::Pose* FrameViewBuilder::poseOf(const GameObject& object) const {
  return poseOfBody(moverOf(object));
}

// The correction multiplies from the left because it acts in world space: it takes the body from
// its present pose to its blended one and carries the objects below it along rigidly.
Mat4 FrameViewBuilder::drawnMatrix(const GameObject& object, const RigidBody* mover) const {
  const Pose* p = poseOfBody(mover);
  return p ? p->correction * worldMatrix(object) : worldMatrix(object);
}

Mat4 FrameViewBuilder::drawnMatrix(const GameObject& object) const {
  return drawnMatrix(object, moverOf(object));
}

// The fallback serves both a scene without terrain and a point outside it.
float FrameViewBuilder::groundUnder(Vec3 p, float fallback) const {
  const Terrain* t = terrainRef_.get();
  return t && t->contains(p.x, p.z) ? t->heightAt(p.x, p.z) : fallback;
}

// Walks every object, so it is called only when the ground is built. Ponds are stored as a centre
// and half sizes: a box 20 by 10 gives 10 and 5.
GroundFeatures FrameViewBuilder::groundFeatures(Engine& engine) {
  GroundFeatures f;
  f.roads = engine.roads();
  // The ponds: water drawn over its collider's box (sand goes round them).
  engine.forEachObject([&](GameObject& o) {
    const MeshRenderer* r = o.tryGet<MeshRenderer>();
    const Collider* box = o.tryGet<Collider>();
    if (!r || r->mesh != "water" || !box || box->shape != ColliderShape::Box) return;
    const Vec3 at = o.transform().position() + box->center;
    f.ponds.push_back({at, box->size.x / 2, box->size.z / 2});
  });
  return f;
}

void FrameViewBuilder::trackScene(Engine& engine) {
  const uint64_t frame = engine.time().frameCount();
  // The all-ones value means that no frame has been seen; without that test the first build would
  // count as a restart.
  if (lastFrame_ != ~0ull && frame < lastFrame_) {
    // The frames count from the start again: nothing remembered may be touched.
    terrainRef_ = {};
    sceneryRef_ = {};
    // This name differs from a real one, so the scene counts as changed below even if the new
    // session loads a scene of the same name.
    sceneName_.assign(1, '\0');
    lastFrame_ = ~0ull;
  }
  Terrain* t = terrainRef_.get();
  const bool sceneChanged = engine.sceneName() != sceneName_;
  if (t && !sceneChanged) return;
  Terrain* found = engine.ground();
  // A scene without ground stops here each frame, yet terrain that appears later, or disappears,
  // still leads to a rebuild.
  if (!sceneChanged && found == nullptr && terrain_.empty()) return;
  sceneName_ = engine.sceneName();
  terrainRef_ = ComponentRef<Terrain>(found);
  sceneryRef_ = ComponentRef<Scenery>(engine.findComponent<Scenery>());
  // Both caches point at components of the previous scene and must be emptied before anything new
  // is drawn.
  resolved_.clear();
  poses_.clear();
  terrain_ = TerrainMesh();
  roads_ = RoadMesh();
  if (found) {
    // An invalid terrain leaves terrain_ empty, but terrainRef_ still holds it, so the early
    // return above keeps the error from being logged every frame.
    std::string problem = found->validate();
    if (problem.empty())
      terrain_.build(found->field(), found->transform().position(), groundFeatures(engine));
    else
      log_.error("Terrain on '" + found->gameObject().name() + "' not drawn: " + problem);
  }
  if (const RoadNetwork* roads = engine.roads())
    roads_.build(*roads, found ? &found->field() : nullptr, found ? found->transform().position() : Vec3{});
  effects_.reset(engine.roads(), terrain_.empty() ? nullptr : found);
  // A new version is taken even when both meshes are absent, so that a backend comparing versions
  // notices the old ground has gone.
  view_.ground = {terrain_.empty() ? nullptr : &terrain_, roads_.empty() ? nullptr : &roads_,
                  nextGroundVersion()};
}

// Keeps two poses per body and derives from them the correction used by drawnMatrix. The poses
// shift only on a new frame in which physics stepped, so building the same frame twice does not
// lose the older pose.
void FrameViewBuilder::updatePoses(Engine& engine, float alpha) {
  const uint64_t frame = engine.time().frameCount();
  const bool newFrame = frame != lastFrame_;
  const bool stepped = engine.physics().stepsTaken() > 0;
  lastFrame_ = frame;
  // A NaN would pass through clamp unchanged, so a non-finite alpha becomes 1, the newest pose.
  alpha = std::clamp(std::isfinite(alpha) ? alpha : 1.0f, 0.0f, 1.0f);
  for (Component* c : *bodies_) {
    const RigidBody* rb = static_cast<const RigidBody*>(c);
    const GameObject& o = rb->gameObject();
    const Vec3 now = o.transform().position();
    const Quat nowRotation = o.transform().rotation();
    Pose& p = poses_[rb];
    // For a body seen for the first time both poses start equal; otherwise it would slide in from
    // the origin.
    if (p.serial != rb->serial()) {
      p = Pose{};
      p.serial = rb->serial();
      p.previous = p.current = now;
      p.previousRotation = p.currentRotation = nowRotation;
    } else if (newFrame && stepped && !rb->isKinematic()) {
      p.previous = p.current;
      p.previousRotation = p.currentRotation;
      p.current = now;
      p.currentRotation = nowRotation;
    }
    // Placed by code since the last step, held, or time stopped: drawn where it is.
    const bool placed = !(now == p.current) || (p.current - p.previous).length() > kTeleport;
    // A running frame too short for a step is not frozen: its deltaTime is above zero, and
    // blending goes on between the same two poses.
    const bool frozen = newFrame && !stepped && engine.time().deltaTime() <= 0;
    // Equal poses make moving false below, so nothing is blended. A jump from x 10 to x 40 is 30,
    // over the limit of 25, and is shown at once instead of being swept through.
    if (placed || frozen || rb->isKinematic()) {
      p.previous = p.current = now;
      p.previousRotation = p.currentRotation = nowRotation;
    }
    p.moving = !(p.previous == p.current) ||
               !(p.previousRotation.w == p.currentRotation.w &&
                 p.previousRotation.x == p.currentRotation.x &&
                 p.previousRotation.y == p.currentRotation.y &&
                 p.previousRotation.z == p.currentRotation.z);
    if (p.moving) {
      // With alpha 0.25, a body that went from x 2 to x 6 is drawn at x 3, and without rotation
      // its correction is a shift of -3.
      Mat4 drawn = Mat4::trs(lerp(p.previous, p.current, alpha),
                             slerp(p.previousRotation, p.currentRotation, alpha), {1, 1, 1});
      // Scale stays 1 in both matrices because worldMatrix already contains the object's own
      // scale.
      p.correction = drawn * Mat4::trs(p.current, p.currentRotation, {1, 1, 1}).affineInverse();
    }
  }
}

bool FrameViewBuilder::pickCamera(int width, int height) {
  // As the scene's camera is chosen, from the kept list rather than every object.
  const Camera* best = nullptr;
  int bestScore = 0;
  for (const Component* c : *cameras_) {
    const Camera* cam = static_cast<const Camera*>(c);
    const int score = cameraRank(*cam);
    // The strict comparison lets the first of equally ranked cameras win, and a rank of 0 or less
    // is never picked.
    if (score > bestScore) best = cam, bestScore = score;
  }
  if (!best) return false;
  const GameObject& o = best->gameObject();
  Mat4 world = drawnMatrix(o);
  Vec3 eye = translation(world);
  Quat rotation = o.transform().rotation();
  if (const VehicleCamera* follow = o.tryGet<VehicleCamera>()) {
    // The camera followed the body's pose of the last step: move it along with the
    // body's drawn pose, so that the vehicle holds still on the screen.
    if (const GameObject* target = follow->target.get()) {
      if (const Pose* p = poseOf(*target)) {
        Vec3 at = target->transform().position();
        // Only the shift of the vehicle's position is passed on, not its turn. If the vehicle is
        // drawn 3 behind its present place, the eye moves back by 3 too.
        eye = eye + (p->correction.transformPoint(at) - at);
      }
      // Multiplying on the right pitches about the camera's own x axis. This stands outside the
      // pose test, or the view would tilt by 12 degrees whenever the vehicle came to rest.
      rotation = rotation * Quat::axisAngle({1, 0, 0}, -kFollowPitchUp);
    }
  }
  view_.camera = CameraView::make(eye, rotation, best->fieldOfView, width, height, 0.3f,
                           terrain_.empty() ? 500.0f : 2000.0f);
  return true;
}

// Refreshes a slot in stages: another renderer resets it, a new structure version repeats the
// component lookups, and changed names repeat the library lookups. In a steady frame only the
// comparisons run. The reference points into resolved_, so it must not be held across a call that
// grows the vector.
const FrameViewBuilder::Resolved& FrameViewBuilder::resolve(const MeshRenderer& r,
                                                            uint64_t structure, size_t slot) {
  if (slot >= resolved_.size()) resolved_.resize(std::max(slot + 1, drawn_->size()));
  Resolved& res = resolved_[slot];
  if (res.renderer != &r) {
    res = Resolved{};
    res.renderer = &r;
  }
  // The serial catches a new renderer at a removed one's address, which the pointer test above
  // cannot tell apart.
  if (res.serial != r.serial() || res.structure != structure) {
    const GameObject& o = r.gameObject();
    res.structure = structure;
    res.collider = o.tryGet<Collider>();
    res.ownBody = o.tryGet<RigidBody>();
    res.mover = moverOf(o);
    res.vehicle = o.tryGet<VehicleController>();
    res.hitch = o.tryGet<Hitch>();
  }
  // The serial is stored only after this test, so a replaced renderer goes on to the lookups even
  // when its names match the cached ones.
  if (res.serial == r.serial() && res.mesh == r.mesh && res.material == r.material) return res;
  res.serial = r.serial();
  res.mesh = r.mesh;
  res.material = r.material;
  const std::string& name = r.gameObject().name();
  res.meshIndex = library_.find(r.mesh);
  // A negative index means an unknown name. The prefix keeps a mesh and a material of the same
  // name apart in reported_, so each is logged once.
  if (res.meshIndex < 0) {
    res.meshIndex = library_.fallbackMesh();
    if (reported_.insert("mesh:" + r.mesh).second)
      log_.error("MeshRenderer on '" + name + "': no mesh named '" + r.mesh +
                 "', drawn as a box");
  }
  res.materialIndex = library_.materialIndex(r.material);
  if (res.materialIndex < 0) {
    res.materialIndex = library_.defaultMaterial();
    if (reported_.insert("material:" + r.material).second)
      log_.error("MeshRenderer on '" + name + "': no material named '" + r.material +
                 "', drawn with the default one");
  }
  const ProceduralMesh& mesh = library_.mesh(res.meshIndex);
  const MaterialStyle& mat = library_.material(res.materialIndex);
  // The mesh's own paint goes first, then the palette, then the material's paint. The palette
  // colour is cached, so renaming the object alone does not change it.
  res.paint = mat.usesMeshPaint ? mesh.paint : mat.palette ? paletteColor(name) : mat.paint;
  // Kept as a pointer so that a scrolling texture offset is read afresh each frame.
  res.shared = &r.sharedMaterial();
  return res;
}

// Takes wheel places from the vehicle, else from the hitch, else from the mesh, and adds one
// instance for each. The mesh must have at least one wheel, because its first gives the model's
// radius and width; addRenderer checks that.
void FrameViewBuilder::addWheels(const GameObject& o, const Resolved& res, const ProceduralMesh& mesh,
                                 const Mat4& world) {
  const int meshIndex = res.meshIndex;
  std::array<WheelSlot, 16> slots;
  size_t count = 0;
  const float meshRadius = mesh.wheels.front().radius, width = mesh.wheels.front().width;
  if (const VehicleController* vc = res.vehicle) {
    const float y = vc->wheelHeight - vc->suspensionRestLength;
    for (float x : {-vc->track / 2, vc->track / 2}) {
      slots[count++] = {{x, y, vc->frontAxle}, vc->wheelRadius, width, true};
      slots[count++] = {{x, y, vc->rearAxle}, vc->wheelRadius, width, false};
    }
  } else if (const Hitch* h = res.hitch; h && h->wheelRadius > 0) {
    const float y = h->wheelHeight - h->suspensionRestLength;
    // Eight axles with two wheels each fill the 16 slots exactly, so raising this limit means
    // enlarging the array.
    const int axles = std::clamp(h->axles, 1, 8);
    for (int a = 0; a < axles; ++a) {
      // Axles are centred on axleZ: three of them 1.2 apart around -2 stand at -3.2, -2 and -0.8.
      float z = h->axleZ + (static_cast<float>(a) - static_cast<float>(axles - 1) / 2) * h->axleSpacing;
      for (float x : {-h->track / 2, h->track / 2}) slots[count++] = {{x, y, z}, h->wheelRadius, width, false};
    }
  } else {
    for (const WheelSlot& s : mesh.wheels)
      if (count < slots.size()) slots[count++] = s;
  }
  // Simulated wheels are drawn where the physics put them, turned by its steering
  // and spin (one source of truth); each slot takes the nearest one.
  const RigidBody* rb = res.ownBody;
  const bool simulated = rb && !rb->isKinematic() && !rb->wheels().empty();
  // Physics wheels belong to the body's present pose, so they are brought into the object's space
  // through that pose and not the drawn one.
  const Mat4 inverse = simulated ? worldMatrix(o).affineInverse() : Mat4{};
  const Pose* pose = simulated ? poseOfBody(rb) : nullptr;
  DrawInstance wheel;
  wheel.mesh = {meshIndex, MeshPart::Wheel};
  wheel.material = library_.defaultMaterial();
  for (size_t i = 0; i < count; ++i) {
    const WheelSlot& s = slots[i];
    // A slot radius of 0.5 on a model radius of 0.4 gives 1.25. The x scale below stays 1, so the
    // wheel's width does not change.
    const float k = s.radius / meshRadius;
    const WheelState* nearest = nullptr;
    if (simulated) {
      // Distance is measured in x and z only, so suspension travel does not affect the match. A
      // slot with no wheel nearer than 1.5 is drawn at its own place.
      float bestDistance = 1.5f;
      for (const WheelState& w : rb->wheels()) {
        Vec3 local = inverse.transformPoint(w.position);
        float d = std::hypot(local.x - s.position.x, local.z - s.position.z);
        if (d < bestDistance) bestDistance = d, nearest = &w;
      }
    }
    if (nearest) {
      const Mat4 at = Mat4::trs(nearest->position, nearest->rotation, {1, k, k});
      // Without the correction the wheels would run ahead of the blended body. The other branch
      // needs none, since world already contains it.
      wheel.world = pose ? pose->correction * at : at;
    } else {
      wheel.world = world * Mat4::trs(s.position, {}, {1, k, k});
    }
    view_.instances.push_back(wheel);
  }
}

// Appends a fan of 33 vertices: a centre, an inner ring of 16 and an outer ring of 16. Each vertex
// takes the ground height below it, so the shadow follows slopes.
void FrameViewBuilder::addShadow(const ProceduralMesh& mesh, const Mat4& world) {
  const Vec3 lo = mesh.body.boundsMin, hi = mesh.body.boundsMax;
  const float cx = (lo.x + hi.x) / 2, cz = (lo.z + hi.z) / 2;
  // These are radii, so the ellipse reaches past the body: 2 wide and 4 long gives 1.8 and 2.64.
  const float rx = (hi.x - lo.x) * 0.9f, rz = (hi.z - lo.z) * 0.66f;
  constexpr int kSegments = 16;
  // All shadows share one vertex list, so indices count from its present end.
  const uint32_t base = static_cast<uint32_t>(view_.shadows.vertices.size());
  auto put = [&](Vec3 local, uint8_t alpha) {
    Vec3 p = world.transformPoint(local);
    Vertex v;
    v.px = p.x, v.pz = p.z;
    // The small lift keeps the shadow from fighting with the ground for the same depth.
    v.py = groundUnder(p, p.y) + 0.1f;
    v.nx = v.ny = v.nz = 0;
    v.r = v.g = v.b = 0;
    v.a = alpha;
    v.shading = static_cast<float>(Shading::Unlit);
    view_.shadows.vertices.push_back(v);
    view_.shadows.paint.push_back(0);
  };
  // Dark under the body, fading out over the outer third.
  put({cx, lo.y, cz}, 170);
  for (int ring = 0; ring < 2; ++ring)
    for (int k = 0; k < kSegments; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kSegments;
      const float f = ring == 0 ? 0.62f : 1.0f;
      put({cx + std::cos(a) * rx * f, lo.y, cz + std::sin(a) * rz * f}, ring == 0 ? 170 : 0);
    }
  for (uint32_t k = 0; k < kSegments; ++k) {
    // The centre is at base, so the inner ring starts one later; the remainder joins segment 15
    // back to segment 0.
    const uint32_t i0 = base + 1 + k, i1 = base + 1 + (k + 1) % kSegments;
    // One triangle fills the inner part of the segment and two fill the fading band outside it.
    view_.shadows.indices.insert(view_.shadows.indices.end(),
                            {base, i0, i1, i0, i0 + kSegments, i1, i1, i0 + kSegments, i1 + kSegments});
  }
}

// Particles have no stored state: place, size and colour follow from the time and the index. The
// camera must be set already, as its axes turn the sprites to the view.
void FrameViewBuilder::addParticles(double time, const GameObject& o) {
  constexpr int kCount = 24;
  const Vec3 origin = translation(drawnMatrix(o));
  const Vec3 right = view_.camera.rotation.rotate({1, 0, 0}), up = view_.camera.rotation.rotate({0, 1, 0});
  // Wrapping before the narrowing keeps float precision. 1000 seconds are 400 whole lives at the
  // rate below, so the wrap causes no visible jump.
  const float t = static_cast<float>(std::fmod(time, 1000.0));
  for (int i = 0; i < kCount; ++i) {
    // Each particle rises and spreads from the emitter over its life, then starts over.
    const float seed = static_cast<float>(i) * 0.61803f;
    // A life lasts 2.5 seconds. At second 1, particle 1 reaches 0.4 + 0.618 = 1.018, so it has
    // just restarted at 0.018.
    const float life = std::fmod(t * 0.4f + seed, 1.0f);
    const float angle = seed * 6.2831853f * 3.0f;
    Vec3 p = origin + Vec3{std::cos(angle) * life * 3.0f, life * 2.0f, std::sin(angle) * life * 1.2f};
    const float size = 0.2f + 0.3f * (1 - life);
    const Color c = i % 3 == 0 ? Color{1, 0.85f, 0.4f, 0.8f * (1 - life)}
                               : Color{1, 1, 1, 0.7f * (1 - life)};
    view_.particles.addSprite(p, right, up, size, 8, c);
  }
}

// Places the mesh by its placement rule, drops it if it is out of view, and otherwise adds its
// body, wheels, effects and shadow.
void FrameViewBuilder::addRenderer(const MeshRenderer& r, uint64_t structure, size_t slot) {
  const Resolved& res = resolve(r, structure, slot);
  const ProceduralMesh& mesh = library_.mesh(res.meshIndex);
  const MaterialStyle& mat = library_.material(res.materialIndex);
  const GameObject& o = r.gameObject();
  Mat4 world = drawnMatrix(o, res.mover);
  const Collider* box = res.collider;
  // Any other collider shape is treated as no collider by the placements below.
  if (box && box->shape != ColliderShape::Box) box = nullptr;
  switch (mesh.placement) {
    case MeshPlacement::Transform:
      break;
    case MeshPlacement::ColliderBox:
      if (box) world = world * Mat4::trs(box->center, {}, box->size);
      break;
    case MeshPlacement::ColliderWater:
      if (box)
        world = world * Mat4::trs({box->center.x, 0.05f, box->center.z}, {},
                                  {box->size.x, 1, box->size.z});
      break;
    case MeshPlacement::Ground: {
      Vec3 p = translation(world);
      // With p.y 2, centre 0.5 and height 3 the bottom is at 1, the height used where no terrain
      // lies below.
      float bottom = box ? p.y + box->center.y - box->size.y / 2 : p.y;
      // Only the position is kept, so the mesh stands upright and unscaled whatever its transform
      // says.
      world = Mat4::trs({p.x, groundUnder(p, bottom), p.z}, {}, {1, 1, 1});
      break;
    }
  }
  // Whole object outside the view: skipped (its box taken loosely, wheels included).
  {
    Vec3 lo = mesh.body.boundsMin - Vec3{1, 1, 1}, hi = mesh.body.boundsMax + Vec3{1, 1, 1};
    Vec3 wlo = translation(world), whi = wlo;
    for (int k = 0; k < 8; ++k) {
      // The bits of k choose the corner: 5 takes the high x, the low y and the high z.
      Vec3 c = world.transformPoint({k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
      wlo = {std::min(wlo.x, c.x), std::min(wlo.y, c.y), std::min(wlo.z, c.z)};
      whi = {std::max(whi.x, c.x), std::max(whi.y, c.y), std::max(whi.z, c.z)};
    }
    // Textured meshes skip the test because they are enlarged below and may fill a view that their
    // present box misses.
    if (mat.texture == TextureKind::None && !view_.camera.boxVisible(wlo, whi)) return;
  }
  const Color paint = times(res.paint, r.color);
  if (mat.texture != TextureKind::None) {
    // A backdrop: grown to fill the view at its distance, whatever the camera's lens.
    const float d = std::max(dot(translation(world) - view_.camera.eye, view_.camera.forward()), 0.5f);
    // Half the view's height at that distance: 60 degrees at distance 10 gives about 5.77.
    const float halfH = d * std::tan(view_.camera.fieldOfView * kDegToRad / 2);
    const float halfW = halfH * static_cast<float>(view_.camera.width) / static_cast<float>(view_.camera.height);
    const float w = column(world, 0).length() / 2, h = column(world, 1).length() / 2;
    // A backdrop with no width or height keeps its matrix, which avoids a division by zero.
    if (w > 0 && h > 0) {
      // Off the view's axis (the menu camera sits above its backdrop's centre) it
      // must reach that much farther.
      const Vec3 off = translation(world) - (view_.camera.eye + view_.camera.forward() * d);
      const float dx = std::abs(dot(off, view_.camera.rotation.rotate({1, 0, 0})));
      const float dy = std::abs(dot(off, view_.camera.rotation.rotate({0, 1, 0})));
      // The larger need wins and the backdrop never shrinks. For halfW 8, dx 1 and w 6 the width
      // needs 1.5, and the extra hundredth makes it 1.515 to cover the edges.
      const float k = std::max({(halfW + dx) / w, (halfH + dy) / h, 1.0f}) * 1.01f;
      world = world * Mat4::trs({}, {}, {k, k, 1});
    }
    DrawInstance backdrop;
    backdrop.world = world;
    backdrop.mesh = {res.meshIndex, MeshPart::Body};
    backdrop.material = res.materialIndex;
    backdrop.pass = DrawPass::Textured;
    backdrop.paint = paint;
    if (res.shared) backdrop.uvOffset = res.shared->mainTextureOffset;
    view_.instances.push_back(backdrop);
    return;
  }
  DrawInstance body;
  body.world = world;
  body.mesh = {res.meshIndex, MeshPart::Body};
  body.material = res.materialIndex;
  body.pass = (mesh.transparent || mat.transparent) ? DrawPass::Blended : DrawPass::Solid;
  body.paint = paint;
  view_.instances.push_back(body);
  if (!mesh.wheels.empty()) {
    addWheels(o, res, mesh, world);
    effects_.addVehicle(o, mesh, world, view_);
  }
  // On "high" the renderer's sun casts the shadows.
  if (mesh.shadow && view_.detail == GraphicsDetail::Low) addShadow(mesh, world);
}

void FrameViewBuilder::trackComponents(Engine& engine) {
  // Asked each frame (a few comparisons of types): a builder may outlive the engine
  // it drew, and the next one may stand at the same address.
  drawn_ = &engine.activeComponents({typeid(MeshRenderer), typeid(ParticleSystem)});
  bodies_ = &engine.activeComponents({typeid(RigidBody)});
  cameras_ = &engine.activeComponents({typeid(Camera)});
}

// The result is the builder's own view_, overwritten by the next call. Overlay and textures are
// stored as pointers, so they must outlive the use of the view.
const FrameView& FrameViewBuilder::build(Engine& engine, int width, int height, float alpha,
                                         const DrawList2D* overlay, const TextureSet* textures) {
  trackComponents(engine);
  trackScene(engine);
  updatePoses(engine, alpha);
  // The ground is assigned only when trackScene rebuilds it, so it has to survive this clearing.
  view_.clearFrame();
  view_.width = width;
  view_.height = height;
  view_.overlay = overlay;
  view_.textures = textures;
  view_.fogDensity = terrain_.empty() ? 0.0f : 1.0f / 700.0f;
  view_.time = static_cast<float>(std::fmod(engine.time().time(), 3600.0));
  view_.hasCamera = pickCamera(width, height);
  // Without a camera the view is returned with no meshes, particles, scenery or effects added.
  if (!view_.hasCamera) return view_;
  const double time = engine.time().time();
  const uint64_t structure = engine.structureVersion();
  for (size_t slot = 0; slot < drawn_->size(); ++slot) {
    const Component* c = (*drawn_)[slot];
    // The list was requested for two types only, so whatever is not a MeshRenderer can be cast to
    // ParticleSystem.
    if (typeid(*c) == typeid(MeshRenderer))
      addRenderer(*static_cast<const MeshRenderer*>(c), structure, slot);
    else if (static_cast<const ParticleSystem*>(c)->playing)
      addParticles(time, c->gameObject());
  }
  if (const Scenery* scenery = sceneryRef_.get()) scenery_.emit(*scenery, view_);
  // Runs after the loop, in which addRenderer has handed over the vehicles in view.
  effects_.finish(engine, view_);
  return view_;
}

}  // namespace engine
