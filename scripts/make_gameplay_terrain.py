#!/usr/bin/env python3
"""Builds the gameplay map: its heightfield (scenes/terrain_2_GamePlay.bin) and
its roads (scenes/roads_2_GamePlay.json), from the places where the level set-up
and the stage tables put the vehicles and the delivery point.

First a rolling ground through every placement:
Near each placement the ground is the plane under the vehicle's wheels, tilted as
the vehicle is (truck footprints include the trailer behind); between placements
a smooth surface interpolates their heights. Delivery points get a flat patch just
under their volume where no vehicle needs the ground. Then all of it half as hilly.

Then the roads: every leg of every level, from the driven vehicle's placement
(leaving along its heading) to the delivery point, curves of 18 m, level ground
across; placements close together share one yard at one level. The heights of all
roads and yards are chosen together (the tables' heights no longer bind: the game
sets vehicles and the delivery point down on the ground): climbs of 7 % at most,
neighbours near enough in height that the ground meets roads and yards at 14 % at
most out to 30 m, and beyond that leans towards them before it fades into the map. A
berm runs round the edge, and each pond of the content script lies in a basin dug a
metre or so under its surface, with a gentle shore up to a level rim. Run from the
repository root:

    python3 scripts/make_gameplay_terrain.py

It prints every leg's length, steepest climb and heights at either end, and
anything a road passes too close to.
"""
import base64
import json
import math
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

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


import heapq

# ---- The legs: the level set-up and the stage tables played through ----

RIDE = {"Player_Truck": 2.095, "Player_Car": 0.958, "Dummy_Truck": 2.095}
# How far the ground may lie below / above a delivery volume's centre and a vehicle
# still reach into it (the volume is 10 m tall; body spans: car 0.26..1.66 m, truck
# 0.6..3.6 m above the ground), with a margin.
DP_BELOW, DP_ABOVE = 5.5, 4.3
DP_NOMINAL = 3.05


def heading(rot):
    yaw = math.radians(rot[1])
    return (math.sin(yaw), math.cos(yaw))


def legs():
    """Every leg in play order: (level, leg, vehicle, start pos, start rot, delivery
    point, [other objects standing still during the leg as (name, pos, rot)])."""
    level_src = (ROOT / "game/gameplay/LevelTable.cpp").read_text()
    stage_src = (ROOT / "game/missions/StageTables.cpp").read_text()
    constants = {m.group(1): parse_vec(m.group(2), {})
                 for m in re.finditer(r"constexpr Vec3 (k\w+)\{([^}]*)\};", stage_src)}
    entry = re.compile(r'\{"(\w+)", (\{[^}]*\}), (\{[^}]*\})\}')
    rows = re.findall(r'\{(\d),\s*(\d+),\s*\{\{(.*?)\}\}\},\s*(\d),\s*Vehicle::(\w+)', level_src, re.S)
    actions = {(int(m.group(1)), int(m.group(2))): m.group(3) for m in re.finditer(
        r'constexpr Action kL(\d)A(\d)\[\] = \{(.*?)\n\};', stage_src, re.S)}
    arrivals = {int(m.group(1)): len(re.findall(r'stage\(|complete\(', m.group(2))) for m in
                re.finditer(r'constexpr Arrival kLevel(\d)\[\] = \{(.*?)\};', stage_src, re.S)}
    op = re.compile(r'move\("(\w+)", (\{[^}]*\}|k\w+), (\{[^}]*\}|k\w+)\)|handOver\((\w+)\)')
    out = []
    if len(rows) != 8 or len(arrivals) != 8:
        sys.exit("cannot read the level rows or the arrivals: has the tables' layout changed?")
    for number, limit, placed, _count, vehicle in rows:
        level = int(number)
        where = {"Player_Truck": ((-15, 17, 1772), (0, 0, 0)),
                 "Player_Car": ((43.2, 18.98, 1731), (0, 0, 0)),
                 "Dummy_Truck": ((-33, 21.31, 1862), (0, 0, 0))}
        for m in entry.finditer(placed + "}"):
            where[m.group(1)] = (tuple(parse_vec(m.group(2), {})), tuple(parse_vec(m.group(3), {})))
        driven = "Player_Truck" if vehicle == "Truck" else "Player_Car"
        for leg in range(arrivals[level]):
            if leg > 0:
                for m in op.finditer(actions[(level, leg)]):
                    if m.group(4):
                        driven = "Player_" + m.group(4)
                    else:
                        where[m.group(1)] = (tuple(parse_vec(m.group(2), constants)),
                                             tuple(parse_vec(m.group(3), constants)))
            pos, rot = where[driven]
            standing = [(n, p, r) for n, (p, r) in where.items() if n not in (driven, "DeliveryPoint")]
            out.append(dict(level=level, leg=leg, vehicle=driven, pos=pos, rot=rot,
                            dp=where["DeliveryPoint"][0], standing=standing, limit=int(limit)))
    return out


# Where a leg's road must go round something (a parked truck) or wind to keep its
# climb: points it passes through on the way, in order.
DESCENT = [(570, 1000), (570, 1060), (520, 1150), (560, 1300), (700, 1330), (720, 1230)]
VIA = {
    # Round the parked truck to the delivery point.
    (2, 1): [(33, 837), (22, 835.5)],
    # Out of the crater to the east and round the starts of levels 5 and 6.
    (4, 0): [(760, 1130), (900, 1100), (1060, 1000), (1060, 400)],
    # Down into the crater: long enough for its 57 m at a gentle climb.
    (5, 2): [(600, 930)] + DESCENT,
    # Up out of the basin, clear of level 6's road.
    (7, 0): [(330, 420), (200, 480), (260, 620), (400, 670)],
    # Along level 3's road, then the same way down as level 5.
    (8, 5): [(232.2, 884.7), (567.7, 963.5)] + DESCENT,
}
LEAD = {"Player_Truck": 30.0, "Player_Car": 12.0}  # straight out of a placement, m
# Placements facing the map's edge turn at once.
LEAD_OF = {(8, 3): 4.0,
           (1, 0): 60.0}  # straight through level 1's gate
RADIUS = 19.0        # road curves, m: 18 at least where a curve meets a straight, drawn in chords
YARD_RADIUS = 5.0    # turns inside a hand-over yard, m: the car's own manoeuvres
YARD_LEAD = 1.0
STEP = 0.25


def turn_then_straight(pt, fwd, target, radius, out):
    """Appends points (STEP apart) turning at `radius` until facing `target`, then
    straight to it. Returns the heading at the end, or None when the target lies
    inside the turning circle."""
    x, z = pt
    fx, fz = fwd
    dphi = STEP / radius
    for _ in range(int(2 * math.pi / dphi) + 2):
        dx, dz = target[0] - x, target[1] - z
        ang = math.atan2(fx * dz - fz * dx, fx * dx + fz * dz)  # left of heading: positive
        if abs(ang) <= dphi:
            break
        s = dphi if ang > 0 else -dphi
        # Turning left in x-z with y up: rotate the heading by -s about y.
        c, sn = math.cos(s), math.sin(s)
        fx, fz = fx * c - fz * sn, fx * sn + fz * c
        x, z = x + fx * STEP, z + fz * STEP
        out.append((x, z))
    else:
        return None
    dist = math.hypot(target[0] - x, target[1] - z)
    if dist < 1e-6:
        return (fx, fz)
    fx, fz = (target[0] - x) / dist, (target[1] - z) / dist
    n = int(dist / STEP)
    for k in range(1, n + 1):
        out.append((x + fx * STEP * k, z + fz * STEP * k))
    out.append(target)
    return (fx, fz)


SHORT = 50.0  # m: a leg this short is a manoeuvre in a yard, not a road


def is_manoeuvre(leg):
    return math.hypot(leg["pos"][0] - leg["dp"][0], leg["pos"][2] - leg["dp"][2]) < SHORT


def leg_line(leg):
    """The centre line of a leg on the ground plane, about 2 m between points."""
    start = (leg["pos"][0], leg["pos"][2])
    fwd = heading(leg["rot"])
    target = (leg["dp"][0], leg["dp"][2])
    pts = [start]
    short = is_manoeuvre(leg)
    radius = YARD_RADIUS if short else RADIUS
    lead = YARD_LEAD if short else LEAD_OF.get((leg["level"], leg["leg"]), LEAD[leg["vehicle"]])
    for k in range(1, int(lead / STEP) + 1):
        pts.append((start[0] + fwd[0] * STEP * k, start[1] + fwd[1] * STEP * k))
    for goal in VIA.get((leg["level"], leg["leg"]), []) + [target]:
        r = radius
        while True:
            trial = []
            end = turn_then_straight(pts[-1], fwd, goal, r, trial)
            if end is not None:
                break
            r *= 0.8
            if r < 4:
                sys.exit("level %d leg %d: cannot turn to %s" % (leg["level"], leg["leg"], goal))
        if r < radius:
            print("level %d leg %d: turns at %.1f m to reach %s" % (leg["level"], leg["leg"], r, goal))
        pts += trial
        fwd = end
    # Resample about every 2 m, keeping both ends.
    total = sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))
    n = max(2, int(round(total / 2.0)))
    out, acc, i = [pts[0]], 0.0, 0
    seg = [math.dist(pts[k], pts[k + 1]) for k in range(len(pts) - 1)]
    for j in range(1, n):
        want = total * j / n
        while i < len(seg) - 1 and acc + seg[i] < want:
            acc += seg[i]
            i += 1
        t = 0.0 if seg[i] == 0 else (want - acc) / seg[i]
        out.append((pts[i][0] + t * (pts[i + 1][0] - pts[i][0]), pts[i][1] + t * (pts[i + 1][1] - pts[i][1])))
    out.append(target)
    return out


# ---- Yards: placements close together share one ground level ----

FOOT = {"Player_Truck": (3.0, -10.0), "Player_Car": (2.0, -2.0), "Dummy_Truck": (3.5, -3.5)}
CLUSTER = 26.0   # m between placements that share a yard
YARD_EDGE = 9.0  # flat beyond the placements' footprints, m


def footprint(name, pos, rot):
    if name == "DeliveryPoint":
        return [(pos[0], pos[2])]
    f = heading(rot)
    a, b = FOOT[name]
    return [(pos[0] + f[0] * a, pos[2] + f[1] * a), (pos[0] + f[0] * b, pos[2] + f[1] * b)]


def hull(points):
    pts = sorted(set(points))
    if len(pts) <= 2:
        return pts
    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def seg_dist(p, a, b):
    dx, dz = b[0] - a[0], b[1] - a[1]
    L = dx * dx + dz * dz
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / L))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dz)


WHEELS = {"Player_Truck": [(sx, z) for sx in (-1.05, 1.05) for z in (2.3, -2.1)],
          "Player_Car": [(sx, z) for sx in (-0.78, 0.78) for z in (1.35, -1.3)]}


def lowest_wheel(name, pos, rot):
    """The ground under a placed vehicle's lowest wheel: a pitched vehicle set on
    level ground is then never buried, only lowered a little."""
    q = from_euler(rot)
    return min(pos[1] + rotate(q, (x, -RIDE[name], z))[1] for x, z in WHEELS[name])


class Yard:
    def __init__(self, members):
        self.members = members  # (name, pos, rot)
        pts = [q for m in members for q in footprint(*m)]
        self.hull = hull(pts)
        driven = [lowest_wheel(n, p, r) for n, p, r in members if n in ("Player_Truck", "Player_Car")]
        dps = [p[1] for n, p, r in members if n == "DeliveryPoint"]
        lo = max([y - DP_BELOW for y in dps], default=-1e9)
        hi = min([y + DP_ABOVE for y in dps], default=1e9)
        level = min(driven) if driven else (dps[0] - DP_NOMINAL)
        self.level = min(max(level, lo), hi)
        self.conflict = lo > hi or (driven and min(driven) < lo - 1e-6)
        xs = [p[0] for p in self.hull]
        zs = [p[1] for p in self.hull]
        self.box = (min(xs), min(zs), max(xs), max(zs))

    def distance(self, p):
        """Horizontal metres from the placements' hull (0 inside)."""
        h = self.hull
        if len(h) == 1:
            return math.dist(p, h[0])
        if len(h) == 2:
            return seg_dist(p, h[0], h[1])
        inside = True
        for i in range(len(h)):
            a, b = h[i], h[(i + 1) % len(h)]
            if (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) < 0:
                inside = False
                break
        if inside:
            return 0.0
        return min(seg_dist(p, h[i], h[(i + 1) % len(h)]) for i in range(len(h)))


def yards(all_legs):
    members = []
    for leg in all_legs:
        for m in [(leg["vehicle"], leg["pos"], leg["rot"]), ("DeliveryPoint", leg["dp"], (0, 0, 0))]:
            if m not in members:
                members.append(m)
        for n, p, r in leg["standing"]:
            # Parked next to this leg's delivery point or start: the same yard.
            near = min(math.dist((p[0], p[2]), (q[0], q[2])) for q in (leg["pos"], leg["dp"]))
            if n == "Dummy_Truck" and near < CLUSTER and (n, p, r) not in members:
                members.append((n, p, r))
    parent = list(range(len(members)))
    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i
    for i in range(len(members)):
        for j in range(i + 1, len(members)):
            a, b = members[i][1], members[j][1]
            if math.hypot(a[0] - b[0], a[2] - b[2]) < CLUSTER:
                parent[root(i)] = root(j)
    groups = {}
    for i in range(len(members)):
        groups.setdefault(root(i), []).append(members[i])
    out = [Yard(g) for _, g in sorted(groups.items())]
    # A yard that only receives (no vehicle starts there) sits as near the level of
    # the yards its legs come from as its delivery volumes allow.
    for yd in out:
        if any(n in ("Player_Truck", "Player_Car") for n, _, _ in yd.members):
            continue
        came = [yard_of(out, leg["vehicle"], leg["pos"], leg["rot"]).level for leg in all_legs
                if ("DeliveryPoint", leg["dp"], (0, 0, 0)) in yd.members]
        dps = [p[1] for n, p, r in yd.members if n == "DeliveryPoint"]
        lo, hi = max(y - DP_BELOW for y in dps), min(y + DP_ABOVE for y in dps)
        yd.level = min(max(sum(came) / len(came), lo), hi)
    return out


def yard_of(ys, name, pos, rot):
    for y in ys:
        if (name, pos, rot) in y.members:
            return y
    return None


# ---- Heights along the roads ----

GRADE = 0.07       # along a road (the promise is 9 %: the grid's triangles add a little)
CROSS = 0.005      # between roads that touch: their level grounds meet at a small step
ROAD_FLAT = 15.0   # m either side of a centre line the ground is the road's: 10 m, and a
                   # grid diagonal so that no triangle within 10 m leans on the band beyond
TOUCH = 2 * ROAD_FLAT + 2 * SPACING  # m: road points whose level ground meets share their height
BLEND_TO = 36.0    # m: out to here the ground meets the road at 14 % at most (30 m and a margin)
BLEND_STEP = 0.095 # per grid step on either axis: at most 13.4 % on a triangle
YARD_FLAT = YARD_EDGE + 5.0
# Roads and yards whose gentle bands meet must lie close enough in height for the
# ground between them to keep to BLEND_STEP: a little less, for the grid's sake.
APART = 0.09
NEIGHBOURS = 2 * BLEND_TO + 2 * SPACING  # m: beyond this the bands never meet
# The whole map is gentler than the placements' own heights: the tables' heights no
# longer bind the ground (vehicles are set down on it), only their x/z do.
FLATTEN = 0.5


def flatten(heights):
    mean = sorted(heights)[len(heights) // 2]
    for k, v in enumerate(heights):
        heights[k] = mean + FLATTEN * (v - mean)


TIGHT = 30.0        # m: a curve this tight climbs at most TIGHT_GRADE
TIGHT_GRADE = 0.035  # inside it the level ground's grid would lean on the climb


def grade_at(line, i):
    """The climb allowed from point i to i + 1: less on a tight curve."""
    for j in (i, i + 1):
        if 0 < j < len(line) - 1:
            a, b, c = line[j - 1], line[j], line[j + 1]
            h1 = math.atan2(b[1] - a[1], b[0] - a[0])
            h2 = math.atan2(c[1] - b[1], c[0] - b[0])
            turn = abs((h2 - h1 + math.pi) % (2 * math.pi) - math.pi)
            if turn > 1e-6 and (math.dist(a, b) + math.dist(b, c)) / 2 / turn < TIGHT:
                return min(GRADE, TIGHT_GRADE)
    return GRADE


def road_heights(lines, yard_at, ys, base):
    """Heights for every road point and every yard: each yard one level shared by the
    roads inside it and the road ends meeting its level ground, climbing at most
    GRADE along a road, level with roads they touch, and never so far from a
    neighbouring road or yard in height that the ground between must steepen. As
    near the ground below (smoothed) as that allows, hills and hollows alike.
    Sets each yard's level; returns the roads' heights."""
    nodes = []  # (road, index, point); yards after the roads as (None, yard, centre)
    for r, line in enumerate(lines):
        for i, p in enumerate(line):
            nodes.append((r, i, p))
    index = {(r, i): k for k, (r, i, p) in enumerate(nodes)}
    desired = []
    for r, line in enumerate(lines):
        raw = [surface(base, p[0], p[1]) for p in line]
        for i in range(len(line)):
            w = raw[max(0, i - 15):i + 16]
            desired.append(sum(w) / len(w))
    first_yard = len(nodes)
    for n, yd in enumerate(ys):
        c = (sum(p[0] for p in yd.hull) / len(yd.hull), sum(p[1] for p in yd.hull) / len(yd.hull))
        nodes.append((None, n, c))
        pts = yd.hull + [c]
        desired.append(sum(surface(base, p[0], p[1]) for p in pts) / len(pts))
    edges = []
    for r, line in enumerate(lines):
        for i in range(len(line) - 1):
            edges.append((index[(r, i)], index[(r, i + 1)], grade_at(line, i) * math.dist(line[i], line[i + 1])))
    for k, (r, i, p) in enumerate(nodes[:first_yard]):
        y = yard_at(r, i, p)
        if y is not None:
            edges.append((k, first_yard + y, 0.0))
    cell = {}
    for k, (r, i, p) in enumerate(nodes[:first_yard]):
        cell.setdefault((int(p[0] // NEIGHBOURS), int(p[1] // NEIGHBOURS)), []).append(k)
    for k, (r, i, p) in enumerate(nodes[:first_yard]):
        cx, cz = int(p[0] // NEIGHBOURS), int(p[1] // NEIGHBOURS)
        for dx in (-1, 0, 1):
            for dz in (-1, 0, 1):
                for j in cell.get((cx + dx, cz + dz), []):
                    if j <= k:
                        continue
                    rj, ij, q = nodes[j]
                    d = math.dist(p, q)
                    if d >= NEIGHBOURS:
                        continue
                    if rj == r and abs(ij - i) * 2.0 <= (3 * TOUCH if d < TOUCH else d + 10):
                        continue  # the same stretch of road: its climb rules (a hairpin's sides do not)
                    if d < TOUCH:
                        # Along the road the climb's limit, across it the cross-slope's.
                        line = lines[r]
                        a, b = line[max(0, i - 1)], line[min(len(line) - 1, i + 1)]
                        t = math.dist(a, b) or 1.0
                        along = abs((q[0] - p[0]) * (b[0] - a[0]) + (q[1] - p[1]) * (b[1] - a[1])) / t
                        across = math.sqrt(max(0.0, d * d - along * along))
                        edges.append((k, j, GRADE * along + CROSS * across))
                    else:
                        edges.append((k, j, APART * (d - 2 * ROAD_FLAT)))
    for n, yd in enumerate(ys):
        reach = YARD_FLAT + ROAD_FLAT + 2 * BLEND_TO
        for k, (r, i, p) in enumerate(nodes[:first_yard]):
            if yard_at(r, i, p) == n:
                continue
            d = yd.distance(p)
            if d < reach:
                edges.append((k, first_yard + n, APART * max(0.0, d - YARD_FLAT - ROAD_FLAT)))
        for m in range(n + 1, len(ys)):
            d = min(min(yd.distance(q) for q in ys[m].hull), min(ys[m].distance(q) for q in yd.hull))
            if d < 2 * YARD_FLAT + 2 * BLEND_TO:
                edges.append((first_yard + n, first_yard + m, APART * max(0.0, d - 2 * YARD_FLAT)))
    adj = [[] for _ in nodes]
    for a, b, lim in edges:
        adj[a].append((b, lim))
        adj[b].append((a, lim))

    def spread(start):
        dist = list(start)
        heap = [(d, k) for k, d in enumerate(dist)]
        heapq.heapify(heap)
        while heap:
            d, k = heapq.heappop(heap)
            if d > dist[k]:
                continue
            for n, lim in adj[k]:
                if d + lim < dist[n]:
                    dist[n] = d + lim
                    heapq.heappush(heap, (d + lim, n))
        return dist

    # The ground's line with its hills trimmed and its hollows filled until every
    # limit holds, half of each: both keep every limit, and so does their mean.
    trimmed = spread(desired)
    filled = [-v for v in spread([-v for v in desired])]
    h = [(a + b) / 2 for a, b in zip(trimmed, filled)]
    for n, yd in enumerate(ys):
        yd.level = h[first_yard + n]
    return [[h[index[(r, i)]] for i in range(len(line))] for r, line in enumerate(lines)]


OUTER = 44.0        # m: beyond BLEND_TO the ground may steepen to the map as it was
OUTER_STEP = 0.35   # per grid step between BLEND_TO and OUTER: at most 50 % on a triangle


def carve(heights, lines, profile, ys):
    """The ground: level across roads and yards, meeting them at BLEND_STEP per grid
    step out to BLEND_TO (at most 14 % on any triangle), steeper out to OUTER, the
    map as it was beyond."""
    best = {}   # cell -> (distance beyond the level ground, height, priority, centre distance)
    shared = {}  # (cell, road) -> (centre distance, height) on each road's level ground
    reach = int(OUTER / SPACING) + 2
    for owner, (line, hs) in enumerate(zip(lines, profile)):
        for n in range(len(line)):
            p = line[n]
            c0 = int((p[0] - X0) / SPACING)
            r0 = int((p[1] - Z0) / SPACING)
            for r in range(max(0, r0 - reach), min(ROWS, r0 + reach + 2)):
                z = Z0 + r * SPACING
                for c in range(max(0, c0 - reach), min(COLUMNS, c0 + reach + 2)):
                    x = X0 + c * SPACING
                    # The nearest point of the segments either side of this point.
                    dc, yc = 1e9, hs[n]
                    for m in (n - 1, n):
                        if m < 0 or m + 1 >= len(line):
                            continue
                        ax, az = line[m]
                        bx, bz = line[m + 1]
                        dx, dz = bx - ax, bz - az
                        L = dx * dx + dz * dz
                        t = 0.0 if L == 0 else max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / L))
                        d = math.hypot(x - ax - t * dx, z - az - t * dz)
                        if d < dc:
                            dc, yc = d, hs[m] + t * (hs[m + 1] - hs[m])
                    if dc > OUTER:
                        continue
                    key = r * COLUMNS + c
                    if dc <= ROAD_FLAT:
                        mine = shared.get((key, owner))
                        if mine is None or dc < mine[0]:
                            shared[(key, owner)] = (dc, yc)
                    old = best.get(key)
                    d = max(0.0, dc - ROAD_FLAT)
                    if old is None or (d, 1, dc) < (old[0], old[2], old[3]):
                        best[key] = (d, yc, 1, dc, owner)
    for owner, yd in enumerate(ys, len(lines)):
        x0, z0, x1, z1 = yd.box
        m = YARD_FLAT + OUTER
        for r in range(max(0, int((z0 - m - Z0) / SPACING)), min(ROWS, int((z1 + m - Z0) / SPACING) + 2)):
            z = Z0 + r * SPACING
            for c in range(max(0, int((x0 - m - X0) / SPACING)), min(COLUMNS, int((x1 + m - X0) / SPACING) + 2)):
                x = X0 + c * SPACING
                d = yd.distance((x, z)) - YARD_FLAT
                if d > OUTER - ROAD_FLAT:
                    continue
                d = max(0.0, d)
                key = r * COLUMNS + c
                old = best.get(key)
                if old is None or (d, 0) < (old[0], old[2]):
                    best[key] = (d, yd.level, 0, d + ROAD_FLAT, owner)
    # Level ground first; then the band round each road or yard (the cells nearer
    # to it than to any other) as near the map as it may be: the map lowered until
    # no step is steeper than allowed, held between the envelopes spread from that
    # road's or yard's level ground.
    # Where the level grounds of roads close together overlap, their heights blend,
    # each the more the nearer its centre line: no step where one gives way to the other.
    blend = {}
    for (key, owner), (dc, yc) in shared.items():
        w = ROAD_FLAT + 1.0 - dc
        acc = blend.setdefault(key, [0.0, 0.0])
        acc[0] += w * yc
        acc[1] += w
    for key, (num, den) in blend.items():
        b = best[key]
        if b[0] == 0 and b[2] == 1:
            best[key] = (b[0], num / den) + b[2:]
    keys = sorted(best)
    fixed = {k: best[k][1] for k in keys if best[k][0] == 0}
    for k, y in fixed.items():
        heights[k] = y
    follow_bands(heights, set(fixed))

    def step(a, b):
        far = max(best[a][3], best[b][3])
        return (BLEND_STEP if far <= BLEND_TO + SPACING else OUTER_STEP) * SPACING

    def spread(start, own=True):
        dist = dict(start)
        heap = [(v, k) for k, v in dist.items()]
        heapq.heapify(heap)
        while heap:
            v, k = heapq.heappop(heap)
            if v > dist[k]:
                continue
            r, c = divmod(k, COLUMNS)
            for n in (k - 1 if c > 0 else -1, k + 1 if c < COLUMNS - 1 else -1,
                      k - COLUMNS if r > 0 else -1, k + COLUMNS if r < ROWS - 1 else -1):
                if n < 0 or n not in best or (own and best[n][4] != best[k][4]):
                    continue
                w = v + step(k, n)
                if w < dist.get(n, 1e18):
                    dist[n] = w
                    heapq.heappush(heap, (w, n))
        return dist

    upper = spread(fixed)
    lower = spread({k: -y for k, y in fixed.items()})
    ground = spread({k: (fixed[k] if k in fixed else heights[k]) for k in keys})
    # A cell cut off from its own road's level ground (among cells nearer to others)
    # takes the envelopes spread through every cell.
    upper_all = spread(fixed, False)
    lower_all = spread({k: -y for k, y in fixed.items()}, False)
    for k in keys:
        if k in fixed:
            continue
        if k in upper and k in lower:
            lo, hi = -lower[k], upper[k]
        else:
            lo, hi = -lower_all.get(k, 1e18), upper_all.get(k, 1e18)
        heights[k] = min(max(ground[k], lo), hi) if lo <= hi else hi
    # Where the envelopes disagree, settle the steps between neighbours in place.
    band = [k for k in keys if k not in fixed]
    for _ in range(80):
        worst = 0.0
        for order in (band, band[::-1]):
            for k in order:
                r, c = divmod(k, COLUMNS)
                for n in (k - 1 if c > 0 else -1, k + 1 if c < COLUMNS - 1 else -1,
                          k - COLUMNS if r > 0 else -1, k + COLUMNS if r < ROWS - 1 else -1):
                    if n < 0 or n not in best:
                        continue
                    lim = step(k, n)
                    diff = heights[k] - heights[n]
                    ex = abs(diff) - lim
                    if ex <= 1e-4:
                        continue
                    worst = max(worst, ex)
                    move = ex if diff > 0 else -ex
                    if n in fixed:
                        heights[k] -= move
                    else:
                        heights[k] -= move / 2
                        heights[n] += move / 2
        if worst < 1e-3:
            break
    smooth_beyond(heights, {k for k in keys if best[k][3] <= BLEND_TO + 2 * SPACING})
    return best


FAR_STEP = 0.35    # per grid step on either axis beyond the roads' bands: at most 50 % on a triangle
CLIFF_STEP = 1.0   # per grid step at most, where two bands lie too far apart in height


COARSE = 4          # grid steps a cell of the coarse grid the ground beyond relaxes on
PULL = 0.02         # how strongly the map as it was holds the ground, a coarse cell:
                    # the level ground's heights fade into it over about 110 m


def follow_bands(heights, kept):
    """The ground beyond the level ground (`kept`) as it was, but leaning towards the
    level ground's own heights near it (a screened relaxation on a coarse grid): a
    road in a hollow or on a rise is no longer walled in by an embankment all along."""
    cols, rows = (COLUMNS + COARSE - 1) // COARSE, (ROWS + COARSE - 1) // COARSE
    base = [0.0] * (cols * rows)
    count = [0] * (cols * rows)
    band = [0.0] * (cols * rows)
    inband = [0] * (cols * rows)
    for k in range(COLUMNS * ROWS):
        r, c = divmod(k, COLUMNS)
        q = (r // COARSE) * cols + c // COARSE
        base[q] += heights[k]
        count[q] += 1
        if k in kept:
            band[q] += heights[k]
            inband[q] += 1
    base = [b / n for b, n in zip(base, count)]
    fixed = {q: band[q] / inband[q] for q in range(cols * rows) if inband[q] * 2 >= count[q]}
    h = [fixed.get(q, base[q]) for q in range(cols * rows)]
    for _ in range(500):
        nxt = list(h)
        for q in range(cols * rows):
            if q in fixed:
                continue
            r, c = divmod(q, cols)
            total, n = 0.0, 0
            for m in (q - 1 if c > 0 else -1, q + 1 if c < cols - 1 else -1,
                      q - cols if r > 0 else -1, q + cols if r < rows - 1 else -1):
                if m >= 0:
                    total += h[m]
                    n += 1
            nxt[q] = (total + PULL * n * base[q]) / (n * (1 + PULL))
        h = nxt
    # Back on the fine grid: the coarse field's change, bilinear, added to the map.
    delta = [h[q] - base[q] for q in range(cols * rows)]
    for k in range(COLUMNS * ROWS):
        if k in kept:
            continue
        r, c = divmod(k, COLUMNS)
        gr = min(max((r + 0.5) / COARSE - 0.5, 0.0), rows - 1.0)
        gc = min(max((c + 0.5) / COARSE - 0.5, 0.0), cols - 1.0)
        r0, c0 = min(int(gr), rows - 2), min(int(gc), cols - 2)
        fr, fc = gr - r0, gc - c0
        d = ((1 - fr) * ((1 - fc) * delta[r0 * cols + c0] + fc * delta[r0 * cols + c0 + 1]) +
             fr * ((1 - fc) * delta[(r0 + 1) * cols + c0] + fc * delta[(r0 + 1) * cols + c0 + 1]))
        heights[k] += d


def smooth_beyond(heights, kept):
    """Beyond the roads' and yards' gentle bands (`kept`, left as they are) the ground
    climbs at most FAR_STEP a grid step: no terraces, no cliff where the map as it
    was meets a band. It stays as near that map as this allows, its hills trimmed
    and its hollows filled half each. Where two bands lie too far apart in height to
    join so, the ground between them steepens as little as it must."""
    n = COLUMNS * ROWS
    limit = [FAR_STEP * SPACING] * n

    def spread(start):
        dist = [1e18] * n
        heap = []
        for k, v in start.items():
            dist[k] = v
            heap.append((v, k))
        heapq.heapify(heap)
        while heap:
            v, k = heapq.heappop(heap)
            if v > dist[k]:
                continue
            r, c = divmod(k, COLUMNS)
            for m in (k - 1 if c > 0 else -1, k + 1 if c < COLUMNS - 1 else -1,
                      k - COLUMNS if r > 0 else -1, k + COLUMNS if r < ROWS - 1 else -1):
                if m < 0 or m in kept:
                    continue
                w = v + min(limit[k], limit[m])
                if w < dist[m]:
                    dist[m] = w
                    heapq.heappush(heap, (w, m))
        return dist

    fixed = {k: heights[k] for k in kept}
    for _ in range(6):
        upper = spread(fixed)
        lower = spread({k: -y for k, y in fixed.items()})
        clash = [k for k in range(n) if k not in kept and -lower[k] > upper[k] + 1e-6]
        if not clash:
            break
        for k in clash:
            r, c = divmod(k, COLUMNS)
            for dr in range(-2, 3):
                for dc in range(-2, 3):
                    if 0 <= r + dr < ROWS and 0 <= c + dc < COLUMNS:
                        m = (r + dr) * COLUMNS + c + dc
                        limit[m] = min(2 * limit[m], CLIFF_STEP * SPACING)
    free = {k: heights[k] for k in range(n)}
    trimmed = spread(free)
    filled = spread({k: -y for k, y in free.items()})
    for k in range(n):
        if k in kept:
            continue
        lo, hi = -lower[k], upper[k]
        g = (trimmed[k] - filled[k]) / 2
        heights[k] = (lo + hi) / 2 if lo > hi else min(max(g, lo), hi)


# A berm round the map: a vehicle that reaches the edge meets a bank it cannot climb.
BERM_WIDTH, BERM_HEIGHT = 6, 9.0  # grid steps, m


def berm(heights):
    for r in range(ROWS):
        for c in range(COLUMNS):
            e = min(r, c, ROWS - 1 - r, COLUMNS - 1 - c)
            if e < BERM_WIDTH:
                heights[r * COLUMNS + c] += BERM_HEIGHT * (BERM_WIDTH - e) / BERM_WIDTH


# ---- The ponds: basins with a level shoreline ----

# Where scripts/place_gameplay_content.py puts Water1..5 (x, z): the centre of each
# pond's 14 x 14 m trigger.
PONDS = [(480.83, 1021.81), (324.58, 945.2), (1105.83, 922.78), (600.7, 337.12), (-92.67, 1031.59)]
POND_WATER = 11.06  # m: the drawn surface's radius (the water mesh's disc, 0.79 of the 14 m box)
POND_SHORE = 9.5    # m: where the ground comes out of the water, all round
POND_BEACH = 0.1    # per m: the ground's rise through the shore, so the waterline is round
POND_BED = 8.0      # m: inside this the bed falls away more steeply
POND_FALL = 0.17    # per m towards the centre: about 1.2 m deep in the middle, and gentle
POND_RIM = 11.5     # m: out to here the ground is a level rim just above the surface
POND_LIFT = 0.12    # m: the rim above the surface
POND_REACH = 18.5   # m: the rim blends into the ground as it was by here
POND_RING = 12.0    # m: the surface lies just under the lowest ground round this ring


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def pond_levels(samples):
    """Each pond's surface: just under the lowest ground round it, so that the rim is
    raised little and the basin is dug in."""
    levels = []
    for x, z in PONDS:
        ring = [surface(samples, x + POND_RING * math.cos(a * math.pi / 16),
                        z + POND_RING * math.sin(a * math.pi / 16)) for a in range(32)]
        levels.append(round(min(ring) - 0.05, 2))
    return levels


def carve_ponds(heights, levels):
    """Digs each pond's basin under its level and lays a level rim round it, blending
    into the ground about it within a few metres."""
    reach = int(math.ceil(POND_REACH / SPACING)) + 1
    for (x, z), level in zip(PONDS, levels):
        c0, r0 = int(round((x - X0) / SPACING)), int(round((z - Z0) / SPACING))
        for r in range(r0 - reach, r0 + reach + 1):
            for c in range(c0 - reach, c0 + reach + 1):
                d = math.hypot(X0 + c * SPACING - x, Z0 + r * SPACING - z)
                if d >= POND_REACH:
                    continue
                i = r * COLUMNS + c
                beach = level + POND_BEACH * (d - POND_SHORE)
                if d <= POND_BED:
                    heights[i] = level + POND_BEACH * (POND_BED - POND_SHORE) - POND_FALL * (POND_BED - d)
                elif d <= POND_RIM:
                    heights[i] = min(beach, level + POND_LIFT)
                else:
                    rim = level + POND_LIFT
                    heights[i] = rim + (heights[i] - rim) * smoothstep((d - POND_RIM) / (POND_REACH - POND_RIM))


MAGIC = b"RHHM"
BIN = ROOT / "scenes" / "terrain_2_GamePlay.bin"
ROADS = ROOT / "scenes" / "roads_2_GamePlay.json"


def pond_surface(samples, x, z):
    """The surface of the pond centred at (x, z), read back from its shore."""
    c, r = int(round((x - X0) / SPACING)), int(round((z - Z0) / SPACING))
    best = None
    for dr in range(-3, 4):
        for dc in range(-3, 4):
            d = math.hypot(X0 + (c + dc) * SPACING - x, Z0 + (r + dr) * SPACING - z)
            if POND_SHORE < d <= POND_RIM and (best is None or d > best[0]):
                best = (d, samples[(r + dr) * COLUMNS + c + dc])
    if best is None:
        sys.exit("no shore sample round the pond at (%.1f, %.1f)" % (x, z))
    d, h = best
    return round(h - min(POND_BEACH * (d - POND_SHORE), POND_LIFT), 2)


def quantise(heights):
    return [max(-32768, min(32767, round(h / HEIGHT_SCALE))) for h in heights]


def main():
    anchors = [Anchor(*p) for p in placements()]
    settle_conflicts(anchors)
    heights = build(anchors)
    clamp_to_placements(heights, anchors)
    flatten(heights)
    base = list(heights)

    all_legs = legs()
    ys = yards(all_legs)
    lines, kinds, owners = [], [], []
    for leg in all_legs:
        ya = yard_of(ys, leg["vehicle"], leg["pos"], leg["rot"])
        yb = yard_of(ys, "DeliveryPoint", leg["dp"], (0, 0, 0))
        in_yard = ya is yb
        lines.append(leg_line(leg))
        kinds.append(ya if in_yard else None)
        owners.append(leg)

    def yard_at(r, i, p):
        """The yard whose level this road point keeps, if any."""
        if kinds[r] is not None:
            return ys.index(kinds[r])
        # Where the road's level ground would meet the yard's, the road is at its level.
        for n, yd in enumerate(ys):
            if yd.distance(p) <= YARD_FLAT + ROAD_FLAT + SPACING:
                return n
        return None

    profile = road_heights(lines, yard_at, ys, base)
    carve(heights, lines, profile, ys)
    berm(heights)
    carve_ponds(heights, pond_levels([v * HEIGHT_SCALE for v in quantise(heights)]))

    stored = quantise(heights)
    samples = [v * HEIGHT_SCALE for v in stored]
    BIN.write_bytes(MAGIC + struct.pack("<IIIff", 1, COLUMNS, ROWS, SPACING, HEIGHT_SCALE) +
                    struct.pack("<%dh" % len(stored), *stored))
    roads = []
    for line, leg, yd in zip(lines, owners, kinds):
        pts = [[round(p[0], 2), round(surface(samples, p[0], p[1]) + 0.0, 2), round(p[1], 2)] for p in line]
        road = {"name": "L%d-%d" % (leg["level"], leg["leg"]), "level": leg["level"], "leg": leg["leg"],
                "vehicle": "truck" if leg["vehicle"] == "Player_Truck" else "car",
                "width": 8.0, "surface": "gravel" if yd is not None else "asphalt",
                "yard": is_manoeuvre(leg), "points": pts}
        roads.append(road)
    text = "{\"roads\": [\n" + ",\n".join(json.dumps(r, separators=(", ", ": ")) for r in roads) + "\n]}\n"
    ROADS.write_text(text)

    for yd in ys:
        if yd.conflict:
            print("yard at %s: its placements disagree on the ground" % (yd.hull[0],))
    for leg, line in zip(owners, lines):
        for n, p, r in leg["standing"]:
            if n != "Dummy_Truck":
                continue
            a, b = footprint(n, p, r)
            gap = min(seg_dist(q, a, b) for q in line)
            if gap < 4.0:
                print("L%d-%d passes %.1f m from the parked truck at (%.0f, %.0f)" % (
                    leg["level"], leg["leg"], gap, p[0], p[2]))
    for x, z in PONDS:
        gap = min(seg_dist((x, z), line[i], line[i + 1]) for line in lines for i in range(len(line) - 1))
        if gap < POND_REACH + ROAD_FLAT:
            print("the pond at (%.0f, %.0f) reaches within %.1f m of a road" % (x, z, gap - POND_REACH))
    for leg, line, hs in zip(owners, lines, profile):
        grade = max((abs(hs[i + 1] - hs[i]) / max(1e-6, math.dist(line[i], line[i + 1]))
                     for i in range(len(line) - 1)), default=0)
        length = sum(math.dist(line[i], line[i + 1]) for i in range(len(line) - 1))
        print("L%d-%d %-12s %6.0f m  grade %4.1f %%  from %.1f m to %.1f m" % (
            leg["level"], leg["leg"], leg["vehicle"], length, 100 * grade, hs[0], hs[-1]))
    print("%d roads, %d yards, %d x %d samples, %s, %s" % (
        len(lines), len(ys), COLUMNS, ROWS, BIN.relative_to(ROOT), ROADS.relative_to(ROOT)))


if __name__ == "__main__":
    main()
