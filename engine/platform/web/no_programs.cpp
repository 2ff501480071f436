// The browser starts no programs: the desktop's link opener (engine/platform) finds
// no program to hand a URL to and carries on; the page opens links instead
// (web_platform.h, openUrl). The browser's C library has no posix_spawn at all.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
