#!/usr/bin/env python3
"""Measures the gameplay map against what its roads promise, every metre along
each road on the heightfield as the game reads it, and prints a line a leg:

    python3 scripts/check_gameplay_map.py

climb: steepest rise from one metre to the next along the centre line; cross:
edge to edge across the 8 m road; level: steepest metre within 10 m of the centre;
beside: steepest metre from 10 m out to 30 m, where this road is the nearest and
no yard is near; radius: the tightest curve; step: the largest difference between
neighbouring samples within 60 m of any road. Exit code 1 when a promise is broken.
"""
import json
import math
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_gameplay_terrain as terrain  # noqa: E402

CLIMB, CROSS, LEVEL, BESIDE, RADIUS, STEP = 0.09, 0.03, 0.05, 0.14, 18.0, 2.0
FAR = 30.0  # m from the centre line: the ground meets the road gently out to here
YARD_CLEAR = 40.0  # m from a placement: the yard's own ground


def load():
    raw = terrain.BIN.read_bytes()
    cols, rows = struct.unpack("<II", raw[8:16])
    scale = struct.unpack("<f", raw[20:24])[0]
    samples = [v * scale for v in struct.unpack("<%dh" % (cols * rows), raw[24:])]
    roads = json.loads(terrain.ROADS.read_text())["roads"]
    return samples, roads


def walk(points, step=1.0):
    """(x, z, unit tangent) every `step` m along a polyline of [x, y, z] points."""
    out = []
    carry = 0.0
    for i in range(len(points) - 1):
        a, b = points[i], points[i + 1]
        dx, dz = b[0] - a[0], b[2] - a[2]
        L = math.hypot(dx, dz)
        if L == 0:
            continue
        t = carry
        while t <= L:
            out.append((a[0] + dx * t / L, a[2] + dz * t / L, (dx / L, dz / L)))
            t += step
        carry = t - L
    return out


class Index:
    """Road points by 10 m cells, to tell which road is nearest a spot."""

    def __init__(self, roads):
        self.cells = {}
        for n, r in enumerate(roads):
            for p in walk(r["points"], 2.0):
                self.cells.setdefault((int(p[0] // 10), int(p[1] // 10)), []).append((n, p[0], p[1]))

    def nearest_other(self, own, x, z, reach):
        best = reach
        k = int(math.ceil(reach / 10))
        cx, cz = int(x // 10), int(z // 10)
        for i in range(-k, k + 1):
            for j in range(-k, k + 1):
                for n, px, pz in self.cells.get((cx + i, cz + j), ()):
                    if n != own:
                        best = min(best, math.hypot(px - x, pz - z))
        return best


def radius_of(points):
    tight = 1e9
    pts = walk(points, 1.0)
    for i in range(4, len(pts) - 4):
        a, b, c = pts[i - 4], pts[i], pts[i + 4]
        ab = math.hypot(b[0] - a[0], b[1] - a[1])
        bc = math.hypot(c[0] - b[0], c[1] - b[1])
        ca = math.hypot(a[0] - c[0], a[1] - c[1])
        area2 = abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]))
        if area2 > 1e-6:
            tight = min(tight, ab * bc * ca / (2 * area2))
    return tight


def measure(samples, roads):
    h = lambda x, z: terrain.surface(samples, x, z)
    index = Index(roads)
    yards = []
    for leg in terrain.legs():
        yards += [(leg["pos"][0], leg["pos"][2]), (leg["dp"][0], leg["dp"][2])]
    rows = []
    for n, r in enumerate(roads):
        if r["yard"]:
            continue
        climb = cross = level = beside = 0.0
        where = {}
        pts = walk(r["points"])
        for i, (x, z, (tx, tz)) in enumerate(pts):
            nx, nz = -tz, tx
            if i + 1 < len(pts):
                q = pts[i + 1]
                s = abs(h(q[0], q[1]) - h(x, z)) / max(1e-6, math.hypot(q[0] - x, q[1] - z))
                if s > climb:
                    climb, where["climb"] = s, (x, z)
            c = abs(h(x + nx * 4, z + nz * 4) - h(x - nx * 4, z - nz * 4)) / 8
            if c > cross:
                cross, where["cross"] = c, (x, z)
            if i % 2:
                continue
            for side in (-1, 1):
                last = h(x, z)
                for d in range(1, int(FAR) + 1):
                    px, pz = x + side * nx * d, z + side * nz * d
                    own = index.nearest_other(n, px, pz, d + 4) > d + 3 and \
                        all(math.hypot(px - yx, pz - yz) > YARD_CLEAR for yx, yz in yards)
                    if not own:
                        break
                    v = h(px, pz)
                    s = abs(v - last)
                    last = v
                    if d <= 10:
                        if s > level:
                            level, where["level"] = s, (px, pz)
                    elif s > beside:
                        beside, where["beside"] = s, (px, pz)
        rows.append(dict(name=r["name"], vehicle=r["vehicle"], length=len(pts), climb=climb, cross=cross,
                         level=level, beside=beside, radius=radius_of(r["points"]), where=where))
    return rows


def steps(samples, roads):
    """The largest difference between neighbouring samples within 60 m of a road."""
    near = set()
    reach = int(60 / terrain.SPACING)
    for r in roads:
        for p in walk(r["points"], 4.0):
            c0 = int((p[0] - terrain.X0) / terrain.SPACING)
            r0 = int((p[1] - terrain.Z0) / terrain.SPACING)
            for rr in range(max(0, r0 - reach), min(terrain.ROWS, r0 + reach + 1)):
                for cc in range(max(0, c0 - reach), min(terrain.COLUMNS, c0 + reach + 1)):
                    near.add(rr * terrain.COLUMNS + cc)
    worst, at, count = 0.0, None, 0
    for k in near:
        rr, cc = divmod(k, terrain.COLUMNS)
        for n in ((k + 1) if cc + 1 < terrain.COLUMNS else -1, (k + terrain.COLUMNS) if rr + 1 < terrain.ROWS else -1):
            if n < 0:
                continue
            d = abs(samples[k] - samples[n])
            if d > STEP:
                count += 1
            if d > worst:
                worst, at = d, (terrain.X0 + cc * terrain.SPACING, terrain.Z0 + rr * terrain.SPACING)
    return worst, at, count


def main():
    samples, roads = load()
    rows = measure(samples, roads)
    bad = False
    print("%-6s %-5s %6s %7s %7s %7s %7s %7s" % ("leg", "by", "m", "climb", "cross", "level", "beside", "radius"))
    for r in rows:
        flags = []
        for key, limit in (("climb", CLIMB), ("cross", CROSS), ("level", LEVEL), ("beside", BESIDE)):
            if r[key] > limit + 1e-3:
                flags.append("%s at (%.0f, %.0f)" % ((key,) + r["where"][key]))
        if r["radius"] < RADIUS - 0.1:
            flags.append("radius")
        bad = bad or bool(flags)
        print("%-6s %-5s %6d %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.1f  %s" % (
            r["name"], r["vehicle"], r["length"], 100 * r["climb"], 100 * r["cross"], 100 * r["level"],
            100 * r["beside"], r["radius"], " ".join(flags)))
    worst, at, count = steps(samples, roads)
    print("neighbouring samples near roads: largest step %.2f m at (%.0f, %.0f); %d over %.1f m" % (
        worst, at[0], at[1], count, STEP))
    bad = bad or count > 0
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
