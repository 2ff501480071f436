#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/ui/pictures.h"
#include "engine/ui/minimap_view.h"
#include "engine/ui/screen_frame.h"
#include "ui_support.h"

namespace {

using ui_test::Screen;

const uint8_t* pixel(const engine::Image& img, float x, float y) {
  return img.at(static_cast<int>(x), static_cast<int>(y));
}

int quadsWithTexture(const Screen& s, engine::TextureId id) {
  int n = 0;
  for (const auto& q : s.screens->drawList().quads) n += q.texture == id;
  return n;
}

TEST(Screens, PolicyPanelCoversTheCentreOfTheMainMenu) {
  Screen s("0_MainMenu");
  s.frames(2);
  const auto* panel = s.element("PolicyPanel");
  ASSERT_TRUE(panel && panel->drawn);
  EXPECT_LT(panel->x0, 640 - 200);
  EXPECT_GT(panel->x1, 640 + 200);
  EXPECT_LT(panel->y0, 360 - 120);
  EXPECT_GT(panel->y1, 360 + 120);
  // Over the middle a player sees the dark panel (its body, between the text lines).
  engine::Image img = s.picture();
  const uint8_t* p = pixel(img, 640, panel->y1 - 30);
  EXPECT_LT(p[2], 60);  // not the sky blue behind it
  // Accepting takes the panel away.
  s.click("AcceptButton");
  s.frames(1);
  EXPECT_EQ(s.session->engine().store().getInt("Policy"), 1);
  EXPECT_FALSE(s.element("PlayButton") == nullptr);
  EXPECT_EQ(s.session->select("PolicyPanel"), nullptr);
}

TEST(Screens, TimerPlateAtTheTopWhenShownAndGoneWhenHidden) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1);
  const auto* plate = s.element("TimerBg");
  ASSERT_TRUE(plate && plate->drawn);
  EXPECT_LT(plate->y1, 720 * 0.2f);
  EXPECT_GT(plate->y0, 0);
  EXPECT_NEAR((plate->x0 + plate->x1) / 2, 640, 1);
  engine::Image img = s.picture();
  // The plate's dark body under the countdown's digits.
  EXPECT_LT(pixel(img, plate->x0 + 0.15f * (plate->x1 - plate->x0), (plate->y0 + plate->y1) / 2)[2],
            60);

  s.click("Pause");
  s.wait(1.5f);
  EXPECT_FALSE(s.element("TimerBg")->drawn);
  EXPECT_LT(s.element("TimerBg")->y1, 0);
  // The pause menu slid in over the centre.
  EXPECT_TRUE(s.element("Pause_menu")->drawn);
  EXPECT_TRUE(s.element("Pause_menu/Resume")
                  ->contains({640, 360 - 1.5f * s.screens->layer().frame().scale}));
}

TEST(Screens, ATransparentControlMakesNoQuadAndCannotBePressed) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1);
  // In the wheel mode the left and right buttons are see-through.
  const engine::TextureId left = s.screens->layer().pictures().find("round.left")->texture;
  EXPECT_EQ(quadsWithTexture(s, left), 0);
  EXPECT_FALSE(s.element("Left")->drawn);
  EXPECT_TRUE(s.element("Steering Wheel")->drawn);
  // The touch mode shows them.
  s.run({"press Pause"});
  s.wait(1.2f);
  s.click("Pause_menu/Touch");
  s.wait(1.5f);
  EXPECT_EQ(quadsWithTexture(s, left), 1);
  EXPECT_FALSE(s.element("Steering Wheel")->drawn);
}

TEST(Screens, LockedLevelShowsItsLockAndRefusesTheTap) {
  Screen s("1_Levels", {"prefs set Level int 1", "prefs set levelConditions int 1"});
  s.frames(2);
  EXPECT_FALSE(s.element("Level1/Lock1")->drawn);  // unlocked: its lock is inactive
  s.click("Right");
  s.frames(1);
  const auto* lock = s.element("Level2/Lock2");
  ASSERT_TRUE(lock && lock->drawn);
  const engine::TextureId lockPicture = s.screens->layer().pictures().find("lock")->texture;
  EXPECT_EQ(quadsWithTexture(s, lockPicture), 1);
  // The lock's white body below its centre, over the card.
  engine::Image img = s.picture();
  const uint8_t* p =
      pixel(img, (lock->x0 + lock->x1) / 2, lock->y0 + 0.72f * (lock->y1 - lock->y0));
  EXPECT_GT(p[0], 220);
  EXPECT_GT(p[1], 220);

  s.click("PlayLevel2");
  s.wait(5);
  EXPECT_EQ(s.session->engine().sceneName(), "1_Levels");
  EXPECT_EQ(s.session->engine().store().getInt("levelConditions"), 1);

  s.click("Left");
  s.click("PlayLevel1");
  s.wait(5);
  EXPECT_EQ(s.session->engine().sceneName(), "2_GamePlay");
}

TEST(Screens, ScriptedClickAndTouchRunTheButtonsOperation) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1);
  engine::Vec2 c = s.centreOf("Pause");
  std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
  // A touch that begins and ends between two frames is a tap too.
  s.run({"touch 3 " + at + " began"});
  s.frames(1);
  EXPECT_FALSE(s.session->engine().platform().audioPaused());  // not until it ends
  s.run({"touch 3 " + at + " ended"});
  s.frames(1);
  EXPECT_TRUE(s.session->engine().platform().audioPaused());
  // A press that slides off the button before it ends presses nothing.
  s.wait(1.5f);
  engine::Vec2 r = s.centreOf("Pause_menu/Resume");
  std::string from = std::to_string(r.x) + " " + std::to_string(r.y);
  s.run({"mouse " + from + " down", "mouse 5 700 up"});
  s.frames(1);
  EXPECT_TRUE(s.session->engine().platform().audioPaused());
  s.click("Pause_menu/Resume");
  EXPECT_FALSE(s.session->engine().platform().audioPaused());
}

TEST(Screens, ButtonWithItsPressSwitchOffIgnoresTheClick) {
  Screen s("1_Levels", {"prefs set Level int 8", "prefs set levelConditions int 1"});
  s.frames(2);
  // On the first page the left arrow's press handling is off.
  s.click("Left");
  EXPECT_TRUE(s.session->select("Level1") != nullptr);
  s.click("Right");
  EXPECT_TRUE(s.session->select("Level2") != nullptr);
}

TEST(Screens, GasHeldMovesTheTruckAndBrakeStopsIt) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(0.5f);
  engine::Vec2 g = s.centreOf("Gas");
  s.run({"touch 1 " + std::to_string(g.x) + " " + std::to_string(g.y) + " began"});
  s.wait(3);
  auto* truck = s.session->engine().findActive("Player_Truck")->tryGet<engine::VehicleController>();
  ASSERT_NE(truck, nullptr);
  EXPECT_GT(truck->speed(), 5);
  s.run({"touch 1 " + std::to_string(g.x) + " " + std::to_string(g.y) + " ended"});
  s.frames(1);
  EXPECT_EQ(truck->throttle, 0);
}

TEST(Screens, SteeringWheelTurnsWithADragAndSpringsBack) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(0.5f);
  const auto* wheel = s.element("Steering Wheel");
  ASSERT_TRUE(wheel && wheel->drawn);
  float cx = (wheel->x0 + wheel->x1) / 2, cy = (wheel->y0 + wheel->y1) / 2;
  float r = (wheel->x1 - wheel->x0) * 0.4f;
  auto at = [](float x, float y) { return std::to_string(x) + " " + std::to_string(y); };
  // Grab the top of the rim and pull it round to the right: a quarter turn clockwise.
  s.run({"mouse " + at(cx, cy - r) + " down"});
  s.frames(1);
  s.run({"mouse " + at(cx + r, cy) + " move"});
  s.frames(1);
  auto* truck = s.session->engine().findActive("Player_Truck")->tryGet<engine::VehicleController>();
  EXPECT_NEAR(s.screens->pointer().wheelAngle(), 90, 1);
  EXPECT_NEAR(truck->steer, 90 / engine::ui::PointerInput::kWheelLock, 0.01);
  EXPECT_NEAR(s.element("Steering Wheel")->rotation, 90, 1);
  s.run({"mouse " + at(cx + r, cy) + " up"});
  s.wait(1);
  EXPECT_EQ(s.screens->pointer().wheelAngle(), 0);
  EXPECT_EQ(truck->steer, 0);
}

TEST(Screens, MinimapArrowPointsAtADeliveryPointOutsideTheView) {
  struct Case {
    engine::Vec2 map;
    bool inside;
    float rotation;
  };
  const Case cases[] = {{{0.2f, 0.3f}, true, 33.7f},
                        {{3, 0}, false, 90},
                        {{0, -2}, false, 180},
                        {{-2, 2}, false, -45}};
  for (const Case& c : cases) {
    engine::ui::MapPointer p = engine::ui::pointTowards(c.map);
    EXPECT_EQ(p.inside, c.inside);
    EXPECT_NEAR(p.rotation, c.rotation, 0.1f);
    EXPECT_LE(std::max(std::abs(p.at.x), std::abs(p.at.y)), 1.0f);
  }

  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(0.5f);
  auto& e = s.session->engine();
  auto* map = e.findComponent<engine::MinimapSystem>();
  ASSERT_NE(map, nullptr);
  // Put the delivery point far along the map's right-hand side.
  float h = map->heading() / 57.29578f;
  engine::Vec3 centre = map->center();
  engine::Vec3 right{std::cos(h), 0, -std::sin(h)};
  e.findActive("DeliveryPoint")->transform().setPosition(centre + right * (map->range * 4));
  s.frames(1);
  const auto& pointer = s.screens->layer().minimap().lastPointer();
  EXPECT_FALSE(pointer.inside);
  EXPECT_NEAR(pointer.rotation, 90, 2);
  EXPECT_NEAR(pointer.at.x, 0.84f, 0.01f);
  const engine::TextureId arrow = s.screens->layer().pictures().find("map.pointer")->texture;
  ASSERT_EQ(quadsWithTexture(s, arrow), 1);
  // Drawn on the map's right edge.
  const auto* mapRect = s.element("Map");
  for (const auto& q : s.screens->drawList().quads)
    if (q.texture == arrow) {
      EXPECT_GT((q.x0 + q.x1) / 2, mapRect->x0 + 0.8f * (mapRect->x1 - mapRect->x0));
      EXPECT_NEAR((q.y0 + q.y1) / 2, (mapRect->y0 + mapRect->y1) / 2, 2);
    }
}

// The view's picture as a lone pixel at a time would have it: the bake's pixel
// under each, water beyond it, a dark rim.
engine::Image minimapByPixel(const engine::ui::MinimapView& view, const engine::Terrain& ground,
                             const engine::MinimapSystem& map) {
  constexpr int side = engine::ui::MinimapView::kViewSide;
  constexpr int bake = engine::ui::MinimapView::kBakeSide;
  const engine::Vec3 corner = ground.transform().position(), centre = map.center();
  const float ex = std::max(ground.sizeX(), 1.0f), ez = std::max(ground.sizeZ(), 1.0f);
  const float turn = map.rotateWithTarget ? -map.heading() / 57.29578f : 0;
  const float c = std::cos(turn), s = std::sin(turn);
  engine::Image out(side, side);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      uint8_t* p = out.at(i, j);
      static constexpr uint8_t rim[4] = {20, 26, 34, 255}, water[4] = {38, 74, 110, 255};
      const uint8_t* src = rim;
      if (i >= 3 && j >= 3 && i < side - 3 && j < side - 3) {
        float mx = (i + 0.5f) / side * 2 - 1, my = 1 - (j + 0.5f) / side * 2;
        float wx = centre.x + (c * mx - s * my) * map.range;
        float wz = centre.z + (s * mx + c * my) * map.range;
        int bi = static_cast<int>((wx - corner.x) / ex * bake);
        int bj = static_cast<int>((1 - (wz - corner.z) / ez) * bake);
        src = bi >= 0 && bj >= 0 && bi < bake && bj < bake ? view.bake().at(bi, bj) : water;
      }
      std::copy(src, src + 4, p);
    }
  return out;
}

TEST(Screens, MinimapViewIsTheBakeUnderEachPixelAndRedrawsOnlyWhenItsFramingMoves) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.frames(1);
  auto& e = s.session->engine();
  auto* map = e.findComponent<engine::MinimapSystem>();
  ASSERT_NE(map, nullptr);
  engine::GameObject* followed = map->target.get();
  ASSERT_TRUE(followed && e.ground());
  const engine::Terrain& ground = *e.ground();
  engine::TextureSet textures;
  engine::ui::Pictures pictures(textures);
  engine::ui::MinimapView view;
  view.prepare(&ground, e.roads(), textures, pictures);
  const engine::Vec3 corner = ground.transform().position();
  const engine::Vec3 middle = corner + engine::Vec3{ground.sizeX() / 2, 0, ground.sizeZ() / 2};
  struct Case {
    const char* what;
    engine::Vec3 at;
    float yaw;  // degrees
    float range;
    bool rotate;
    bool showsWater;
  };
  const Case cases[] = {{"the land's middle, facing north", middle, 0, 150, true, false},
                        {"turned", middle + engine::Vec3{31, 0, -17}, 37.5f, 150, true, false},
                        {"north up although turned", middle, 200, 150, false, false},
                        {"close in, turned back", middle, -121, 12.5f, true, false},
                        {"on the south-west corner", corner, 63, 300, true, true}};
  uint64_t frame = 0;
  engine::DrawList2D list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    followed->transform().setPosition(c.at);
    followed->transform().setEulerAngles({0, c.yaw, 0});
    map->range = c.range;
    map->rotateWithTarget = c.rotate;
    map->refresh();
    frame += engine::ui::MinimapView::kRedrawFrames;
    view.draw(*map, textures, list, frame, 0, 0, 160, 160, 1);
    const engine::Image* drawn = textures.image(view.viewTexture());
    ASSERT_NE(drawn, nullptr);
    const engine::Image expected = minimapByPixel(view, ground, *map);
    ASSERT_EQ(drawn->rgba, expected.rgba);
    const uint8_t water[4] = {38, 74, 110, 255};
    bool wet = false;
    for (size_t k = 0; k < drawn->rgba.size() && !wet; k += 4)
      wet = std::equal(water, water + 4, drawn->rgba.begin() + static_cast<long>(k));
    EXPECT_EQ(wet, c.showsWater);
  }
  // Due again: kept only while nothing moved, however little a move shifts it (at
  // range 300 a pixel is 3.75 m; the corners lie 113 pixels from the centre).
  struct Move {
    const char* what;
    float east;  // m
    float turn;  // degrees
    bool redraws;
  };
  const Move moves[] = {{"nothing", 0, 0, false},
                        {"a hair east", 0.01f, 0, true},
                        {"a pixel and a half east", 5.6f, 0, true},
                        {"a turn of a third of a pixel at the corners", 0, 0.17f, true},
                        {"a turn of two pixels at the corners", 0, 1.0f, true}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    const engine::Vec3 drawnAt = followed->transform().position();
    const float drawnYaw = followed->transform().eulerAngles().y;
    const uint32_t version = textures.version(view.viewTexture());
    const std::vector<uint8_t> before = textures.image(view.viewTexture())->rgba;
    if (m.east != 0) followed->transform().setPosition(drawnAt + engine::Vec3{m.east, 0, 0});
    if (m.turn != 0) followed->transform().setEulerAngles({0, drawnYaw + m.turn, 0});
    map->refresh();
    view.draw(*map, textures, list, frame += engine::ui::MinimapView::kRedrawFrames, 0, 0, 160, 160, 1);
    const engine::Image& drawn = *textures.image(view.viewTexture());
    if (m.redraws) {
      EXPECT_NE(textures.version(view.viewTexture()), version);
      EXPECT_EQ(drawn.rgba, minimapByPixel(view, ground, *map).rgba);
    } else {
      EXPECT_EQ(textures.version(view.viewTexture()), version);
      EXPECT_EQ(drawn.rgba, before);
    }
  }
}

TEST(Screens, LayoutKeepsEveryControlOnScreenFrom4x3To21x9) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{960, 720}, {1280, 720}, {1680, 720}, {640, 360}, {1024, 768}};
  struct Scene {
    const char* name;
    std::vector<std::string> setup;
  };
  const Scene scenes[] = {
      {"0_MainMenu", {}},
      {"0_MainMenu", {"prefs set Policy int 1"}},
      {"1_Levels", {"prefs set Level int 2"}},
      {"2_GamePlay", {"prefs set levelConditions int 1"}},
      {"2_GamePlay", {"prefs set levelConditions int 1", "wait 1", "press Pause"}},
      {"2_GamePlay", {"prefs set levelConditions int 1", "wait 1", "enter Player_Truck Water1"}},
      {"2_GamePlay",
       {"prefs set levelConditions int 8", "wait 1", "press Pause", "wait 1.2",
        "press Pause_menu/Touch"}}};
  for (const Scene& sc : scenes)
    for (const Size& size : sizes) {
      Screen s(sc.name);
      for (const auto& l : sc.setup) s.run({l});
      s.width = size.w;
      s.height = size.h;
      s.wait(1.5f);
      int checked = 0;
      for (const auto& e : s.screens->layer().elements()) {
        if (!e.drawn || e.kind == engine::ui::ScreenLayer::Element::Kind::Screen) continue;
        engine::GameObject* o = e.object.get();
        SCOPED_TRACE(std::string(sc.name) + " " + o->path() + " at " + std::to_string(size.w) +
                     "x" + std::to_string(size.h));
        EXPECT_GE(e.x0, -0.5f);
        EXPECT_GE(e.y0, -0.5f);
        EXPECT_LE(e.x1, size.w + 0.5f);
        EXPECT_LE(e.y1, size.h + 0.5f);
        // Not stretched: the rectangle keeps the shape its size and scale give it.
        const engine::UIImage* img = e.image.get();
        if (img && o->transform().localScale().x == o->transform().localScale().y &&
            img->size.y > 0 && e.y1 > e.y0) {
          EXPECT_NEAR((e.x1 - e.x0) / (e.y1 - e.y0), img->size.x / img->size.y, 0.02f);
        }
        ++checked;
      }
      EXPECT_GE(checked, 3) << sc.name;
    }
}

TEST(Screens, ScreenFrameSpreadsToTheEdgesWithoutScaling) {
  using engine::ui::ScreenFrame;
  ScreenFrame wide = ScreenFrame::fit(1680, 720, {0, 0}, 3.5f);
  ScreenFrame square = ScreenFrame::fit(960, 720, {0, 0}, 3.5f);
  // The box's corners land on the window's corners; the centre stays.
  EXPECT_NEAR(wide.toWindow({7, 3.5f}).x, 1680, 0.01f);
  EXPECT_NEAR(wide.toWindow({7, 3.5f}).y, 0, 0.01f);
  EXPECT_NEAR(square.toWindow({-7, -3.5f}).x, 0, 0.01f);
  EXPECT_NEAR(square.toWindow({-7, -3.5f}).y, 720, 0.01f);
  EXPECT_NEAR(wide.toWindow({0, 0}).x, 840, 0.01f);
  // Hidden HUD heights stay above the top at any shape.
  EXPECT_LT(wide.toWindow({0, 15}).y, 0);
  EXPECT_LT(square.toWindow({0, 15}).y, 0);
}

TEST(Screens, TimerTextIsRasterisedOnlyWhenItChanges) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(0.5f);
  // The versions of the pictures drawn inside the timer's rectangle: its text's.
  auto versions = [&] {
    const auto* timer = s.element("Timer");
    uint64_t sum = 0;
    if (!timer || !timer->drawn) return sum;
    for (const engine::Quad2D& q : s.screens->drawList().quads)
      if (q.texture && q.x0 >= timer->x0 - 1 && q.x1 <= timer->x1 + 1 && q.y0 >= timer->y0 - 1 &&
          q.y1 <= timer->y1 + 1)
        sum += s.screens->textures().version(q.texture);
    return sum;
  };
  const int before = s.font.calls;
  const uint64_t drawn = versions();
  s.wait(3);
  // The countdown changes once a second: about three new pictures, not 180, and
  // from glyphs its height drew before (the digits with the first), no font call.
  EXPECT_GE(versions() - drawn, 2u);
  EXPECT_LE(versions() - drawn, 4u);
  EXPECT_EQ(s.font.calls, before);
}

// Each load lists the scene's texts anew; their pictures must come back to the set,
// or every level played adds its texts' pictures (and the renderer's textures).
TEST(Screens, ReloadingASceneKeepsTheTexturesItUses) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1.5f);
  auto reload = [&] {
    s.session->engine().loadScene("2_GamePlay");
    s.wait(1.5f);
  };
  reload();
  const size_t used = s.screens->textures().size();
  auto versions = [&] {
    uint64_t sum = 0;
    for (engine::TextureId id = 1; id <= s.screens->textures().size(); ++id)
      sum += s.screens->textures().version(id);
    return sum;
  };
  const uint64_t drawn = versions();
  for (int i = 0; i < 3; ++i) reload();
  EXPECT_EQ(s.screens->textures().size(), used);
  EXPECT_GT(versions(), drawn);  // the texts were drawn again each time
  // and nothing drawn points at a picture given back.
  for (const engine::Quad2D& q : s.screens->drawList().quads) {
    const engine::Image* image = q.texture ? s.screens->textures().image(q.texture) : nullptr;
    EXPECT_TRUE(q.texture == 0 || (image && !image->empty())) << "texture " << q.texture;
  }
}

TEST(Screens, DumpGivesEachDrawnObjectItsScreenRectangle) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1);
  nlohmann::json pause = testing_support::object(*s.session, "Pause");
  ASSERT_TRUE(pause.contains("screen"));
  const auto* e = s.element("Pause");
  EXPECT_FLOAT_EQ(pause["screen"][0].get<float>(), e->x0);
  EXPECT_FLOAT_EQ(pause["screen"][3].get<float>(), e->y1);
  // Not drawn: no rectangle.
  EXPECT_FALSE(testing_support::object(*s.session, "Left").contains("screen"));
}

TEST(Screens, AdvertCardClosesWithItsButtonAfterItsDisplayTime) {
  // The ad service starts in the main menu once the policy is accepted.
  Screen s("0_MainMenu", {"prefs set Policy int 1", "prefs set Level int 1",
                          "prefs set levelConditions int 1", "ads latency 0"});
  s.frames(2);
  s.click("PlayButton");
  s.wait(0.5f);  // a new screen takes presses once it has been seen
  s.click("PlayLevel1");
  s.wait(2.2f);
  auto& card = s.screens->adCard();
  ASSERT_TRUE(card.active());
  EXPECT_FALSE(card.closable());
  // The card takes presses: the level's own button under it does nothing now.
  s.wait(3);
  ASSERT_TRUE(card.closable());
  float x = (card.closeX0 + card.closeX1) / 2, y = (card.closeY0 + card.closeY1) / 2;
  s.run({"mouse " + std::to_string(x) + " " + std::to_string(y) + " down",
         "mouse " + std::to_string(x) + " " + std::to_string(y) + " up"});
  s.frames(2);
  EXPECT_FALSE(card.active());
}

TEST(Screens, ControllerHighlightMovesBetweenButtonsAndPressesWithA) {
  Screen s("0_MainMenu", {"prefs set Policy int 1"});
  s.frames(2);
  s.screens->focusMove(0, 0);
  s.frames(1);
  ASSERT_NE(s.screens->focus().focused(), nullptr);
  EXPECT_EQ(s.screens->focus().focused()->name(), "PlayButton");
  s.screens->focusMove(1, 0);
  EXPECT_EQ(s.screens->focus().focused()->name(), "PrivacyPolicyButton");
  s.screens->focusMove(-1, 0);
  EXPECT_EQ(s.screens->focus().focused()->name(), "PlayButton");
  s.screens->focusMove(-1, 0);
  EXPECT_EQ(s.screens->focus().focused()->name(), "SettingsButton");
  s.screens->focusMove(-1, 0);
  EXPECT_EQ(s.screens->focus().focused()->name(), "RateButton");
  s.screens->focusMove(1, 0);
  s.screens->focusMove(1, 0);
  EXPECT_EQ(s.screens->focus().focused()->name(), "PlayButton");
  EXPECT_TRUE(s.screens->focusPress());
  s.frames(1);
  EXPECT_EQ(s.session->engine().sceneName(), "1_Levels");
}

}  // namespace

namespace {

// The pointer hooks reach an object with a collider under the pointer, along the
// main camera's view, when no control of the layer takes the press.
TEST(Screens, PressOnAColliderRunsItsPointerHooks) {
  Screen s("1_Levels");
  s.frames(1);
  engine::Engine& e = s.session->engine();
  engine::GameObject& toy = e.createObject("Toy");
  toy.transform().setPosition({4, 2, 0});
  toy.addComponent(*e.registry().find("Collider"));
  engine::Component& drag = e.addComponent(toy, *e.registry().find("Drag"));
  s.frames(1);
  // Level selection's camera: 72 of its pixels a unit, centred on (0, 1); window rows
  // count downwards, so the toy one unit above the centre is 72 pixels above row 360.
  s.run({"mouse 928 288 down"});
  s.frames(1);
  auto offset = [&] {
    return s.session->dump("Toy")["objects"][0]["components"]["Drag"]["offset"];
  };
  EXPECT_NEAR(offset()[0].get<float>(), 0, 1e-3);  // grabbed at its centre
  EXPECT_NEAR(offset()[1].get<float>(), 0, 1e-3);
  s.run({"mouse 1000 216 move"});  // right and up on the screen
  s.frames(1);
  EXPECT_NEAR(toy.transform().position().x, 5, 1e-3);
  EXPECT_NEAR(toy.transform().position().y, 3, 1e-3);
  e.input().setCursorVisible(false);
  s.run({"mouse 1000 216 up"});
  s.frames(1);
  EXPECT_TRUE(e.input().cursorVisible());  // OnMouseUp ran
  (void)drag;
  // A press on a control does not reach the world behind it.
  toy.transform().setPosition({0, 1, 0});
  s.frames(1);
  s.run({"mouse 640 300 down", "mouse 700 300 move"});
  s.frames(2);
  EXPECT_NEAR(toy.transform().position().x, 0, 1e-3);
  s.run({"mouse 700 300 up"});
}

}  // namespace

namespace {

TEST(Screens, FadeAtItsDarkestCoversTheWholeWindowAtAnyShape) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.width = 1680;
  s.wait(0.5f);
  engine::GameObject* fade = nullptr;
  for (engine::GameObject* o : s.session->engine().objects())
    if (o->name() == "FadeImage") fade = o;
  ASSERT_NE(fade, nullptr);
  fade->SetActive(true);
  fade->get<engine::UIImage>().color = {0, 0, 0, 1};
  s.frames(1);
  const auto* e = s.element("FadeImage");
  ASSERT_TRUE(e && e->drawn);
  EXPECT_EQ(e->x0, 0);
  EXPECT_EQ(e->y0, 0);
  EXPECT_EQ(e->x1, 1680);
  EXPECT_EQ(e->y1, 720);
  engine::Image img = s.picture();
  for (engine::Vec2 p : {engine::Vec2{2, 2}, {840, 360}, {1677, 717}, {640, 100}})
    EXPECT_LT(pixel(img, p.x, p.y)[0] + pixel(img, p.x, p.y)[1], 10) << p.x << "," << p.y;
}

}  // namespace

namespace {

TEST(Screens, SettingsScreenOpensFromTheMenuAndHandsEveryChangeOn) {
  Screen s("0_MainMenu", {"prefs set Policy int 1"});
  std::vector<engine::ui::SettingsValues> changes;
  engine::ui::SettingsValues start;
  start.keys = {{"throttle", {"W"}}, {"brake", {"S"}}, {"pause", {"P"}}};
  s.screens->settings().setValues(start);
  s.screens->settings().onChange(
      [&](const engine::ui::SettingsValues& v) { changes.push_back(v); });
  s.frames(2);
  s.click("SettingsButton");
  s.frames(1);
  auto& settings = s.screens->settings();
  ASSERT_TRUE(settings.isOpen());
  auto tap = [&](engine::ui::SettingsScreen::Control c) {
    const auto& r = settings.control(c);
    std::string at = std::to_string((r.x0 + r.x1) / 2) + " " + std::to_string((r.y0 + r.y1) / 2);
    s.run({"mouse " + at + " down", "mouse " + at + " up"});
    s.frames(1);
  };
  using C = engine::ui::SettingsScreen;
  tap(C::SizeUp);
  tap(C::Fullscreen);
  tap(C::MusicDown);
  tap(C::MusicDown);
  tap(C::FrameRateUp);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes.back().frameRateCap, 120);
  EXPECT_EQ(changes.back().width, 1600);
  EXPECT_EQ(changes.back().height, 900);
  EXPECT_TRUE(changes.back().fullscreen);
  EXPECT_EQ(changes.back().music, 80);
  EXPECT_EQ(changes.back().master, 100);
  // The menu under it does not act while it is up.
  s.click("PlayButton");
  EXPECT_EQ(s.session->engine().sceneName(), "0_MainMenu");
  tap(C::Close);
  EXPECT_FALSE(settings.isOpen());
  // Volumes stop at 0 and 100; frame rates run out at uncapped, and down at 30.
  for (int i = 0; i < 3; ++i) settings.open(), tap(C::MasterUp);
  EXPECT_EQ(changes.back().master, 100);
  for (int i = 0; i < 3; ++i) tap(C::FrameRateUp);
  EXPECT_EQ(changes.back().frameRateCap, 0);
  for (int i = 0; i < 6; ++i) tap(C::FrameRateDown);
  EXPECT_EQ(changes.back().frameRateCap, 30);
}

// A binding pressed waits for a key, which becomes its first; no key is left doing
// two things and no action without one.
TEST(Screens, SettingsScreenRebindsAKeyPressedAfterItsBinding) {
  using Rows = std::vector<engine::KeyBinding>;
  const Rows start{{"throttle", {"W", "Up"}}, {"reverse", {"S", "Down"}}, {"left", {"A"}},
                   {"pause", {"P"}}};
  struct Case {
    const char* what;
    size_t row;
    const char* key;
    Rows expect;  // empty: no change handed on
  };
  const Case cases[] = {
      {"a free key replaces the first", 0, "Q",
       {{"throttle", {"Q", "Up"}}, {"reverse", {"S", "Down"}}, {"left", {"A"}}, {"pause", {"P"}}}},
      {"another's key: they swap", 0, "S",
       {{"throttle", {"S", "Up"}}, {"reverse", {"W", "Down"}}, {"left", {"A"}}, {"pause", {"P"}}}},
      {"an only key taken: its action gets the one given up", 2, "P",
       {{"throttle", {"W", "Up"}}, {"reverse", {"S", "Down"}}, {"left", {"P"}}, {"pause", {"A"}}}},
      {"its own second key comes first", 0, "Up",
       {{"throttle", {"Up", "W"}}, {"reverse", {"S", "Down"}}, {"left", {"A"}}, {"pause", {"P"}}}},
      {"Escape gives up", 0, "Escape", {}},
      {"the key it has", 2, "A", {}},
  };
  for (const Case& c : cases) {
    Screen s("0_MainMenu", {"prefs set Policy int 1"});
    std::vector<engine::ui::SettingsValues> changes;
    engine::ui::SettingsValues values;
    values.keys = start;
    auto& settings = s.screens->settings();
    settings.setValues(values);
    settings.onChange([&](const engine::ui::SettingsValues& v) { changes.push_back(v); });
    s.frames(2);
    s.click("SettingsButton");
    s.frames(1);
    ASSERT_TRUE(settings.isOpen()) << c.what;
    EXPECT_FALSE(settings.keyPressed("Q")) << "nothing waits for a key yet";
    const auto& r = settings.keyRow(c.row);
    std::string at = std::to_string((r.x0 + r.x1) / 2) + " " + std::to_string((r.y0 + r.y1) / 2);
    s.run({"mouse " + at + " down", "mouse " + at + " up"});
    s.frames(1);
    EXPECT_EQ(settings.capturing(), static_cast<int>(c.row)) << c.what;
    EXPECT_TRUE(settings.keyPressed(c.key)) << c.what;
    EXPECT_EQ(settings.capturing(), -1) << c.what;
    if (c.expect.empty()) {
      EXPECT_TRUE(changes.empty()) << c.what;
      EXPECT_EQ(settings.values().keys, start) << c.what;
    } else {
      ASSERT_EQ(changes.size(), 1u) << c.what;
      EXPECT_EQ(changes.back().keys, c.expect) << c.what;
    }
  }
}

TEST(Screens, SettingsScreenOpensFromThePauseMenu) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});
  s.wait(1);
  s.click("Pause");
  s.wait(1.5f);
  s.click("Pause_menu/Settings");
  EXPECT_TRUE(s.screens->settings().isOpen());
  EXPECT_TRUE(s.screens->focusPress());  // A closes it
  EXPECT_FALSE(s.screens->settings().isOpen());
}

}  // namespace

namespace {

// Which images are held controls is the scene's to say, whatever the objects are
// called; a value that is no control is refused with the object's name.
TEST(Screens, HeldControlsAreNamedByTheImagesField) {
  Screen s("2_GamePlay", {"prefs set levelConditions int 1"});  // nothing drawn yet
  engine::Engine& e = s.session->engine();
  std::vector<std::string> errors;
  e.log().addSink([&](engine::LogLevel level, std::string_view text) {
    // The game's own look-up of "Gas" fails too: only the screens' lines count here.
    if (level == engine::LogLevel::Error && text.starts_with("screen:")) errors.emplace_back(text);
  });
  e.find("Gas").setName("Pedal");
  e.find("Brake").get<engine::UIImage>().held = "anchor";
  s.frames(1);
  ASSERT_NE(s.element("Pedal"), nullptr);
  EXPECT_EQ(s.element("Pedal")->held, engine::ui::HeldControl::Gas);
  EXPECT_EQ(s.element("Brake")->held, engine::ui::HeldControl::None);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'HUD/Brake' is held as 'anchor'"), std::string::npos) << errors[0];
}

}  // namespace
