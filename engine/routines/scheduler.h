#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/routines/routine.h"
#include "engine/time/clock.h"

namespace engine {

class Component;
class Clock;

// Keeps waiting routines and delayed calls. Waits sit in two min-heaps (game time,
// real time) and a next-frame list, so a frame in which nothing is due costs two
// comparisons however many routines wait.
class Scheduler {
 public:
  // What runs a routine step or a delayed call with the engine's guard around it.
  using Runner = std::function<void(Component& owner, const std::function<void()>& step)>;

  Scheduler(const Clock& clock, Runner runner) : clock_(clock), runner_(std::move(runner)) {}
  ~Scheduler();

  // Takes the routine, runs it to its first wait; `owner` owns it and keeps its
  // slots in `slots`.
  void start(Component& owner, RoutineSlots& slots, Routine routine);
  // A delayed call of `call` on `owner` after `seconds` of game time. Unlike a
  // routine it survives deactivation and ends only with the object.
  void callLater(Component& owner, RoutineSlots& slots, float seconds, std::function<void()> call);
  // Ends every routine (and, with calls, every delayed call) of the owner of `slots`
  // without resuming it.
  void stopOwnedBy(RoutineSlots& slots, bool calls);

  // At the start of a frame: waits begun from here on end in a later frame.
  void beginFrame() {
    frameStart_ = sequence_;
    if (!nextFrame_.empty()) takeNextFrame();
  }
  // Step 5 of the frame: resumes everything that is due. Most frames nothing is: a
  // look at each heap's top and out.
  void resumeDue() {
    if (thisFrame_.empty() && !anyDue(gameHeap_, clock_.time()) && !anyDue(realHeap_, clock_.realtime()))
      return;
    resumeSome();
  }

  size_t waitingCount() const { return live_; }

  // Used by the awaitables.
  void waitGame(unsigned slot, float seconds);
  void waitReal(unsigned slot, float seconds);
  void waitFrame(unsigned slot);

 private:
  struct Slot {
    Routine::Handle handle;      // a routine, or
    std::function<void()> call;  // a delayed call
    Component* owner = nullptr;
    RoutineSlots* owned = nullptr;  // the owner's list this slot is in
    uint32_t generation = 0;
    bool live = false;
  };
  struct Entry {
    double due;
    uint64_t sequence;
    unsigned slot;
    uint32_t generation;
  };
  // A type, not a function pointer, so the heap operations inline it.
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
  };

  unsigned allocate(Component& owner, RoutineSlots& slots);
  void release(unsigned slot);
  void push(std::vector<Entry>& heap, double due, unsigned slot);
  void collect(std::vector<Entry>& heap, double now);
  void resumeSome();
  void takeNextFrame();
  // Float frame deltas summed in double: 60 frames of 1/60 s must reach a 1 s wait.
  static constexpr double kEpsilon = 1e-6;
  // Maybe due (resumeSome also holds back waits begun this frame).
  static bool anyDue(const std::vector<Entry>& heap, double now) {
    return !heap.empty() && heap.front().due <= now + kEpsilon;
  }
  void step(unsigned slot);

  const Clock& clock_;
  Runner runner_;
  std::vector<Slot> slots_;
  std::vector<unsigned> free_;
  std::vector<Entry> gameHeap_, realHeap_, nextFrame_, thisFrame_;
  std::vector<Entry> due_, batch_;  // reused every frame
  uint64_t sequence_ = 0;
  uint64_t frameStart_ = 0;
  unsigned running_ = ~0u;
  bool stopRunning_ = false;
  size_t live_ = 0;
};

}  // namespace engine
