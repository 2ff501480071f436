// Preloaded into a render bench run by our_cpu.sh: writes the CLOCK_MONOTONIC time of
// every SDL_GL_SwapWindow (the end of each measured frame) to $RELAYHAUL_SWAP_TIMES,
// so that a profile can be cut to whole frames of the timed loop.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kMaxSwaps = 1 << 20 };
static long long swaps[kMaxSwaps];
static int count;

void SDL_GL_SwapWindow(void* window) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  real(window);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (count < kMaxSwaps) swaps[count++] = ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

__attribute__((destructor)) static void writeSwaps(void) {
  // Only the process that swapped: the tools it runs under see this library too.
  const char* path = count ? getenv("RELAYHAUL_SWAP_TIMES") : NULL;
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  for (int i = 0; i < count; ++i) fprintf(f, "%lld\n", swaps[i]);
  fclose(f);
}
