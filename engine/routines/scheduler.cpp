/*
 * Runs routines and delayed calls out of numbered slots. start() and callLater() take a slot, a
 * co_await reaches the scheduler through the routine's promise and files an entry in a heap or the
 * next-frame list, and resumeSome() gathers the due entries and hands them to step(). An entry
 * names its slot by index and generation, so ending a slot needs no search of the heaps: its old
 * entry is dropped when it comes up. beginFrame() has to come before resumeDue() in a frame, as it
 * sets the sequence number that parts older waits from new ones.
 */
#include "engine/routines/scheduler.h"

#include <algorithm>


namespace engine {
void WaitSeconds::await_suspend(Routine::Handle h) const {
  h.promise().scheduler->waitGame(h.promise().slot, seconds);
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  h.promise().scheduler->waitReal(h.promise().slot, seconds);
}
void NextFrame::await_suspend(Routine::Handle h) const {
  h.promise().scheduler->waitFrame(h.promise().slot);
}

Scheduler::~Scheduler() {
  for (auto& s : slots_)
    if (s.live && s.handle) s.handle.destroy();
}

unsigned Scheduler::allocate(Component& owner, RoutineSlots& owned) {
  unsigned index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<unsigned>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  s.owner = &owner;
  s.owned = &owned;
  s.live = true;
  ++live_;
  owned.slots_.push_back(index);
  return index;
}

void Scheduler::release(unsigned index) {
  Slot& s = slots_[index];
  if (!s.live) return;
  if (index == running_) {  // ended from inside its own step: finish after it returns
    stopRunning_ = true;
    return;
  }
  if (s.handle) s.handle.destroy();
  s.handle = {};
  s.call = nullptr;
  if (s.owned) std::erase(s.owned->slots_, index);
  s.owner = nullptr;
  s.owned = nullptr;
  s.live = false;
  // Voids entries still waiting for this slot; without it the slot's next user would be woken by
  // the wait of the one before.
  ++s.generation;
  --live_;
  free_.push_back(index);
}

void Scheduler::start(Component& owner, RoutineSlots& owned, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return;
  unsigned index = allocate(owner, owned);
  slots_[index].handle = h;
  // Both must be set before step(), since the routine's first co_await reads them from the
  // promise.
  h.promise().scheduler = this;
  h.promise().slot = index;
  step(index);
}

void Scheduler::callLater(Component& owner, RoutineSlots& owned, float seconds,
                          std::function<void()> call) {
  unsigned index = allocate(owner, owned);
  slots_[index].call = std::move(call);
  waitGame(index, seconds);
}

void Scheduler::stopOwnedBy(RoutineSlots& slots, bool calls) {
  // A copy, because release() erases from the owner's own list during the loop.
  std::vector<unsigned> owned = slots.slots_;
  for (unsigned index : owned)
    if (calls || slots_[index].handle) release(index);
}

void Scheduler::push(std::vector<Entry>& heap, double due, unsigned slot) {
  heap.push_back(Entry{due, sequence_++, slot, slots_[slot].generation});
  std::push_heap(heap.begin(), heap.end(), Later{});
}

void Scheduler::waitGame(unsigned slot, float seconds) {
  push(gameHeap_, clock_.time() + seconds, slot);
}
void Scheduler::waitReal(unsigned slot, float seconds) {
  push(realHeap_, clock_.realtime() + seconds, slot);
}
void Scheduler::waitFrame(unsigned slot) {
  nextFrame_.push_back(Entry{0, sequence_++, slot, slots_[slot].generation});
}



void Scheduler::collect(std::vector<Entry>& heap, double now) {
  while (!heap.empty()) {
    const Entry& top = heap.front();
    // A 0 s wait begun in this frame is due at once, but its sequence is not below frameStart_, so
    // it stays for a later frame.
    if (top.due > now + kEpsilon || top.sequence >= frameStart_) break;
    std::pop_heap(heap.begin(), heap.end(), Later{});
    due_.push_back(heap.back());
    heap.pop_back();
  }
}

void Scheduler::takeNextFrame() {
  // thisFrame_ is empty unless a frame went by without resumeDue: those wait on.
  if (thisFrame_.empty())
    thisFrame_.swap(nextFrame_);
  else
    thisFrame_.insert(thisFrame_.end(), nextFrame_.begin(), nextFrame_.end());
  nextFrame_.clear();
}

void Scheduler::resumeSome() {
  due_.clear();
  collect(gameHeap_, clock_.time());
  collect(realHeap_, clock_.realtime());
  for (const Entry& e : thisFrame_) due_.push_back(e);
  thisFrame_.clear();
  if (due_.empty()) return;
  // In the order they began to wait; waits of one length come off the heap that
  // way already.
  auto bySequence = [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; };
  // Game waits, real waits and next-frame waits were appended in turn: sequences 7, 5, 6 become 5,
  // 6, 7.
  if (!std::is_sorted(due_.begin(), due_.end(), bySequence)) std::sort(due_.begin(), due_.end(), bySequence);
  // Steps can start routines that wait 0 s: those land in the heaps for next frame.
  batch_.swap(due_);
  for (const Entry& e : batch_) {
    const Slot& s = slots_[e.slot];
    // An earlier step of this batch may have ended the slot or given it to a new routine; then the
    // generation differs, say 4 against 3, and the entry is skipped.
    if (s.live && s.generation == e.generation) step(e.slot);
  }
  batch_.clear();
}

void Scheduler::step(unsigned index) {
  Slot& s = slots_[index];
  Component& owner = *s.owner;
  if (s.call) {
    // Moved out and the slot freed first, since the call may take new slots, which can reuse this
    // one or move slots_.
    std::function<void()> call = std::move(s.call);
    release(index);
    runner_(owner, call);
    return;
  }
  // Copied out of the slot: the resumed body can start routines that grow slots_, after which s
  // must not be used.
  Routine::Handle h = s.handle;
  unsigned previous = running_;
  bool previousStop = stopRunning_;
  running_ = index;
  stopRunning_ = false;
  // A routine's body cannot throw out of resume() (its promise keeps the error), so
  // the guard is needed only to report an error it ended with.
  h.resume();
  if (h.done() && h.promise().error) {
    runner_(owner, [h] {
      std::exception_ptr error = std::exchange(h.promise().error, nullptr);
      std::rethrow_exception(error);
    });
  }
  bool stop = stopRunning_ || h.done();
  // Restored before release(), which would otherwise take the slot for the running one and only
  // set the flag again.
  running_ = previous;
  stopRunning_ = previousStop;
  if (stop) release(index);
}

}  // namespace engine
