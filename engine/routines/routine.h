#pragma once

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace engine {

class Scheduler;

// A timed routine: a C++20 coroutine returning Routine, started with
// Component::StartCoroutine. Inside it:
//
//   co_await WaitSeconds{1.0f};      // game time: stands still while the time scale is 0
//   co_await WaitRealSeconds{0.5f};  // real time: runs on while the game is frozen
//   co_await NextFrame{};
//
// A wait ends on the first frame (after the one it started in) whose time has
// reached its end. A routine belongs to the component that started it and is ended,
// without resuming, when that object is destroyed or deactivated.
class [[nodiscard("a routine runs only when started: StartCoroutine(...)")]] Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    unsigned slot = 0;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  [[nodiscard]] Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// The scheduler slots one owner holds, kept inside the owner so that ending its
// routines needs no look-up. Only the scheduler reads or writes it.
class RoutineSlots {
 private:
  friend class Scheduler;
  std::vector<unsigned> slots_;
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace engine
