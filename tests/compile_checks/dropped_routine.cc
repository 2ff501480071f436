// Built twice by ctest: with KEEP_ROUTINE it compiles; without it a dropped routine
// (a coroutine called and its result ignored, so it never runs) must fail the build.
#include "engine/routines/routine.h"

namespace {
engine::Routine blink() { co_return; }
}  // namespace

int main() {
#ifdef KEEP_ROUTINE
  engine::Routine kept = blink();
  (void)kept;
#else
  blink();
#endif
  return 0;
}
