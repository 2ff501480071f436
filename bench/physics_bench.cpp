// One 60 Hz physics step of a gameplay-sized world: the truck with its trailer, the
// car and the parked dummy truck on a 513 x 513 heightfield, 300 static obstacles
// and 50 parked bodies asleep; then the same with more vehicles and more bodies, and
// a slow frame, which runs at most Physics::kMaxStepsPerFrame steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "floor_ratio.h"
#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/physics.h"

namespace {

using engine::Vec3;

constexpr int kSamples = 513;
constexpr float kSpacing = 4;  // m: a 2 km square
constexpr float kHalf = (kSamples - 1) * kSpacing / 2;

float hill(float x, float z) { return 6 * std::sin(x / 90) * std::cos(z / 110) + 2 * std::sin(z / 37); }

void ground(engine::Engine& e) {
  auto& g = e.createObject("Terrain");
  g.transform().setPosition({-kHalf, 0, -kHalf});
  std::vector<float> h(kSamples * kSamples);
  for (int r = 0; r < kSamples; ++r)
    for (int c = 0; c < kSamples; ++c)
      h[static_cast<size_t>(r * kSamples + c)] = hill(c * kSpacing - kHalf, r * kSpacing - kHalf);
  g.addComponent<engine::Terrain>().setHeights(kSamples, kSamples, kSpacing, std::move(h));
  g.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
}

engine::GameObject& body(engine::Engine& e, const char* name, Vec3 at, Vec3 size, float mass) {
  auto& o = e.createObject(name);
  o.transform().setPosition(at);
  auto& b = o.addComponent<engine::RigidBody>();
  b.mass = mass;
  auto& cols = e.createObject("Colliders", &o);
  cols.addComponent<engine::Collider>().size = size;
  return o;
}

engine::GameObject& car(engine::Engine& e, Vec3 at) {
  auto& o = body(e, "Player_Car", at, {1.8f, 1.4f, 4.2f}, 1200);
  o.addComponent<engine::VehicleController>().throttle = 0.6f;
  o.get<engine::VehicleController>().steer = 0.5f;
  return o;
}

engine::GameObject& truck(engine::Engine& e, Vec3 at) {
  auto& o = body(e, "Player_Truck", at, {2.5f, 3, 7}, 8000);
  auto& v = o.addComponent<engine::VehicleController>();
  v.maxSpeed = 90, v.motorForce = 20000, v.brakeForce = 70000, v.frontWheelDrive = false;
  v.wheelRadius = 0.55f, v.wheelHeight = -1.2f, v.track = 2.1f, v.frontAxle = 2.3f;
  v.rearAxle = -2.1f, v.suspensionRestLength = 0.45f, v.suspensionStiffness = 25;
  v.throttle = 0.5f, v.steer = -0.4f;
  auto& t = e.createObject("Model_Trailer");
  t.transform().setPosition(at + Vec3{0, 0, -5.5f});
  t.addComponent<engine::RigidBody>().mass = 2000;
  t.addComponent<engine::Collider>().size = {2.5f, 3, 9};
  auto& h = t.addComponent<engine::Hitch>();
  h.towing = &o;
  h.anchor = {0, -1.2f, 3.5f}, h.towAnchor = {0, -1.2f, -2};
  h.wheelRadius = 0.55f, h.wheelHeight = -1.2f, h.track = 2.1f, h.axleZ = -3.2f;
  return o;
}

// The gameplay world, plus `vehicles` more driving cars and `parked` bodies asleep.
std::unique_ptr<engine::Engine> world(int extraVehicles, int parked) {
  auto e = std::make_unique<engine::Engine>(engine::EngineConfig{});
  ground(*e);
  auto onGround = [](float x, float z, float up) { return Vec3{x, hill(x, z) + up, z}; };
  truck(*e, onGround(0, 0, 2.2f));
  car(*e, onGround(40, 20, 1.1f));
  auto& dummy = body(*e, "Dummy_Truck", onGround(-40, 30, 2.2f), {2.5f, 3, 7}, 8000);
  dummy.get<engine::RigidBody>().setKinematic(true);
  for (int i = 0; i < extraVehicles; ++i)
    car(*e, onGround(-300 + 60.0f * static_cast<float>(i % 10), 200 + 60.0f * static_cast<float>(i / 10), 1.1f));
  for (int i = 0; i < 300; ++i) {
    float x = -600 + 40.0f * static_cast<float>(i % 30), z = -500 + 45.0f * static_cast<float>(i / 30);
    auto& o = e->createObject("Obstacle");
    o.setTag("gameover");
    o.transform().setPosition(onGround(x, z, 1));
    o.addComponent<engine::Collider>().size = {2, 2, 2};
  }
  for (int i = 0; i < parked; ++i) {
    float x = 500 + 12.0f * static_cast<float>(i % 20), z = -400 + 12.0f * static_cast<float>(i / 20);
    auto& o = e->createObject("Parked");
    o.transform().setPosition(onGround(x, z, 2));
    o.addComponent<engine::RigidBody>().mass = 300;
    o.addComponent<engine::Collider>().size = {2, 1.5f, 4};
  }
  for (int i = 0; i < 600; ++i) e->frame(engine::Physics::kFixedStep);  // parked ones fall asleep
  return e;
}

// Keeps every vehicle driving round a circle of its own (about 60 m across, where it
// started) on the open ground, so that the run measures moving vehicles for as long
// as it lasts, not one parked against an obstacle. A few flops per vehicle a step.
struct Driver {
  struct Lap {
    engine::VehicleController* vehicle;
    Vec3 centre;
  };
  std::vector<Lap> laps;
  double speedSum = 0;
  size_t samples = 0;

  explicit Driver(engine::Engine& e) {
    for (engine::GameObject* o : e.objects())
      if (auto* v = o->tryGet<engine::VehicleController>(); v && v->throttle > 0) {
        Vec3 p = o->transform().position();
        laps.push_back({v, p + o->transform().rotation().rotate({kRadius, 0, 0})});
      }
  }
  void steer() {
    for (const Lap& l : laps) {
      const engine::Transform& t = l.vehicle->transform();
      Vec3 r = t.position() - l.centre;
      r.y = 0;
      float d = std::max(r.length(), 1e-3f);
      Vec3 out = r * (1 / d);
      Vec3 want = Vec3{out.z, 0, -out.x} + out * ((kRadius - d) / 15);  // round, back onto the circle
      Vec3 f = t.forward();
      float err = std::atan2(f.z * want.x - f.x * want.z, f.x * want.x + f.z * want.z);
      l.vehicle->steer = std::clamp(err * 2, -1.0f, 1.0f);
    }
  }
  void sample() {
    for (const Lap& l : laps) speedSum += std::abs(l.vehicle->speed());
    samples += laps.size();
  }
  double meanSpeed() const { return samples ? speedSum / static_cast<double>(samples) : 0; }
  static constexpr float kRadius = 30;
};

// The run measured vehicles on the move: their mean speed over the steps.
bool reportDriving(benchmark::State& state, const Driver& driver) {
  state.counters["km/h"] = driver.meanSpeed();
  if (driver.meanSpeed() > 15) return true;
  state.SkipWithError("the vehicles stopped driving during the run");
  return false;
}

int asleepIn(engine::Engine& e) {
  int asleep = 0;
  for (engine::GameObject* o : e.objects())
    if (auto* b = o->tryGet<engine::RigidBody>(); b && b->isSleeping()) ++asleep;
  return asleep;
}

void reportSleepers(benchmark::State& state, engine::Engine& e) {
  state.counters["asleep"] = asleepIn(e);
}

// Both worlds measured what they name: nine in ten parked bodies asleep at the end.
bool checkSleepers(benchmark::State& state, engine::Engine& e, int rawAsleep, int parked) {
  if (asleepIn(e) < parked * 9 / 10) {
    state.SkipWithError("the parked bodies did not fall asleep");
    return false;
  }
  if (rawAsleep < parked * 9 / 10) {
    state.SkipWithError("the raw world's parked bodies did not fall asleep");
    return false;
  }
  return true;
}

// One fixed step: args are extra driving cars and parked bodies.
void BM_PhysicsStep(benchmark::State& state) {
  auto e = world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  engine::Physics& physics = e->physics();
  if (!bench_support::counterWorks(state)) return;
  Driver driver(*e);
  size_t before = bench_support::allocations.load();
  bench_support::traceAllocations = bench_support::traceWanted();
  for (auto _ : state) {
    driver.steer();
    physics.step(engine::Physics::kFixedStep);
    benchmark::DoNotOptimize(physics.stepsTaken());
    driver.sample();
  }
  bench_support::traceAllocations = false;
  // Read before any counter is set: the counters' own map allocates.
  const size_t allocated = bench_support::allocations.load() - before;
  if (!reportDriving(state, driver)) return;
  state.counters["allocs/step"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
  state.counters["vehicles"] = 2 + static_cast<double>(state.range(0));
  reportSleepers(state, *e);
}
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"extraCars", "parked"})
    ->Args({0, 50})
    ->Args({2, 50})
    ->Args({6, 50})
    ->Args({14, 50})
    ->Args({30, 50})
    ->Args({0, 200})
    ->Args({0, 800})
    ->Unit(benchmark::kMicrosecond);

// A frame after a stall: half a second of game time still runs only the bounded
// number of steps.
void BM_PhysicsSlowFrame(benchmark::State& state) {
  auto e = world(0, 50);
  engine::Physics& physics = e->physics();
  int steps = 0;
  for (auto _ : state) {
    physics.step(0.5f);
    steps = physics.stepsTaken();
  }
  state.counters["steps"] = steps;
}
BENCHMARK(BM_PhysicsSlowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <chrono>

#include "raw_bullet_world.h"

namespace {

// The engine's step against Bullet driven directly in the same layout and with the
// same settings (raw_bullet_world.h), in one run, step for step, taking turns at
// going first, each timed on this thread's CPU clock so that other processes on a
// busy machine stay out of the figure. "vs_bullet" is the engine's time over Bullet's.
void BM_PhysicsStepVsRawBullet(benchmark::State& state) {
  const int extra = static_cast<int>(state.range(0)), parked = static_cast<int>(state.range(1));
  auto e = world(extra, parked);
  raw_bullet::World raw(extra, parked);
  engine::Physics& physics = e->physics();
  Driver driver(*e);
  using bench_support::threadCpuNs;
  double ours = 0, theirs = 0;
  double rawSpeed = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursNow = 0;
    for (int k = 0; k < 2; ++k) {
      const double t0 = threadCpuNs();
      if ((k == 0) == oursFirst) {
        driver.steer();
        physics.step(engine::Physics::kFixedStep);
        oursNow = threadCpuNs() - t0;
      } else {
        raw.step();
        theirs += threadCpuNs() - t0;
      }
    }
    oursFirst = !oursFirst;
    ours += oursNow;
    driver.sample();
    rawSpeed += raw.meanSpeedKmh();
    state.SetIterationTime(oursNow * 1e-9);
  }
  if (!reportDriving(state, driver)) return;
  const double n = static_cast<double>(state.iterations());
  if (rawSpeed / n < 15) {
    state.SkipWithError("the raw world's vehicles stopped driving");
    return;
  }
  if (!checkSleepers(state, *e, raw.asleep(), parked)) return;
  state.counters["bullet_us"] = theirs / n / 1e3;
  state.counters["vs_bullet"] = ours / theirs;
  state.counters["bullet_asleep"] = raw.asleep();
  reportSleepers(state, *e);
}
BENCHMARK(BM_PhysicsStepVsRawBullet)
    ->ArgNames({"extraCars", "parked"})
    ->Args({0, 50})
    ->Args({0, 800})
    ->Args({0, 2000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// What each sleeping body adds to a step, against what it adds to the raw world:
// 50 and 2,000 parked, engine and raw, in one run. Engine and raw step in turn;
// the two sizes take turns in blocks of steps (an iteration is one block of
// each, after a few untimed steps), so that each runs with its own data in the
// caches, as when measured alone. "per_sleeper" is (ours at 2,000 -
// ours at 50) / (Bullet's at 2,000 - Bullet's at 50), and "vs_bullet" the step at
// 50 as in BM_PhysicsStepVsRawBullet.
void BM_PhysicsSleeperVsRawBullet(benchmark::State& state) {
  constexpr int kFew = 50, kMany = 2000;
  constexpr int64_t kBlock = 32;  // timed steps of one size before the other's turn
  constexpr int64_t kWarmUp = 8;  // untimed steps starting each turn
  struct Pair {
    std::unique_ptr<engine::Engine> e;
    raw_bullet::World raw;
    Driver driver;
    double ours = 0, theirs = 0;  // ns of this thread's CPU
    double rawSpeed = 0;
    int64_t steps = 0;
    Pair(int parked) : e(world(0, parked)), raw(0, parked), driver(*e) {}
  };
  Pair few(kFew), many(kMany);
  using bench_support::threadCpuNs;
  for (auto _ : state) {
    double ours = 0;
    for (Pair* p : {&few, &many})
      for (int64_t i = -kWarmUp; i < kBlock; ++i) {
        if (i < 0) {  // untimed: back into the caches after the other size
          p->driver.steer();
          p->e->physics().step(engine::Physics::kFixedStep);
          p->raw.step();
          continue;
        }
        const double t0 = threadCpuNs();
        p->driver.steer();
        p->e->physics().step(engine::Physics::kFixedStep);
        const double t1 = threadCpuNs();
        p->raw.step();
        const double t2 = threadCpuNs();
        ours += t1 - t0;
        p->ours += t1 - t0;
        p->theirs += t2 - t1;
        p->driver.sample();
        p->rawSpeed += p->raw.meanSpeedKmh();
        ++p->steps;
      }
    state.SetIterationTime(ours * 1e-9);
  }
  for (Pair* p : {&few, &many}) {
    if (!reportDriving(state, p->driver)) return;
    if (p->steps == 0 || p->rawSpeed / static_cast<double>(p->steps) < 15) {
      state.SkipWithError("the raw world's vehicles stopped driving");
      return;
    }
  }
  if (!checkSleepers(state, *few.e, few.raw.asleep(), kFew) ||
      !checkSleepers(state, *many.e, many.raw.asleep(), kMany))
    return;
  auto us = [](const Pair& p, double ns) { return ns / 1e3 / static_cast<double>(p.steps); };
  const double oursEach = (us(many, many.ours) - us(few, few.ours)) / (kMany - kFew);
  const double theirsEach = (us(many, many.theirs) - us(few, few.theirs)) / (kMany - kFew);
  if (!(theirsEach > 0)) {
    state.SkipWithError("more sleeping bodies did not cost the raw world more");
    return;
  }
  state.counters["vs_bullet"] = us(few, few.ours) / us(few, few.theirs);
  state.counters["per_sleeper"] = oursEach / theirsEach;
  state.counters["sleeper_ns"] = oursEach * 1000;
  state.counters["bullet_sleeper_ns"] = theirsEach * 1000;
}
BENCHMARK(BM_PhysicsSleeperVsRawBullet)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
