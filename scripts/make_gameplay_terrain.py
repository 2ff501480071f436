#!/usr/bin/env python3
"""Builds the gameplay map's heightfield (scenes/terrain_2_GamePlay.json) from the
places where the level set-up and the stage tables put the vehicles and the
delivery point, so that every vehicle placed there rests on the ground.

Near each placement the ground is the plane under the vehicle's wheels, tilted as
the vehicle is (truck footprints include the trailer behind); between placements
a smooth surface interpolates their heights. Delivery points get a flat patch just
under their volume where no vehicle needs the ground. Run from the repository root:

    python3 scripts/make_gameplay_terrain.py

It prints, per placement, how far the stored surface strays from where the wheels
want it (positive: too high).
"""
import base64
import json
import math
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
OUT = ROOT / "scenes" / "terrain_2_GamePlay.json"

# The grid: corner (x, z), spacing and counts cover x -150..1450, z 200..1900.
X0, Z0, SPACING, COLUMNS, ROWS = -150.0, 200.0, 4.0, 401, 426
HEIGHT_SCALE = 0.01  # m per stored unit

# How high each vehicle's origin rides above the ground (as tuned in the scene),
# its footprint along its heading (front, back) and half its width, in metres.
VEHICLES = {
    "Player_Truck": dict(ride=2.095, front=3.0, back=-10.0, half=1.5, layer=2),
    "Player_Car": dict(ride=0.958, front=2.0, back=-2.0, half=1.0, layer=2),
    # Held still where the stages put it: the ground need only be under it.
    "Dummy_Truck": dict(ride=2.095, front=3.0, back=-3.0, half=1.5, layer=1),
}
# The delivery volume is 8 x 6 x 8 m about its position: the patch lies just below.
DELIVERY = dict(drop=3.05, half=4.0, layer=0)
LAYERS = 3  # delivery patches, then parked trucks, then the vehicles that drive
# Beyond a footprint the plane holds for one grid diagonal and a margin, then blends
# into the surface between placements.
INNER = SPACING * math.sqrt(2) / 2 + 0.5
BLEND = 30.0


def parse_vec(text, constants):
    text = text.strip()
    if text in constants:
        return constants[text]
    nums = [float(v.strip().rstrip("f")) for v in text.strip("{}").split(",")]
    if len(nums) != 3:
        raise ValueError("not a vector: " + text)
    return nums


def placements():
    level = (ROOT / "game/gameplay/LevelTable.cpp").read_text()
    stages = (ROOT / "game/missions/StageTables.cpp").read_text()
    constants = {m.group(1): parse_vec(m.group(2), {})
                 for m in re.finditer(r"constexpr Vec3 (k\w+)\{([^}]*)\};", stages)}
    found = []
    for m in re.finditer(r'\{"(\w+)", (\{[^}]*\}), (\{[^}]*\})\}', level):
        found.append((m.group(1), parse_vec(m.group(2), constants), parse_vec(m.group(3), constants)))
    for m in re.finditer(r'move\("(\w+)", (\{[^}]*\}|k\w+), (\{[^}]*\}|k\w+)\)', stages):
        found.append((m.group(1), parse_vec(m.group(2), constants), parse_vec(m.group(3), constants)))
    if len(found) < 80:
        sys.exit("found only %d placements: has the tables' layout changed?" % len(found))
    unique = []
    for p in found:
        if p not in unique:
            unique.append(p)
    return unique


# Rotations as the engine composes Euler angles: y, then x, then z (q = qy * qx * qz).
def qmul(a, b):
    return (a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0])


def axis(ax, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return (math.cos(h), ax[0] * s, ax[1] * s, ax[2] * s)


def from_euler(e):
    return qmul(qmul(axis((0, 1, 0), e[1]), axis((1, 0, 0), e[0])), axis((0, 0, 1), e[2]))


def rotate(q, v):
    w, x, y, z = q
    t = (2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0]))
    return (v[0] + w * t[0] + y * t[2] - z * t[1],
            v[1] + w * t[1] + z * t[0] - x * t[2],
            v[2] + w * t[2] + x * t[1] - y * t[0])


class Anchor:
    def __init__(self, name, pos, rot):
        self.name, self.pos, self.rot = name, pos, rot
        q = from_euler(rot)
        if name == "DeliveryPoint":
            spec = dict(front=0.0, back=0.0, **DELIVERY)
            self.up = (0.0, 1.0, 0.0)
            self.ground = (pos[0], pos[1] - spec["drop"], pos[2])
            fwd = (0.0, 0.0, 1.0)
        else:
            spec = VEHICLES[name]
            self.up = rotate(q, (0, 1, 0))
            self.ground = tuple(pos[i] - self.up[i] * spec["ride"] for i in range(3))
            fwd = rotate(q, (0, 0, 1))
        self.q = q
        self.spec = spec
        flat = math.hypot(fwd[0], fwd[2]) or 1.0
        self.dir = (fwd[0] / flat, fwd[2] / flat)
        self.a = (pos[0] + self.dir[0] * spec["front"], pos[2] + self.dir[1] * spec["front"])
        self.b = (pos[0] + self.dir[0] * spec["back"], pos[2] + self.dir[1] * spec["back"])
        self.inner = spec["half"] + INNER
        self.shift = 0.0  # how far this placement's ground was lowered to fit others
        self.layer = spec["layer"]
        self.driven = self.layer == LAYERS - 1

    def plane(self, x, z):
        n, g = self.up, self.ground
        return g[1] - self.shift - (n[0] * (x - g[0]) + n[2] * (z - g[2])) / n[1]

    def distance(self, x, z):
        ax, az = self.a
        bx, bz = self.b
        dx, dz = bx - ax, bz - az
        L = dx * dx + dz * dz
        t = 0.0 if L == 0 else max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / L))
        return math.hypot(x - (ax + t * dx), z - (az + t * dz))

    def weight(self, x, z):
        d = self.distance(x, z) - self.inner
        if d <= 0:
            return 1.0
        if d >= BLEND:
            return 0.0
        s = d / BLEND
        return 1 - s * s * (3 - 2 * s)

    # Where the wheels stand: under each wheel of the vehicle (and of a truck's trailer).
    def wheel_points(self):
        if self.name == "Player_Truck":
            local = [(sx, z) for sx in (-1.05, 1.05) for z in (2.3, -2.1, -8.05, -9.35)]
        elif self.name == "Player_Car":
            local = [(sx, z) for sx in (-0.78, 0.78) for z in (1.35, -1.3)]
        elif self.name == "Dummy_Truck":
            local = [(sx, z) for sx in (-1.05, 1.05) for z in (2.3, -2.1)]
        else:
            local = [(sx, sz) for sx in (-3.5, 0, 3.5) for sz in (-3.5, 0, 3.5)]
        pts = []
        for lx, lz in local:
            if self.name == "DeliveryPoint":
                pts.append((self.pos[0] + lx, self.ground[1], self.pos[2] + lz))
            else:
                r = rotate(self.q, (lx, 0, lz))
                pts.append((self.ground[0] + r[0], self.ground[1] + r[1], self.ground[2] + r[2]))
        return pts


def build(anchors):
    centres = [(a.ground[0], a.ground[2], a.ground[1]) for a in anchors if a.layer > 0]
    heights = [0.0] * (COLUMNS * ROWS)
    for r in range(ROWS):
        z = Z0 + r * SPACING
        for c in range(COLUMNS):
            x = X0 + c * SPACING
            # Between placements: inverse-distance blend of their heights.
            num = den = 0.0
            for cx, cz, cy in centres:
                w = 1.0 / ((x - cx) ** 2 + (z - cz) ** 2 + 100.0)
                num += w * cy
                den += w
            h = num / den
            # Each layer's planes over what lies below it, blended at their edges.
            near = [(a, a.weight(x, z)) for a in anchors]
            near = [(a, w) for a, w in near if w > 0]
            for layer in range(LAYERS):
                keep, num, den = 1.0, 0.0, 0.0
                for a, w in near:
                    if a.layer == layer:
                        keep *= 1 - w
                        num += w * a.plane(x, z)
                        den += w
                if den:
                    h = keep * h + (1 - keep) * num / den
            # Never above the wheels of a vehicle standing here: where two
            # placements overlap, the lower one has the ground and the higher drops.
            for a, w in near:
                if a.driven and w == 1.0:
                    h = min(h, a.plane(x, z))
            heights[r * COLUMNS + c] = h
    return heights


# The vertices of the grid triangle under (x, z), with their weights, split as the
# physics splits each cell: along the diagonal from (i, k+1) to (i+1, k).
def triangle(x, z):
    gx = min(max((x - X0) / SPACING, 0.0), COLUMNS - 1.0)
    gz = min(max((z - Z0) / SPACING, 0.0), ROWS - 1.0)
    i, k = min(int(gx), COLUMNS - 2), min(int(gz), ROWS - 2)
    fx, fz = gx - i, gz - k
    if fx + fz <= 1:
        return [((i, k), 1 - fx - fz), ((i + 1, k), fx), ((i, k + 1), fz)]
    return [((i + 1, k + 1), fx + fz - 1), ((i, k + 1), 1 - fx), ((i + 1, k), 1 - fz)]


# Steepest the ground rises or falls away from a placement's bounds where two
# placements disagree (rise over run).
SLOPE = 0.7


def bounds(a):
    """The range the ground must keep to on a placement's footprint: (below the
    plane, above the plane) for vehicles, absolute heights for delivery points."""
    if a.name == "DeliveryPoint":
        # A vehicle on the ground reaches into the volume (y - 3 .. y + 3): the
        # car's body spans 0.26..1.66 m above the ground, the truck's 0.6..3.6 m.
        return (a.pos[1] - 4.4, a.pos[1] + 2.1)
    if a.name == "Player_Car":
        return (-0.03, 0.02)
    if a.name == "Player_Truck":
        return (-0.03, 0.2)  # its suspension takes a little more without a jolt
    return (-1.0, 0.05)  # a parked truck: under it, if not quite up to its wheels


def cap(a, x, z):
    """The highest the ground may be at (x, z) for placement `a` to stay unburied
    (or, for a delivery point, within reach)."""
    d = max(0.0, a.distance(x, z) - a.inner)
    below, above = bounds(a)
    if a.name == "DeliveryPoint":
        return above + SLOPE * d
    return a.plane(x, z) + above + SLOPE * d


def settle_conflicts(anchors):
    """Where a placement's wheels stand above what its neighbours allow (the tables
    put vehicles at overlapping spots at other heights), its whole plane is lowered
    until it fits: the vehicle then drops level onto ground shaped like its own."""
    driven = [a for a in anchors if a.driven]
    capping = [a for a in anchors if a.driven or a.name == "DeliveryPoint"]
    for _ in range(10):
        moved = False
        for a in driven:
            need = 0.0
            for p in a.wheel_points():
                limit = min(cap(b, p[0], p[2]) for b in capping if b is not a)
                need = max(need, a.plane(p[0], p[2]) - limit)
            if need > 1e-3:
                a.shift += need
                moved = True
        if not moved:
            break


def clamp_to_placements(heights, anchors):
    """Keeps the surface within every placement's range, the ranges widening at
    SLOPE away from each footprint. Where two disagree, a vehicle is never buried
    (the higher of two drops onto the lower's ground) and may drop to keep a
    delivery point within reach."""
    for r in range(ROWS):
        z = Z0 + r * SPACING
        for c in range(COLUMNS):
            x = X0 + c * SPACING
            h = heights[r * COLUMNS + c]
            lo_v = lo_p = lo_d = -1e9
            hi_v = hi_p = hi_d = 1e9
            for a in anchors:
                d = max(0.0, a.distance(x, z) - a.inner)
                if d * SLOPE > 60:
                    continue
                below, above = bounds(a)
                if a.name == "DeliveryPoint":
                    lo, hi = below - SLOPE * d, above + SLOPE * d
                else:
                    p = a.plane(x, z)
                    lo, hi = p + below - SLOPE * d, p + above + SLOPE * d
                if a.driven:
                    lo_v, hi_v = max(lo_v, lo), min(hi_v, hi)
                elif a.name == "DeliveryPoint":
                    lo_p, hi_p = max(lo_p, lo), min(hi_p, hi)
                else:
                    lo_d, hi_d = max(lo_d, lo), min(hi_d, hi)
            # In rising order of say: parked trucks, a vehicle not dropping, a
            # delivery point within reach, a vehicle not buried.
            h = min(max(h, lo_d), hi_d)
            h = max(h, lo_v)
            h = min(max(h, lo_p), hi_p)
            h = min(h, hi_v)
            heights[r * COLUMNS + c] = h


def surface(samples, x, z):
    gx = min(max((x - X0) / SPACING, 0.0), COLUMNS - 1.0)
    gz = min(max((z - Z0) / SPACING, 0.0), ROWS - 1.0)
    i, k = min(int(gx), COLUMNS - 2), min(int(gz), ROWS - 2)
    fx, fz = gx - i, gz - k
    at = lambda c, r: samples[r * COLUMNS + c]
    h00, h10, h01, h11 = at(i, k), at(i + 1, k), at(i, k + 1), at(i + 1, k + 1)
    if fx + fz <= 1:
        return h00 + fx * (h10 - h00) + fz * (h01 - h00)
    return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11)


def main():
    anchors = [Anchor(*p) for p in placements()]
    settle_conflicts(anchors)
    heights = build(anchors)
    clamp_to_placements(heights, anchors)
    stored = [max(-32768, min(32767, round(h / HEIGHT_SCALE))) for h in heights]
    samples = [v * HEIGHT_SCALE for v in stored]
    raw = struct.pack("<%dh" % len(stored), *stored)
    OUT.write_text(json.dumps({
        "columns": COLUMNS, "rows": ROWS, "spacing": SPACING, "heightScale": HEIGHT_SCALE,
        "heights": base64.b64encode(raw).decode("ascii")}) + "\n")
    off = 0
    for a in anchors:
        errs = [surface(samples, p[0], p[2]) - p[1] for p in a.wheel_points()]
        hi, lo = max(errs), min(errs)
        if a.name == "DeliveryPoint":
            # A vehicle on the ground must reach into the volume (y - 3 .. y + 3).
            ok = -1.55 < lo and hi < 5.3  # the car's roof still 5 cm into it at the lowest
            note = "reachable" if ok else "OUT OF REACH"
        elif a.driven:
            ok = hi < (0.25 if a.name == "Player_Truck" else 0.05) and lo > -0.1
            note = "rests" if ok else ("drops %.2f m" % -lo if hi < 0.05 else "BURIED")
        else:
            ok = hi < 0.05
            note = "under it" if ok else "ground above it"
        off += not ok
        print("%-14s (%8.2f %7.2f %8.2f)  ground %+.3f .. %+.3f  %s" % (a.name, *a.pos, lo, hi, note))
    print("%d placements (%d not as placed), %d x %d samples, %s" % (
        len(anchors), off, COLUMNS, ROWS, OUT.relative_to(ROOT)))


if __name__ == "__main__":
    main()
