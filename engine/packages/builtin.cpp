/*
 * Registers the engine's own component types with the registry, by field and method name, and
 * gives the short behaviours of some of them. Vehicle, physics and scenery types come from their
 * own register functions, called last. Sounds, button presses and material look-ups reach the rest
 * of the engine through engine().
 */
#include "engine/packages/builtin.h"

#include "engine/core/engine.h"
#include "engine/packages/audio_source.h"
#include "engine/packages/effects.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/scenery/scenery.h"

namespace engine {

// Has to stand before registerEngineComponents, whose onClick field needs it: a specialization
// must be declared before its first use.
template <>
struct FieldCodec<Button::Binding> {
  static void read(const nlohmann::json& j, Button::Binding& out, const FieldReadContext& ctx) {
    // A binding with either key absent is refused before out is touched.
    if (!j.is_object() || !j.contains("target") || !j.contains("method"))
      throw std::runtime_error("expected {\"target\": id, \"method\": name}");
    FieldCodec<ObjectRef>::read(j["target"], out.target, ctx);
    out.method = j["method"].get<std::string>();
  }
  static nlohmann::json write(const Button::Binding& b) {
    return {{"target", objectPathOrNull(b.target.get())}, {"method", b.method}};
  }
};

void registerEngineComponents(Registry& r) {
  r.add<AudioSource>()
      .field("clip", &AudioSource::clip)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("loop", &AudioSource::loop)
      .field("ignoreListenerPause", &AudioSource::ignoreListenerPause)
      .method("Play", &AudioSource::Play)
      .method("Stop", &AudioSource::Stop);
  r.add<TextMesh>()
      .field("text", &TextMesh::text)
      .field("size", &TextMesh::size)
      .field("width", &TextMesh::width)
      .field("offset", &TextMesh::offset)
      .field("color", &TextMesh::color);
  r.add<Sprite>()
      .field("color", &Sprite::color)
      .field("image", &Sprite::image)
      .field("size", &Sprite::size);
  r.add<UIImage>()
      .field("color", &UIImage::color)
      .field("image", &UIImage::image)
      .field("size", &UIImage::size)
      .field("held", &UIImage::held);
  r.add<SettingsOpener>().method("Open", &SettingsOpener::Open);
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
  registerVehicleComponents(r);
  registerPhysicsComponents(r);
  registerSceneryComponents(r);
}

// ---- small behaviours of the built-in components ----

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  // Set before the event is built, because isAudible() reads it. Under the global pause the event
  // still goes out, with audible false unless ignoreListenerPause is set.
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
  // Index and size() are read afresh each round, since a handler may grow or shrink onClick.
  for (size_t i = 0; i < onClick.size(); ++i) {
    Binding b = onClick[i];  // a handler may rebind the button
    if (GameObject* target = b.target.get())
      engine().callMethod(*target, b.method, "button '" + gameObject().name() + "'");
    else
      engine().log().error("button '" + gameObject().name() + "': the object for '" + b.method +
                           "' is missing");
  }
  // True means the press was accepted, not that a handler ran: missing targets are logged and
  // skipped.
  return true;
}

Material& MeshRenderer::sharedMaterial() const { return engine().material(material); }

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  // orthographicSize is half the visible height. With size 5 and a 1000 by 800 window, a pixel is
  // 10 / 800 = 0.0125 units, so screen (900, 200) gives local (400 * 0.0125, 200 * 0.0125) = (5,
  // 2.5).
  float unitsPerPixel = 2 * orthographicSize / screenHeight;
  // Window rows count downwards; the camera's up is the top of the window.
  Vec3 local{(screen.x - screenWidth / 2) * unitsPerPixel,
             (screenHeight / 2 - screen.y) * unitsPerPixel, screen.z};
  const Transform& t = transform();
  // The camera's own scale is not applied to local, and screen.z serves unchanged as the distance
  // along the camera's z axis.
  return t.position() + t.rotation().rotate(local);
}

}  // namespace engine
