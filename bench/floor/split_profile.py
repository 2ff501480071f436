#!/usr/bin/env python3
"""Our CPU per frame outside the GL driver, from a profile of a render bench run.

Reads `perf script -F tid,time,ip,sym,dso` (samples with call chains) on stdin, and
the swap times the preloaded swap_times.so wrote. Keeps the main thread's samples
within the longest unbroken stretch of frames (the timed loop), and gives each to
the first library up its chain that is not a C or C++ runtime (or the kernel): the
runtimes' time belongs to whoever called them (a memcpy for the driver is the
driver's). Prints microseconds per frame by owner and our top functions.

    split_profile.py SWAP_TIMES SAMPLE_HZ [LABEL] < perf-script-output
"""
import collections
import re
import sys

RUNTIMES = ("libc.so", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libpthread", "[kernel", "[vdso")
# Owners by the library a sample lands in; anything else of the executable is ours.
OWNERS = [
    ("GL driver", ("libgallium", "libGL", "libEGL", "libglapi", "libLLVM", "libdrm", "swrast", "dri.so",
                   "libexpat", "libz.so", "libzstd", "libxcb", "libX11", "libwayland", "libgbm")),
    # llvmpipe's shaders, compiled at run time: no library, only the JIT's symbol map.
    ("GL driver: JIT shaders", ("/tmp/perf-",)),
    ("GL loader (libepoxy)", ("libepoxy",)),
    ("SDL", ("libSDL2", "swap_times")),
    ("ours: Bullet", ("libBullet", "libLinearMath")),
]
# The bench's counting allocator (alloc_counter.cpp) stands in for the C library's:
# its time is its caller's, as malloc's would be.
ALLOCATOR = {"malloc", "free", "calloc", "realloc", "aligned_alloc", "posix_memalign", "memalign",
             "operator new", "operator delete", "countAllocation"}
# Where in the frame ours went: the outermost of these up a sample's chain.
# The builder's own name too: Engine::frameView is only a call on to it, often inlined.
PHASES = {"engine::Engine::frame": "the engine's frame", "engine::Engine::frameView": "the frame view",
          "engine::FrameViewBuilder::build": "the frame view",
          "engine::(anonymous namespace)::GlRenderer::drawFrame": "the renderer",
          "engine::ui::Screens::draw": "the 2D layer's quads"}
# The longest gap between two swaps of one stretch of the timed loop, in seconds.
MAX_GAP = 0.5
# Frames left out at the stretch's start, and at its end: the render bench's last 20
# frames after its timed loop walk the stack of every allocation to count ours.
MARGIN_START, MARGIN_END = 10, 30


def owner(dso):
    for name, marks in OWNERS:
        if any(m in dso for m in marks):
            return name
    return "ours"


def main():
    swaps = [int(x) / 1e9 for x in open(sys.argv[1]) if x.strip()]
    hz = float(sys.argv[2])
    label = sys.argv[3] if len(sys.argv) > 3 else ""
    best, start = (0, 0), 0
    for i in range(1, len(swaps) + 1):
        if i == len(swaps) or swaps[i] - swaps[i - 1] > MAX_GAP:
            if i - start > best[1] - best[0]:
                best = (start, i)
            start = i
    first, last = best[0] + MARGIN_START, best[1] - 1 - MARGIN_END
    if last - first < 20:
        sys.exit(f"{label}: only {last - first} frames in one stretch: not the timed loop")
    t0, t1 = swaps[first], swaps[last]
    frames = last - first

    samples = []  # (tid, time, [(sym, dso)])
    head = re.compile(r"^\s*(\d+)\s+([\d.]+):")
    frame_line = re.compile(r"^\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")
    cur = None
    for line in sys.stdin:
        m = head.match(line)
        if m:
            cur = (int(m.group(1)), float(m.group(2)), [])
            samples.append(cur)
            continue
        m = frame_line.match(line)
        if m and cur is not None and m.group(2) != "inlined":
            cur[2].append((m.group(1), m.group(2)))
    # The main thread: the one with the most samples whose chains reach our executable's main.
    per_tid = collections.Counter(s[0] for s in samples if t0 <= s[1] < t1)
    tids = [t for t, _ in per_tid.most_common()]
    main_tid = min(tids) if tids else None
    by_owner = collections.Counter()
    ours_top = collections.Counter()
    ours_phase = collections.Counter()
    for tid, t, chain in samples:
        if tid != main_tid or not (t0 <= t < t1):
            continue
        who, where = "unattributed", chain[0] if chain else ("?", "?")
        for sym, dso in chain:
            if not any(r in dso for r in RUNTIMES) and sym.split("(")[0] not in ALLOCATOR:
                who, where = owner(dso), (sym, dso)
                break
        by_owner[who] += 1
        if who.startswith("ours"):
            phase = "elsewhere"
            for sym, _ in chain:
                phase = PHASES.get(sym, phase)
            ours_phase[phase] += 1
            leaf = chain[0][0] if chain else "?"
            ours_top[where[0] if leaf == where[0] else f"{leaf} <- {where[0]}"] += 1
    us = lambda n: n / hz / frames * 1e6
    total = sum(by_owner.values())
    print(f"{label}: {frames} frames over {t1 - t0:.2f} s ({frames / (t1 - t0):.1f} fps), main thread "
          f"{us(total):.0f} us of CPU a frame")
    for who, n in by_owner.most_common():
        print(f"  {who:<24}{us(n):>8.0f} us/frame  {100 * n / total:5.1f} %")
    ours = sum(n for w, n in by_owner.items() if w.startswith("ours"))
    print(f"  {'ours, all':<24}{us(ours):>8.0f} us/frame")
    print("  ours by where in the frame:")
    for name, n in ours_phase.most_common():
        print(f"    {us(n):>6.0f} us  {name}")
    print("  our top functions (leaf <- our caller):")
    for name, n in ours_top.most_common(12):
        print(f"    {us(n):>6.0f} us  {name[:110]}")


if __name__ == "__main__":
    main()
