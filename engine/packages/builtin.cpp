#include "engine/packages/builtin.h"

#include "engine/core/engine.h"
#include "engine/packages/audio_source.h"
#include "engine/packages/effects.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"

namespace engine {

template <>
struct FieldCodec<Button::Binding> {
  static void read(const nlohmann::json& j, Button::Binding& out, const FieldReadContext& ctx) {
    if (!j.is_object() || !j.contains("target") || !j.contains("method"))
      throw std::runtime_error("expected {\"target\": id, \"method\": name}");
    FieldCodec<ObjectRef>::read(j["target"], out.target, ctx);
    out.method = j["method"].get<std::string>();
  }
  static nlohmann::json write(const Button::Binding& b) {
    return {{"target", objectPathOrNull(b.target.get())}, {"method", b.method}};
  }
};

namespace {
ColliderShape shapeByName(const std::string& n) {
  if (n == "box") return ColliderShape::Box;
  if (n == "sphere") return ColliderShape::Sphere;
  if (n == "capsule") return ColliderShape::Capsule;
  if (n == "mesh") return ColliderShape::Mesh;
  if (n == "terrain") return ColliderShape::Terrain;
  throw std::runtime_error("unknown shape '" + n + "' (box, sphere, capsule, mesh, terrain)");
}
const char* shapeName(ColliderShape s) {
  switch (s) {
    case ColliderShape::Box: return "box";
    case ColliderShape::Sphere: return "sphere";
    case ColliderShape::Capsule: return "capsule";
    case ColliderShape::Mesh: return "mesh";
    case ColliderShape::Terrain: return "terrain";
  }
  return "box";
}
}  // namespace

void registerEngineComponents(Registry& r) {
  r.add<AudioSource>()
      .field("clip", &AudioSource::clip)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("loop", &AudioSource::loop)
      .field("ignoreListenerPause", &AudioSource::ignoreListenerPause)
      .method("Play", &AudioSource::Play)
      .method("Stop", &AudioSource::Stop);
  r.add<TextMesh>().field("text", &TextMesh::text);
  r.add<Sprite>().field("color", &Sprite::color);
  r.add<UIImage>().field("color", &UIImage::color);
  r.add<Button>().field("pressEnabled", &Button::pressEnabled).field("onClick", &Button::onClick);
  r.add<ParticleSystem>()
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("sortingOrder", &ParticleSystem::sortingOrder)
      .field("playing", &ParticleSystem::playing)
      .method("Play", &ParticleSystem::Play)
      .method("Stop", &ParticleSystem::Stop);
  r.add<MeshRenderer>()
      .field("material", &MeshRenderer::material)
      .field("mesh", &MeshRenderer::mesh)
      .field("color", &MeshRenderer::color);
  r.add<Camera>()
      .field("main", &Camera::main)
      .field("orthographicSize", &Camera::orthographicSize)
      .field("screenWidth", &Camera::screenWidth)
      .field("screenHeight", &Camera::screenHeight)
      .field("fieldOfView", &Camera::fieldOfView);
  r.add<VehicleController>()
      .field("steerByTilt", &VehicleController::steerByTilt)
      .field("steeringWheelControl", &VehicleController::steeringWheelControl)
      .field("maxSpeed", &VehicleController::maxSpeed)
      .field("mass", &VehicleController::mass)
      .field("throttle", &VehicleController::throttle)
      .field("steer", &VehicleController::steer)
      .field("brake", &VehicleController::brake);
  r.add<VehicleCamera>()
      .field("target", &VehicleCamera::target)
      .field("distance", &VehicleCamera::distance)
      .field("height", &VehicleCamera::height)
      .field("smoothing", &VehicleCamera::smoothing);
  r.add<MinimapSystem>().field("target", &MinimapSystem::target);
  r.add<MinimapIcon>().field("visible", &MinimapIcon::visible);
  r.add<RigidBody>()
      .field("mass", &RigidBody::mass)
      .field("useGravity", &RigidBody::useGravity)
      .field(
          "isKinematic",
          [](RigidBody& b, const nlohmann::json& j, const FieldReadContext&) {
            b.kinematic_ = j.get<bool>();
          },
          [](const RigidBody& b) { return nlohmann::json(b.isKinematic()); });
  r.add<Collider>()
      .field(
          "shape",
          [](Collider& c, const nlohmann::json& j, const FieldReadContext&) {
            c.shape = shapeByName(j.get<std::string>());
          },
          [](const Collider& c) { return nlohmann::json(shapeName(c.shape)); })
      .field("center", &Collider::center)
      .field("size", &Collider::size)
      .field("radius", &Collider::radius)
      .field("height", &Collider::height)
      .field("isTrigger", &Collider::isTrigger);
}

// ---- small behaviours of the built-in components ----

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  playing_ = true;
  Engine& e = engine();
  e.emit({{"kind", "event"}, {"event", "sound"}, {"object", gameObject().name()},
          {"clip", clip}, {"audible", isAudible()}});
}

bool AudioSource::isAudible() const {
  return playing_ && (ignoreListenerPause || !engine().platform().audioPaused());
}

bool Button::press() {
  if (!pressEnabled) return false;
  for (size_t i = 0; i < onClick.size(); ++i) {
    Binding b = onClick[i];  // a handler may rebind the button
    if (GameObject* target = b.target.get())
      engine().callMethod(*target, b.method, "button '" + gameObject().name() + "'");
    else
      engine().log().error("button '" + gameObject().name() + "': the object for '" + b.method +
                           "' is missing");
  }
  return true;
}

Material& MeshRenderer::sharedMaterial() const { return engine().material(material); }

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  float unitsPerPixel = 2 * orthographicSize / screenHeight;
  Vec3 local{(screen.x - screenWidth / 2) * unitsPerPixel,
             (screen.y - screenHeight / 2) * unitsPerPixel, screen.z};
  const Transform& t = transform();
  return t.position() + t.rotation().rotate(local);
}

float VehicleController::steeringInput() const {
  const Input& in = engine().input();
  if (steeringWheelControl) return steer;
  if (steerByTilt) return std::clamp(in.tilt(), -1.0f, 1.0f);
  float keys = (in.getKey("right") ? 1.0f : 0.0f) - (in.getKey("left") ? 1.0f : 0.0f);
  return keys != 0 ? keys : steer;
}

void VehicleCamera::follow(float dt) {
  GameObject* t = target.get();
  if (!t) return;
  const Transform& tt = t->transform();
  Vec3 back = tt.forward() * -distance;
  Vec3 wanted = tt.position() + Vec3{back.x, height, back.z};
  Transform& me = transform();
  float k = dt > 0 ? std::min(1.0f, smoothing * dt) : 0.0f;
  me.setPosition(me.position() + (wanted - me.position()) * k);
}

}  // namespace engine
