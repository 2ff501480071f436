// The GL renderer on the real scenes, in an offscreen context: what a player sees.
#include "engine/render/gl/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/core/frame_view_builder.h"
#include "engine/log/log.h"
#include "engine/packages/effects.h"
#include "engine/physics/bodies.h"
#include "engine/render/camera_view.h"
#include "engine/render/image.h"
#include "engine/render/terrain_mesh.h"
#include "engine/ui/overlay_raster.h"
#include "gl_context.h"
#include "support/session_fixture.h"

namespace {

using engine::Vec3;

constexpr int kWidth = GlRendererTest::kGlWidth, kHeight = GlRendererTest::kGlHeight;

struct Rgb {
  int r, g, b;
};

Rgb pixel(const engine::Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

// Any GL error the renderer logs fails the test.
class GlRenderTest : public GlRendererTest {
 protected:
  void TearDown() override {
    for (const std::string& e : errors_)
      if (e.find("GL error") != std::string::npos || e.find("renderer:") != std::string::npos)
        ADD_FAILURE() << e;
    renderer_.reset();
  }

  engine::Image render(app::Session& s, float alpha = 1) {
    return drawAndRead(s.engine().frameView(kWidth, kHeight, alpha, &overlay_, &textures_));
  }
  void save(const engine::Image& img, const std::string& name) {
    const char* dir = std::getenv("RELAYHAUL_RENDER_OUT");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::writePng(img, std::filesystem::path(dir) / name));
  }

  engine::DrawList2D overlay_;
  engine::TextureSet textures_;
};

std::unique_ptr<app::Session> level(int n) {
  auto s = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(*s, {"prefs set levelConditions int " + std::to_string(n),
                            "prefs set Level int 8", "frames 1"});
  return s;
}

// The view a scene's camera gives, as the renderer computes it (no GL needed).
engine::CameraView viewOf(app::Session& s) {
  engine::Log quiet;
  engine::FrameViewBuilder batch(quiet);
  return batch.build(s.engine(), kWidth, kHeight, 1).camera;
}

// Pixels in a box that pass a test of their colour.
template <class F>
int count(const engine::Image& img, int x0, int y0, int x1, int y1, F&& test) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x)
      if (test(pixel(img, x, y))) ++n;
  return n;
}

bool skyBlue(Rgb p) { return p.b > 150 && p.b > p.r + 20 && p.b >= p.g; }
bool ground(Rgb p) { return p.g > p.b + 15 && p.g >= p.r - 10; }
bool truckRed(Rgb p) { return p.r > 110 && p.r > 2 * p.g && p.r > 2 * p.b; }
bool glow(Rgb p) { return p.r > 200 && p.g > 150 && p.b < p.g - 40; }

TEST_F(GlRenderTest, GameplayShowsSkyAboveTerrainAndTheTruckBelowTheCentre) {
  auto s = level(1);
  testing_support::run(*s, {"drive 1 0 0", "wait 2"});
  const engine::Image img = render(*s, 0.5f);
  save(img, "gameplay_level1.png");
  const int area = kWidth * kHeight / 10;
  // Top tenth: sky; lowest tenth at the sides: the ground.
  EXPECT_GT(count(img, 0, 0, kWidth, kHeight / 10, skyBlue), area * 9 / 10);
  EXPECT_GT(count(img, 0, kHeight * 8 / 10, kWidth / 4, kHeight * 9 / 10, ground), area / 4 * 8 / 10);
  EXPECT_GT(count(img, kWidth * 3 / 4, kHeight * 8 / 10, kWidth, kHeight * 9 / 10, ground),
            area / 4 * 8 / 10);
  // The truck: in the middle third across, below the centre, painted red there.
  auto at = viewOf(*s).worldToScreen(s->engine().find("Player_Truck").transform().position());
  ASSERT_TRUE(at.has_value());
  EXPECT_GT(at->x, kWidth / 3.0f);
  EXPECT_LT(at->x, kWidth * 2 / 3.0f);
  EXPECT_GT(at->y, kHeight * 0.5f);
  EXPECT_LT(at->y, kHeight * 0.9f);
  const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
  EXPECT_GT(count(img, x - 40, y - 40, x + 40, y + 40, truckRed), 120) << "the cab";
}

TEST_F(GlRenderTest, DeliveryMarkerStandsOutFromFarAway) {
  auto s = level(1);
  testing_support::run(*s, {"wait 1"});
  engine::Engine& e = s->engine();
  const engine::CameraView view = viewOf(*s);
  const engine::Image without = render(*s);
  // 250 m ahead of the camera, on the ground.
  Vec3 f = view.forward();
  f = engine::normalized({f.x, 0, f.z});
  const Vec3 spot = view.eye + f * 250;
  const float groundY = e.findComponent<engine::Terrain>()->heightAt(spot.x, spot.z);
  engine::GameObject& marker = e.createObject("TestMarker");
  marker.transform().setPosition({spot.x, groundY, spot.z});
  auto& r = marker.addComponent<engine::MeshRenderer>();
  r.mesh = "delivery_marker";
  r.material = "marker";
  const engine::Image with = render(*s);
  save(with, "marker_250m.png");
  auto foot = view.worldToScreen({spot.x, groundY, spot.z});
  ASSERT_TRUE(foot.has_value());
  const int x = static_cast<int>(foot->x);
  // The beam rises from its foot as a column of glow that the view without it lacks.
  const int beam = count(with, x - 12, 0, x + 12, static_cast<int>(foot->y), glow);
  EXPECT_EQ(count(without, x - 12, 0, x + 12, static_cast<int>(foot->y), glow), 0);
  EXPECT_GT(beam, static_cast<int>(foot->y) * 2) << "beam pixels above x=" << x;
}

TEST_F(GlRenderTest, MainMenuShowsTheTurningTruckOverTheScrollingBackground) {
  app::Session menu(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(menu, {"wait 1"});
  const engine::Image first = render(menu);
  save(first, "main_menu.png");
  EXPECT_GT(count(first, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4, truckRed),
            kWidth * kHeight / 100)
      << "the truck in the middle of the screen";
  testing_support::run(menu, {"wait 1"});
  const engine::Image later = render(menu);
  // The truck turned and the background moved: the picture changed in both places.
  auto differing = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb a = pixel(first, x, y), b = pixel(later, x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) ++n;
      }
    return n;
  };
  EXPECT_GT(differing(kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4), 500);
  EXPECT_GT(differing(0, kHeight / 3, kWidth / 5, kHeight), 300) << "hills and road at the left";
}

// The sky drawn only above the line below which the ground hides it: the same picture
// as the sky over the whole screen, from the game's camera and from cameras round the
// map (low and high over it, pitched up and down, at its edge looking out and in).
TEST_F(GlRenderTest, SkyCutAtTheGroundsHorizonDrawsTheSamePicture) {
  auto s = level(1);
  testing_support::run(*s, {"drive 1 0 0", "wait 1"});
  auto whole = engine::createGlRenderer(log_, {.clipSky = false});
  ASSERT_NE(whole, nullptr);
  engine::FrameView view = s->engine().frameView(kWidth, kHeight, 1);
  ASSERT_TRUE(view.hasCamera && view.ground.terrain);
  const engine::TerrainMesh& terrain = *view.ground.terrain;
  const Vec3 truck = s->engine().find("Player_Truck").transform().position();
  const Vec3 corner = terrain.chunks().front().boundsMin;
  struct Pose {
    const char* what;
    Vec3 eye, euler;  // degrees: pitch (down positive), yaw, roll
  } poses[] = {
      {"low over the road", truck + Vec3{0, 2.5f, 0}, {4, 0, 0}},
      {"low, turned", truck + Vec3{0, 2.5f, 0}, {8, 135, 0}},
      {"high over the map", truck + Vec3{0, 80, 0}, {25, 250, 0}},
      {"pitched up", truck + Vec3{0, 5, 0}, {-25, 60, 0}},
      {"rolled", truck + Vec3{0, 6, 0}, {12, 300, 15}},
      {"at the edge looking out", corner + Vec3{20, 60, 400}, {10, 270, 0}},
      {"at the edge looking in", corner + Vec3{20, 60, 400}, {10, 90, 0}},
  };
  const engine::CameraView game = view.camera;
  int cut = 0;
  for (int k = -1; k < static_cast<int>(std::size(poses)); ++k) {
    SCOPED_TRACE(k < 0 ? "the game's camera" : poses[k].what);
    view.camera = k < 0 ? game
                        : engine::CameraView::make(
                              poses[k].eye, engine::Quat::fromEuler(poses[k].euler),
                              game.fieldOfView, kWidth, kHeight, game.nearPlane, game.farPlane);
    const std::optional<float> dip =
        terrain.horizonDip(view.camera.eye, view.camera.farPlane * 0.99f);
    if (dip) {
      const engine::CameraView::ScreenPolygon part = view.camera.above(*dip);
      float area = 0;  // of the screen's 4
      for (int c = 0; c < part.count; ++c) {
        const engine::Vec2 p = part.corners[c], q = part.corners[(c + 1) % part.count];
        area += (p.x * q.y - q.x * p.y) / 2;
      }
      if (area < 3.9f) ++cut;
    }
    const engine::Image a = drawAndRead(view);
    whole->drawFrame(view);
    engine::Image b;
    ASSERT_TRUE(whole->readFrame(b));
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgb p = pixel(a, x, y), q = pixel(b, x, y);
        if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 2)
          ++differing;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(count(b, 0, 0, kWidth, kHeight, skyBlue), 0) << "some sky in view";
  }
  EXPECT_GE(cut, 4) << "the sky was cut in most of these views";
}

// Handing the frame to the rasteriser in parts while the rest is still sent changes
// when pixels are drawn, never which: the same bytes with and without, on every setting.
TEST_F(GlRenderTest, HandingTheFrameOverInPartsDrawsTheSamePicture) {
  auto s = level(1);
  testing_support::run(*s, {"drive 1 0 0", "wait 1"});
  auto whole = engine::createGlRenderer(log_, {.flushWhileDrawing = false});
  ASSERT_NE(whole, nullptr);
  // The 2D layer over the world, one quad of it half see-through.
  engine::Quad2D panel;
  panel.x0 = 20, panel.y0 = 20, panel.x1 = 220, panel.y1 = 90;
  panel.color = {0.1f, 0.2f, 0.9f, 0.6f};
  overlay_.quads = {panel};
  engine::FrameView view = s->engine().frameView(kWidth, kHeight, 0.5f, &overlay_, &textures_);
  ASSERT_TRUE(view.hasCamera && !view.instances.empty());
  const struct Setting {
    const char* what;
    engine::GraphicsDetail detail;
    bool smooth;
  } settings[] = {{"high, smooth edges", engine::GraphicsDetail::High, true},
                  {"high", engine::GraphicsDetail::High, false},
                  {"low", engine::GraphicsDetail::Low, false}};
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.what);
    view.detail = setting.detail;
    renderer_->setAntialiasing(setting.smooth);
    whole->setAntialiasing(setting.smooth);
    const engine::Image parts = drawAndRead(view);
    EXPECT_GT(renderer_->lastFrameStats().flushes, 0) << "handed over in parts";
    whole->drawFrame(view);
    engine::Image one;
    ASSERT_TRUE(whole->readFrame(one));
    gl_.swap();
    EXPECT_EQ(whole->lastFrameStats().flushes, 0);
    EXPECT_EQ(renderer_->lastFrameStats().smoothEdges, setting.smooth);
    ASSERT_EQ(parts.rgba.size(), one.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < parts.rgba.size(); ++i) differing += parts.rgba[i] != one.rgba[i];
    EXPECT_EQ(differing, 0u) << "bytes differ";
  }
}

TEST_F(GlRenderTest, RoadsFromTheScenesRoadsFileLieUnderTheTruck) {
  // The real scenes with the roads their generator wrote.
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(s, {"prefs set levelConditions int 1", "frames 1", "wait 1"});
  const engine::Image img = render(s);
  save(img, "gameplay_roads.png");
  auto asphalt = [](Rgb p) {
    return p.r < 90 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 16;
  };
  // Beside the trailer, below the centre: dark road where there was grass.
  EXPECT_GT(count(img, kWidth / 4, kHeight * 6 / 10, kWidth * 3 / 4, kHeight, asphalt), 2000);
}

TEST_F(GlRenderTest, OverlayQuadsBlendInOrderAndFollowTextureVersions) {
  engine::Image none;
  EXPECT_FALSE(renderer_->readFrame(none)) << "nothing drawn yet";
  app::Session s(testing_support::sceneOptions("1_Levels"));
  testing_support::run(s, {"frames 1"});
  engine::Image green(2, 2);
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = green.rgba.data() + i * 4;
    p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
  }
  const engine::TextureId tex = textures_.add(green);
  auto quad = [](float x0, float y0, float x1, float y1, engine::Color c, engine::TextureId t) {
    engine::Quad2D q;
    q.x0 = x0, q.y0 = y0, q.x1 = x1, q.y1 = y1, q.color = c, q.texture = t;
    return q;
  };
  // Red, then half-transparent blue over its right half, then the texture at the top left.
  overlay_.quads = {quad(100, 100, 300, 200, {1, 0, 0, 1}, 0),
                    quad(200, 100, 400, 200, {0, 0, 1, 0.5f}, 0),
                    quad(0, 0, 50, 40, {1, 1, 1, 1}, tex)};
  engine::Image img = render(s);
  save(img, "overlay.png");
  auto near = [](Rgb p, Rgb q) {
    return std::abs(p.r - q.r) < 8 && std::abs(p.g - q.g) < 8 && std::abs(p.b - q.b) < 8;
  };
  EXPECT_TRUE(near(pixel(img, 150, 150), {255, 0, 0}));
  EXPECT_TRUE(near(pixel(img, 250, 150), {128, 0, 128})) << "blue half over red";
  EXPECT_TRUE(near(pixel(img, 10, 5), {0, 255, 0})) << "top rows of the image are the top";
  EXPECT_EQ(img.at(250, 150)[3], 255) << "the frame stays opaque";
  // A new version of the image is uploaded again.
  engine::Image yellow = green;
  for (int i = 0; i < 4; ++i) yellow.rgba[static_cast<size_t>(i) * 4] = 255;
  textures_.replace(tex, yellow);
  img = render(s);
  EXPECT_TRUE(near(pixel(img, 10, 5), {255, 255, 0}));
}

// The order of a frame's draws and texture uploads, caught at libepoxy's entry points.
namespace order {
std::vector<char> calls;  // 'd' a draw, 'u' a texture upload
decltype(epoxy_glDrawElements) drawElements;
decltype(epoxy_glDrawElementsInstanced) drawElementsInstanced;
decltype(epoxy_glDrawArrays) drawArrays;
decltype(epoxy_glTexSubImage2D) texSubImage2D;
decltype(epoxy_glTexImage2D) texImage2D;
template <class Pointer>
Pointer real(const char* name) {
  return reinterpret_cast<Pointer>(SDL_GL_GetProcAddress(name));
}
}  // namespace order

// llvmpipe holds on to the textures the last frames read: an upload into one (the
// minimap's view, redrawn while driving) after the frame's first draw waits until
// all the frame has binned is rasterised. The 2D layer's pictures go up first.
TEST_F(GlRenderTest, ChangedOverlayPicturesGoUpBeforeTheFramesFirstDraw) {
  auto gameplay = level(1);
  app::Session& s = *gameplay;
  testing_support::run(s, {"frames 2"});
  engine::Image picture(16, 16);
  const engine::TextureId tex = textures_.add(picture);
  engine::Quad2D q;
  q.x0 = 10, q.y0 = 10, q.x1 = 60, q.y1 = 60, q.color = {1, 1, 1, 1}, q.texture = tex;
  overlay_.quads = {q};
  render(s);  // the texture exists: later versions are redrawn in place
  const auto saved = std::make_tuple(epoxy_glDrawElements, epoxy_glDrawElementsInstanced,
                                     epoxy_glDrawArrays, epoxy_glTexSubImage2D, epoxy_glTexImage2D);
  order::drawElements = order::real<decltype(order::drawElements)>("glDrawElements");
  order::drawElementsInstanced =
      order::real<decltype(order::drawElementsInstanced)>("glDrawElementsInstanced");
  order::drawArrays = order::real<decltype(order::drawArrays)>("glDrawArrays");
  order::texSubImage2D = order::real<decltype(order::texSubImage2D)>("glTexSubImage2D");
  order::texImage2D = order::real<decltype(order::texImage2D)>("glTexImage2D");
  ASSERT_TRUE(order::drawElements && order::drawElementsInstanced && order::drawArrays &&
              order::texSubImage2D && order::texImage2D);
  epoxy_glDrawElements = [](GLenum m, GLsizei n, GLenum t, const void* i) {
    order::calls.push_back('d');
    order::drawElements(m, n, t, i);
  };
  epoxy_glDrawElementsInstanced = [](GLenum m, GLsizei n, GLenum t, const void* i, GLsizei k) {
    order::calls.push_back('d');
    order::drawElementsInstanced(m, n, t, i, k);
  };
  epoxy_glDrawArrays = [](GLenum m, GLint f, GLsizei n) {
    order::calls.push_back('d');
    order::drawArrays(m, f, n);
  };
  epoxy_glTexSubImage2D = [](GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f,
                             GLenum ty, const void* p) {
    order::calls.push_back('u');
    order::texSubImage2D(t, l, x, y, w, h, f, ty, p);
  };
  epoxy_glTexImage2D = [](GLenum t, GLint l, GLint in, GLsizei w, GLsizei h, GLint b, GLenum f,
                          GLenum ty, const void* p) {
    order::calls.push_back('u');
    order::texImage2D(t, l, in, w, h, b, f, ty, p);
  };
  order::calls.clear();
  picture.rgba[0] = 255;
  textures_.replace(tex, picture);  // redrawn in place, as the minimap's view is
  engine::Image bigger(24, 16);
  const engine::TextureId text = textures_.add(bigger);  // a new text's picture
  overlay_.quads.push_back(q);
  overlay_.quads.back().texture = text;
  s.engine().frame(1.0f / 60.0f);
  renderer_->drawFrame(s.engine().frameView(kWidth, kHeight, 1, &overlay_, &textures_));
  std::tie(epoxy_glDrawElements, epoxy_glDrawElementsInstanced, epoxy_glDrawArrays,
           epoxy_glTexSubImage2D, epoxy_glTexImage2D) = saved;
  const std::string calls(order::calls.begin(), order::calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 'u'), 2) << calls;
  EXPECT_GT(std::count(calls.begin(), calls.end(), 'd'), 10) << calls;
  EXPECT_EQ(calls.find('u', calls.find('d')), std::string::npos)
      << "an upload after a draw: " << calls;
}

// A window keeps its renderer while sessions come and go.
TEST_F(GlRenderTest, OneRendererDrawsSessionAfterSession) {
  for (int round = 0; round < 2; ++round) {
    auto gameplay = level(1);
    testing_support::run(*gameplay, {"frames 2"});
    const engine::Image img = render(*gameplay);
    EXPECT_GT(count(img, 0, 0, kWidth, kHeight / 10, skyBlue), kWidth * kHeight / 20);
    gameplay.reset();
    app::Session menu(testing_support::sceneOptions("0_MainMenu"));
    testing_support::run(menu, {"frames 2"});
    const engine::Image m = render(menu);
    EXPECT_GT(count(m, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4, truckRed),
              kWidth * kHeight / 100);
  }
}

// The phone build's API: the same shaders under "#version 300 es".
TEST(GlRendererEs, DrawsTheMenuOnAGles3Context) {
  OffscreenGl& gl = OffscreenGl::shared(kWidth, kHeight, OffscreenGl::Api::Es30);
  if (!gl.ok()) GTEST_SKIP() << "no offscreen GLES here: " << gl.error();
  ASSERT_FALSE(epoxy_is_desktop_gl()) << "not a GLES context";
  engine::Log log;
  std::vector<std::string> errors;
  log.addSink([&](engine::LogLevel level, std::string_view text) {
    if (level == engine::LogLevel::Error) errors.emplace_back(text);
  });
  auto renderer = engine::createGlRenderer(log);
  ASSERT_NE(renderer, nullptr) << (errors.empty() ? "" : errors.front());
  app::Session menu(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(menu, {"wait 1"});
  engine::DrawList2D overlay;
  engine::TextureSet textures;
  // Sharp and smoothed: the shadow map, the grain and the smoothing pass run on GLES too.
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth edges" : "sharp edges");
    renderer->setAntialiasing(smooth);
    renderer->drawFrame(menu.engine().frameView(kWidth, kHeight, 1, &overlay, &textures));
    EXPECT_EQ(renderer->lastFrameStats().smoothEdges, smooth);
    EXPECT_GT(renderer->lastFrameStats().shadowCasters, 0u);
    engine::Image img;
    ASSERT_TRUE(renderer->readFrame(img));
    EXPECT_GT(count(img, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4, truckRed),
              kWidth * kHeight / 100);
  }
  // Multisampled, as a GPU smooths: GLES resolves through a buffer of its own format.
  auto sampled = engine::createGlRenderer(log, {.multisampleAlways = true});
  ASSERT_NE(sampled, nullptr);
  sampled->setAntialiasing(true);
  sampled->drawFrame(menu.engine().frameView(kWidth, kHeight, 1, &overlay, &textures));
  EXPECT_GT(sampled->lastFrameStats().multisamples, 0);
  engine::Image img;
  ASSERT_TRUE(sampled->readFrame(img));
  EXPECT_GT(count(img, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4, truckRed),
            kWidth * kHeight / 100);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

namespace {

// Every mesh of the library, alone, from six sides above the ground: with back faces culled the
// picture is the one drawn with every face, so no face is wound the wrong way.
TEST(GlRendererWinding, EveryMeshLooksTheSameWithBackFacesCulled) {
  OffscreenGl& gl = OffscreenGl::shared(kWidth, kHeight);
  if (!gl.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl.error();
  engine::Log log;
  auto culled = engine::createGlRenderer(log);
  auto full = engine::createGlRenderer(log, {.cullBackFaces = false});
  ASSERT_TRUE(culled && full);
  const engine::MeshLibrary& lib = engine::MeshLibrary::shared();
  struct Side {
    float yaw, pitch;
  } sides[] = {{0, 20}, {90, 20}, {180, 20}, {270, 20}, {45, 70}, {135, 5}};
  for (size_t m = 0; m < lib.meshCount(); ++m) {
    const engine::ProceduralMesh& mesh = lib.mesh(static_cast<int>(m));
    SCOPED_TRACE(mesh.name);
    const Vec3 lo = mesh.body.boundsMin, hi = mesh.body.boundsMax;
    // Blended meshes and the flat backdrop are drawn from both sides.
    if (mesh.transparent || hi.z - lo.z < 1e-4f) continue;
    const Vec3 centre = (lo + hi) * 0.5f;
    const float size = std::max((hi - lo).length(), 0.5f);
    engine::FrameView view;
    view.width = kWidth, view.height = kHeight;
    view.hasCamera = true;
    view.library = &lib;
    // Without the sun's shadows: a thin part's shadow depends on which faces the
    // shadow pass culls, not on how the part is wound.
    view.detail = engine::GraphicsDetail::Low;
    engine::DrawInstance body;
    body.mesh = {static_cast<int>(m), engine::MeshPart::Body};
    body.paint = {0.8f, 0.2f, 0.2f, 1};
    view.instances.push_back(body);
    for (const engine::WheelSlot& w : mesh.wheels) {
      engine::DrawInstance wheel;
      wheel.mesh = {static_cast<int>(m), engine::MeshPart::Wheel};
      wheel.world = engine::Mat4::trs(w.position, {}, {1, 1, 1});
      view.instances.push_back(wheel);
    }
    for (const Side& s : sides) {
      const engine::Quat q = engine::Quat::axisAngle({0, 1, 0}, s.yaw) *
                             engine::Quat::axisAngle({1, 0, 0}, s.pitch);
      view.camera = engine::CameraView::make(centre - q.rotate({0, 0, 1}) * (size * 1.6f), q, 60,
                                             kWidth, kHeight, 0.05f, 500);
      engine::Image a, b;
      culled->drawFrame(view);
      ASSERT_TRUE(culled->readFrame(a));
      full->drawFrame(view);
      ASSERT_TRUE(full->readFrame(b));
      int drawn = 0, differing = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const Rgb p = pixel(a, x, y), r = pixel(b, x, y);
          if (!skyBlue(r)) ++drawn;
          if (std::abs(p.r - r.r) + std::abs(p.g - r.g) + std::abs(p.b - r.b) > 24) ++differing;
        }
      EXPECT_GT(drawn, 200) << "yaw " << s.yaw << " pitch " << s.pitch << ": the mesh in view";
      EXPECT_LE(differing, drawn / 200) << "yaw " << s.yaw << " pitch " << s.pitch;
    }
  }
}

}  // namespace

namespace {

// The GL backend's 2D layer against the software rasteriser for turned quads, one
// of them textured half and half: the same pixels but for the edges.
TEST(GlRendererOverlay, TurnedQuadsMatchTheSoftwareRasteriser) {
  OffscreenGl& gl = OffscreenGl::shared(kWidth, kHeight);
  if (!gl.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl.error();
  engine::Log log;
  auto renderer = engine::createGlRenderer(log);
  ASSERT_NE(renderer, nullptr);
  engine::TextureSet textures;
  engine::Image halves(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = halves.rgba.data() + (y * 8 + x) * 4;
      p[0] = x < 4 ? 255 : 0, p[1] = 0, p[2] = x < 4 ? 0 : 255, p[3] = 255;
    }
  const engine::TextureId tex = textures.add(halves);
  engine::DrawList2D list;
  struct Case {
    float x0, y0, x1, y1, rotation;
    engine::Color color;
    engine::TextureId texture;
  } cases[] = {{80, 60, 300, 120, 30, {1, 1, 0, 1}, 0},
               {360, 150, 600, 230, -55, {1, 1, 1, 1}, tex},
               {200, 220, 320, 340, 100, {0, 0.6f, 0, 0.7f}, 0}};
  for (const Case& c : cases) {
    engine::Quad2D q;
    q.x0 = c.x0, q.y0 = c.y0, q.x1 = c.x1, q.y1 = c.y1, q.rotation = c.rotation;
    q.color = c.color, q.texture = c.texture;
    list.quads.push_back(q);
  }
  engine::FrameView view;  // no camera: the world is the clear colour alone
  view.width = kWidth, view.height = kHeight;
  view.overlay = &list;
  view.textures = &textures;
  renderer->drawFrame(view);
  engine::Image drawn;
  ASSERT_TRUE(renderer->readFrame(drawn));
  engine::Image expected(kWidth, kHeight);
  for (size_t i = 0; i < expected.rgba.size(); i += 4) {
    const Rgb clear = pixel(drawn, 0, 0);
    expected.rgba[i] = static_cast<uint8_t>(clear.r), expected.rgba[i + 1] = static_cast<uint8_t>(clear.g);
    expected.rgba[i + 2] = static_cast<uint8_t>(clear.b), expected.rgba[i + 3] = 255;
  }
  engine::ui::rasterizeOverlay(list, textures, expected);
  int covered = 0, differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb a = pixel(drawn, x, y), b = pixel(expected, x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++covered;
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40) ++differing;
    }
  // Edges may differ, and the middle of the texture, filtered in GL and taken nearest
  // by the rasteriser (about 2,000 pixels); a quad turned the other way: 50,000.
  EXPECT_LT(differing, 4000) << covered << " pixels differ at all";
}

}  // namespace
