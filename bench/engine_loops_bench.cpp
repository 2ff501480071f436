// The engine's own loops against their floors, in one binary and one run: the frame
// with 10,000 updating components against a plain loop of virtual calls over the
// same components; 10,000 running tweens against a bare eased lerp of the same
// values; 100,000 waiting routines with none due, and with a share of them due
// every frame, against a priority queue of coroutine handles with an inlined
// comparator. Thread CPU time, interleaved (floor_ratio.h); "vs_floor" is the figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <coroutine>
#include <memory>
#include <queue>
#include <vector>

#include "bench_support.h"
#include "floor_ratio.h"
#include "engine/core/engine.h"

namespace {

using engine::Vec3;

int64_t resumes = 0, floorResumes = 0;  // ours, the floor's

class LoopTicker : public engine::Component {
 public:
  static constexpr const char* kTypeName = "LoopTicker";
  int64_t ticks = 0;
  void Update() override { ++ticks; }
  engine::Routine sleep(float first, float period) {
    co_await engine::WaitSeconds{first};
    for (;;) {
      ++resumes;
      co_await engine::WaitSeconds{period};
    }
  }
};

std::unique_ptr<engine::Engine> makeEngine() {
  engine::EngineConfig config;
  config.registerComponents = [](engine::Registry& r) { r.add<LoopTicker>(); };
  return std::make_unique<engine::Engine>(std::move(config));
}

constexpr float kDt = 1.0f / 60.0f;

void BM_UpdateVsVirtualLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto e = makeEngine();
  std::vector<engine::Component*> all;
  for (int i = 0; i < n; ++i) all.push_back(&e->createObject("t").addComponent<LoopTicker>());
  e->frame(kDt);  // Start
  auto& first = static_cast<LoopTicker&>(*all.front());
  const int64_t before = first.ticks;
  int64_t frames = 0, loops = 0;
  bench_support::interleaved(
      state, 4, [&] { e->frame(kDt), ++frames; },
      [&] {
        for (engine::Component* c : all) c->Update();
        benchmark::ClobberMemory();
        ++loops;
      });
  if (first.ticks - before != frames + loops || static_cast<LoopTicker&>(*all.back()).ticks != first.ticks)
    state.SkipWithError("not every component updated every frame");
}
BENCHMARK(BM_UpdateVsVirtualLoop)->Arg(10000)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The floor: the same tweens' arithmetic (progress, ping-pong, the same easing
// through the same function pointer, the lerp) written to plain memory.
struct BareTween {
  Vec3 from, to;
  double start;
  float duration;
  engine::EaseFn ease;
};

void BM_TweensVsBareLerp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto e = makeEngine();
  std::vector<engine::GameObject*> objects;
  std::vector<BareTween> bare;
  for (int i = 0; i < n; ++i) {
    engine::GameObject& o = e->createObject("tweened");
    o.transform().setPosition({static_cast<float>(i % 100), 0, static_cast<float>(i / 100)});
    objects.push_back(&o);
    e->tweens().start(engine::TweenRequest::move(o)
                          .to({1, 2, 3})
                          .seconds(2)
                          .ease(engine::Ease::OutSine)
                          .loop(engine::TweenLoop::PingPong));
    bare.push_back({o.transform().position(), {1, 2, 3}, 0.0, 2.0f, engine::easeFunction(engine::Ease::OutSine)});
  }
  std::vector<Vec3> out(bare.size());
  double now = 0;
  e->frame(kDt);
  bench_support::interleaved(
      state, 4, [&] { e->frame(kDt); },
      [&] {
        now += kDt;
        for (size_t i = 0; i < bare.size(); ++i) {
          const BareTween& t = bare[i];
          const double cycles = (now - t.start) / t.duration;
          const double whole = std::floor(cycles);
          float p = static_cast<float>(cycles - whole);
          if (static_cast<long long>(whole) % 2 == 1) p = 1 - p;
          out[i] = t.from + (t.to - t.from) * t.ease(p);
        }
        benchmark::ClobberMemory();
      });
  const Vec3 at = objects.back()->transform().position();
  if (e->tweens().activeCount() != static_cast<size_t>(n) || (at - Vec3{99, 0, 99}).length() < 1e-3f)
    state.SkipWithError("the tweens were not running");
}
BENCHMARK(BM_TweensVsBareLerp)->Arg(10000)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The routines' floor: priority queues of coroutine handles ordered by due time and
// then by when they began to wait, their comparator a type the compiler inlines.
struct FloorQueue {
  struct Entry {
    double due;
    uint64_t sequence;
    std::coroutine_handle<> handle;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
  };
  std::priority_queue<Entry, std::vector<Entry>, Later> heap;
  double now = 0;
  uint64_t sequence = 0;
  void frame(double dt) {
    now += dt;
    while (!heap.empty() && heap.top().due <= now) {
      std::coroutine_handle<> h = heap.top().handle;
      heap.pop();
      h.resume();
    }
  }
};

struct FloorTask {
  struct promise_type {
    FloorTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
  std::coroutine_handle<promise_type> handle;
};

struct FloorWait {
  FloorQueue* queue;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    queue->heap.push({queue->now + seconds, queue->sequence++, h});
  }
  void await_resume() const noexcept {}
};

FloorTask floorSleeper(FloorQueue& q, double first, double period) {
  co_await FloorWait{&q, first};
  for (;;) {
    ++floorResumes;
    co_await FloorWait{&q, period};
  }
}

struct Sleepers {
  std::unique_ptr<engine::Engine> e = makeEngine();
  FloorQueue floor;
  FloorQueue realTime;                             // empty, as ours is in these runs
  std::vector<std::coroutine_handle<>> nextFrame;  // likewise
  std::vector<FloorTask> floorTasks;
  Sleepers(int n, float period) {
    auto& owner = e->createObject("sleepers").addComponent<LoopTicker>();
    for (int i = 0; i < n; ++i) {
      // Spread over a second of frames: n / 60 fall due each frame.
      const float first = period * (static_cast<float>(i % 60) + 0.5f) / 60.0f;
      owner.StartCoroutine(owner.sleep(first, period));
      floorTasks.push_back(floorSleeper(floor, first, period));
    }
    e->frame(kDt);
  }
  ~Sleepers() {
    for (FloorTask& t : floorTasks) t.handle.destroy();
  }
};

void BM_RoutinesNoneDueVsPriorityQueue(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Sleepers s(n, 1e6f);  // none falls due while measured
  engine::Scheduler& scheduler = s.e->routines();
  const int64_t before = resumes, floorBefore = floorResumes;
  bench_support::interleaved(
      state, 4096,
      [&] {
        scheduler.beginFrame();
        scheduler.resumeDue();
        benchmark::ClobberMemory();
      },
      [&] {
        // The least a frame of the same service can do: look at the top of a heap of
        // game-time waits and of real-time waits, and at the list of next-frame waits.
        if (!s.nextFrame.empty() || (!s.realTime.heap.empty() && s.realTime.heap.top().due <= s.realTime.now) ||
            (!s.floor.heap.empty() && s.floor.heap.top().due <= s.floor.now))
          s.floor.frame(0);
        benchmark::ClobberMemory();
      });
  if (scheduler.waitingCount() != static_cast<size_t>(n) || s.floor.heap.size() != static_cast<size_t>(n) ||
      resumes != before || floorResumes != floorBefore)
    state.SkipWithError("the routines were not all waiting, none due");
}
BENCHMARK(BM_RoutinesNoneDueVsPriorityQueue)->Arg(100000)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_RoutineResumesVsPriorityQueue(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Sleepers s(n, 1.0f);
  int64_t frames = 0, floorFrames = 0;
  const int64_t before = resumes, floorBefore = floorResumes;
  bench_support::interleaved(
      state, 4, [&] { s.e->frame(kDt), ++frames; }, [&] { s.floor.frame(kDt), ++floorFrames; });
  auto perFrame = [](int64_t r, int64_t f) { return static_cast<double>(r) / static_cast<double>(std::max<int64_t>(f, 1)); };
  const double ours = perFrame(resumes - before, frames), theirs = perFrame(floorResumes - floorBefore, floorFrames);
  state.counters["resumes/frame"] = ours;
  const double expected = n / 60.0;
  if (std::abs(ours - expected) > expected / 10 || std::abs(theirs - expected) > expected / 10 ||
      s.e->routines().waitingCount() != static_cast<size_t>(n))
    state.SkipWithError("not a sixtieth of the routines resumed each frame on both sides");
}
BENCHMARK(BM_RoutineResumesVsPriorityQueue)->Arg(100000)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
