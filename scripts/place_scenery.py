#!/usr/bin/env python3
"""Plants the gameplay map's scenery and writes scenes/scenery_2_GamePlay.json: trees
of three kinds, rocks and bushes across the map (in clumps, thinner on steep
ground, denser along the roads), guard rails where the ground falls away beside a
road, sheds at the hand-over yards and signposts where roads leave them.

Reads the heightfield, the roads and the scene (ponds, props, the terrain's
origin), so run it again after any of them changes; the same bytes every run:

    python3 scripts/place_scenery.py

Nothing stands on a road, a yard, a pond, a prop or the berm, and each instance
stands on the ground: its base at the lowest ground under its footprint (the
meshes reach below their base, so the high side is buried, never floating).
"""
import base64
import json
import math
import random
import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCENES = ROOT / "scenes"
HEIGHTS = SCENES / "terrain_2_GamePlay.bin"
ROADS = SCENES / "roads_2_GamePlay.json"
SCENE = SCENES / "2_GamePlay.json"
OUT = SCENES / "scenery_2_GamePlay.json"

SEED = 2026
CELL = 100.0          # m: the game draws and collides scenery by cells this wide
BERM = 32.0           # m from the map's edge: the berm and a margin
ROAD_GAP = 4.0        # m beyond a road's half width that stays clear
YARD_GAP = 24.0       # m round a yard's manoeuvres and every placement
POND_GAP = 8.0        # m beyond a pond's collider
PROP_GAP = 6.0        # m round every object of the scene with a collider

# What each kind is: the meshes the game draws it with near and far, the radius of
# the ground it stands on (m, at scale 1), how far it is drawn (m), its colliders
# in its own frame (scaled with it) and its paints. "thin": fewer on low detail.
KINDS = [
    {"name": "conifer", "mesh": "scenery_conifer", "far": "scenery_conifer_far",
     "footprint": 0.35, "near": 150, "farthest": 600, "thin": True,
     "colliders": [{"cylinder": [0, 1.35, 0, 0.3, 1.65]}],
     "paints": [[0.16, 0.36, 0.2], [0.12, 0.3, 0.18], [0.2, 0.4, 0.22]]},
    {"name": "broadleaf", "mesh": "scenery_broadleaf", "far": "scenery_broadleaf_far",
     "footprint": 0.4, "near": 150, "farthest": 600, "thin": True,
     "colliders": [{"cylinder": [0, 1.35, 0, 0.35, 1.65]}],
     "paints": [[0.26, 0.5, 0.2], [0.32, 0.52, 0.18], [0.22, 0.44, 0.16]]},
    {"name": "birch", "mesh": "scenery_birch", "far": "scenery_birch_far",
     "footprint": 0.25, "near": 130, "farthest": 550, "thin": True,
     "colliders": [{"cylinder": [0, 1.35, 0, 0.2, 1.65]}],
     "paints": [[0.45, 0.62, 0.25], [0.52, 0.66, 0.28], [0.4, 0.56, 0.22]]},
    {"name": "rock", "mesh": "scenery_rock", "footprint": 1.1, "near": 220,
     "colliders": [{"box": [0, 0.3, 0, 1.0, 0.7, 1.0]}],
     "paints": [[0.5, 0.5, 0.48], [0.45, 0.43, 0.4], [0.58, 0.56, 0.52]]},
    {"name": "bush", "mesh": "scenery_bush", "footprint": 0.9, "near": 160, "thin": True,
     "colliders": [],
     "paints": [[0.24, 0.42, 0.17], [0.3, 0.46, 0.2], [0.2, 0.36, 0.15]]},
    {"name": "rail", "mesh": "scenery_rail", "footprint": 2.0, "near": 300,
     "colliders": [{"box": [0, 0.45, 0, 0.1, 0.45, 2.0]}],
     "paints": [[0.8, 0.8, 0.78]]},
    {"name": "shed", "mesh": "scenery_shed", "footprint": 3.9, "near": 600,
     "colliders": [{"box": [0, 1.6, 0, 3.0, 1.6, 2.5]}],
     "paints": [[0.62, 0.24, 0.18], [0.55, 0.45, 0.3], [0.35, 0.42, 0.5]]},
    {"name": "signpost", "mesh": "scenery_signpost", "footprint": 0.15, "near": 250,
     "colliders": [{"box": [0, 1.5, 0, 0.08, 1.5, 0.08]}, {"box": [0.7, 2.5, 0, 0.8, 0.4, 0.05]}],
     "paints": [[0.1, 0.45, 0.2]]},
]
KIND = {k["name"]: i for i, k in enumerate(KINDS)}


# ---- the heightfield, as the game reads it ----

raw = HEIGHTS.read_bytes()
COLS, ROWS = struct.unpack("<II", raw[8:16])
SPACING, SCALE = struct.unpack("<ff", raw[16:24])
H = [v * SCALE for v in struct.unpack("<%dh" % (COLS * ROWS), raw[24:24 + 2 * COLS * ROWS])]
scene = json.loads(SCENE.read_text())
objects = scene["objects"]
terrain_obj = next(o for o in objects if any(c.get("type") == "Terrain" for c in o.get("components", [])))
OX, OY, OZ = terrain_obj.get("position", [0, 0, 0])
SIZE_X, SIZE_Z = (COLS - 1) * SPACING, (ROWS - 1) * SPACING


def ground(x, z):
    """The collision surface's height (each cell split from (i, k+1) to (i+1, k))."""
    gx = min(max((x - OX) / SPACING, 0.0), COLS - 1.0)
    gz = min(max((z - OZ) / SPACING, 0.0), ROWS - 1.0)
    i, k = min(int(gx), COLS - 2), min(int(gz), ROWS - 2)
    fx, fz = gx - i, gz - k
    h00, h10 = H[k * COLS + i], H[k * COLS + i + 1]
    h01, h11 = H[(k + 1) * COLS + i], H[(k + 1) * COLS + i + 1]
    if fx + fz <= 1:
        return OY + h00 + fx * (h10 - h00) + fz * (h01 - h00)
    return OY + h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11)


def footprint_points(x, z, radius):
    yield x, z
    for a in range(8):
        t = a * math.pi / 4
        yield x + radius * math.cos(t), z + radius * math.sin(t)


def base(x, z, radius):
    return min(ground(px, pz) for px, pz in footprint_points(x, z, radius))


def slope(x, z):
    d = SPACING
    return math.hypot(ground(x + d, z) - ground(x - d, z), ground(x, z + d) - ground(x, z - d)) / (2 * d)


# ---- what stays clear ----

roads = json.loads(ROADS.read_text())["roads"]
SEGMENTS = []  # (ax, az, bx, bz, half width, road index)
for n, r in enumerate(roads):
    p = r["points"]
    for a, b in zip(p, p[1:]):
        SEGMENTS.append((a[0], a[2], b[0], b[2], r.get("width", 8.0) / 2, n))
BUCKET = 32.0
buckets = {}
for s in SEGMENTS:
    reach = s[4] + ROAD_GAP + 8
    for bx in range(int(math.floor((min(s[0], s[2]) - reach) / BUCKET)), int(math.floor((max(s[0], s[2]) + reach) / BUCKET)) + 1):
        for bz in range(int(math.floor((min(s[1], s[3]) - reach) / BUCKET)), int(math.floor((max(s[1], s[3]) + reach) / BUCKET)) + 1):
            buckets.setdefault((bx, bz), []).append(s)


def seg_dist(x, z, s):
    ax, az, bx, bz = s[0], s[1], s[2], s[3]
    dx, dz = bx - ax, bz - az
    L = dx * dx + dz * dz
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / L))
    return math.hypot(x - ax - t * dx, z - az - t * dz)


def road_clearance(x, z, skip=None):
    """How far the point lies outside every road's edge (m; large when far)."""
    best = 1e9
    for s in buckets.get((int(math.floor(x / BUCKET)), int(math.floor(z / BUCKET))), ()):
        if s[5] == skip:
            continue
        best = min(best, seg_dist(x, z, s) - s[4])
    return best


YARD_POINTS = [(p[0], p[2]) for r in roads if r.get("yard") for p in r["points"]]
YARD_POINTS += [(r["points"][e][0], r["points"][e][2]) for r in roads for e in (0, -1)]
PONDS, PROPS = [], []
for o in objects:
    pos = o.get("position")
    if pos is None:
        continue
    for c in o.get("components", []):
        if c.get("type") != "Collider" or c.get("shape") == "terrain":
            continue
        size = c.get("size", [1, 1, 1])
        if o.get("name", "").startswith("Water"):
            PONDS.append((pos[0], pos[2], size[0] / 2, size[2] / 2))
        else:
            PROPS.append((pos[0], pos[2], max(size[0], size[2]) / 2))


def clear(x, z, radius, road_gap=ROAD_GAP):
    if not (OX + BERM + radius <= x <= OX + SIZE_X - BERM - radius and OZ + BERM + radius <= z <= OZ + SIZE_Z - BERM - radius):
        return False
    if road_clearance(x, z) < road_gap + radius:
        return False
    for px, pz in YARD_POINTS:
        if abs(px - x) < YARD_GAP + radius and abs(pz - z) < YARD_GAP + radius and math.hypot(px - x, pz - z) < YARD_GAP + radius:
            return False
    for px, pz, hx, hz in PONDS:
        if abs(x - px) < hx + POND_GAP + radius and abs(z - pz) < hz + POND_GAP + radius:
            return False
    for px, pz, r in PROPS:
        if math.hypot(x - px, z - pz) < r + PROP_GAP + radius:
            return False
    return True


# ---- clumps: a smooth random field over the map ----

rng = random.Random(SEED)
LATTICE = 90.0
lattice = {}


def lattice_value(i, k, layer):
    key = (i, k, layer)
    if key not in lattice:
        lattice[key] = random.Random(hash((SEED, i, k, layer)) & 0xFFFFFFFF).random()
    return lattice[key]


def field(x, z, layer, size=LATTICE):
    gx, gz = x / size, z / size
    i, k = math.floor(gx), math.floor(gz)
    fx, fz = gx - i, gz - k
    fx, fz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
    a = lattice_value(i, k, layer) * (1 - fx) + lattice_value(i + 1, k, layer) * fx
    b = lattice_value(i, k + 1, layer) * (1 - fx) + lattice_value(i + 1, k + 1, layer) * fx
    return a * (1 - fz) + b * fz


instances = []
# Footprints taken (x, z, radius) by the structures, bucketed: nothing else stands on them.
TAKEN = {}
TAKEN_BUCKET = 16.0


def take(x, z, radius):
    TAKEN.setdefault((int(math.floor(x / TAKEN_BUCKET)), int(math.floor(z / TAKEN_BUCKET))), []).append((x, z, radius))


def free(x, z, radius):
    bx, bz = int(math.floor(x / TAKEN_BUCKET)), int(math.floor(z / TAKEN_BUCKET))
    for i in (bx - 1, bx, bx + 1):
        for k in (bz - 1, bz, bz + 1):
            for px, pz, r in TAKEN.get((i, k), ()):
                if math.hypot(px - x, pz - z) < r + radius:
                    return False
    return True


# What each structure keeps to itself (m): room for a tree's crown beside it.
TAKES = {"rail": 2.4, "shed": 5.5, "signpost": 1.6}
SPACE = {"rock": 1.3, "bush": 0.9}  # a scale's worth round the rest; trees 0.9


def put(kind, x, z, yaw, scale):
    take(x, z, TAKES[kind] if kind in TAKES else SPACE.get(kind, 0.9) * scale)
    k = KINDS[KIND[kind]]
    y = base(x, z, k["footprint"] * scale)
    paint = rng.randrange(len(k["paints"]))
    instances.append([KIND[kind], round(x, 3), round(y, 3), round(z, 3), round(yaw % 360, 2), round(scale, 3), paint])


# Guard rails: on a road's own side where the ground falls away, along its straights.
RAIL_OFFSET = 8.0   # m from the centre line: the edge of the level shoulder
RAIL_LENGTH = 4.0   # m, one mesh
RAIL_DROP = 0.9     # m the ground falls from the road to 22 m beyond the rail
for n, r in enumerate(roads):
    if r.get("yard"):
        continue
    pts = [(p[0], p[1], p[2]) for p in r["points"]]
    # Points every RAIL_LENGTH along the line.
    marks, run = [], 0.0
    for a, b in zip(pts, pts[1:]):
        seg = math.hypot(b[0] - a[0], b[2] - a[2])
        while run <= seg and seg > 0:
            t = run / seg
            marks.append((a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), (b[0] - a[0]) / seg, (b[2] - a[2]) / seg))
            run += RAIL_LENGTH
        run -= seg
    for i in range(1, len(marks) - 1):
        x, y, z, dx, dz = marks[i]
        # Straight enough that a trailer cutting the curve stays off the rail.
        p, q = marks[i - 1], marks[i + 1]
        turn = abs(math.atan2(p[3] * q[4] - p[4] * q[3], p[3] * q[3] + p[4] * q[4]))
        if turn > math.radians(8):
            continue
        for side in (-1, 1):
            sx, sz = x + side * -dz * RAIL_OFFSET, z + side * dx * RAIL_OFFSET
            fx, fz = x + side * -dz * (RAIL_OFFSET + 22), z + side * dx * (RAIL_OFFSET + 22)
            if y - ground(fx, fz) < RAIL_DROP:
                continue
            if road_clearance(sx, sz, skip=n) < ROAD_GAP + 2.5:
                continue
            if road_clearance(sx, sz) < RAIL_OFFSET - 4.0 - 0.2:
                continue
            if not clear(sx, sz, 2.0, RAIL_OFFSET - 4.0 - 2.1) or not free(sx, sz, 0.5):
                continue
            put("rail", sx, sz, math.degrees(math.atan2(dx, dz)), 1.0)


# Yards: where the yard roads and the road ends gather.
groups = []
for px, pz in YARD_POINTS:
    for g in groups:
        if math.hypot(g[0] / g[2] - px, g[1] / g[2] - pz) < 40:
            g[0] += px
            g[1] += pz
            g[2] += 1
            break
    else:
        groups.append([px, pz, 1])
for g in groups:
    cx, cz = g[0] / g[2], g[1] / g[2]
    sheds = 0
    for a in range(24):
        if sheds == 2:
            break
        t = (a * 7 % 24) * math.pi / 12
        for d in (34, 40, 46):
            x, z = cx + d * math.cos(t), cz + d * math.sin(t)
            if clear(x, z, 4.0) and free(x, z, 4.0) and all(math.hypot(x - i[1], z - i[3]) > 12 for i in instances if i[0] == KIND["shed"]):
                # The shed faces the yard.
                put("shed", x, z, math.degrees(math.atan2(cx - x, cz - z)), 1.0)
                sheds += 1
                break
# Signposts where a road leaves its yard: beside the road, 30 m out, facing it.
for n, r in enumerate(roads):
    if r.get("yard") or len(r["points"]) < 20:
        continue
    p = r["points"]
    for end, step in ((0, 1), (len(p) - 1, -1)):
        run, i = 0.0, end
        while 0 <= i + step < len(p) and run < 30:
            run += math.hypot(p[i + step][0] - p[i][0], p[i + step][2] - p[i][2])
            i += step
        dx, dz = p[i + step][0] - p[i][0], p[i + step][2] - p[i][2]
        L = math.hypot(dx, dz) or 1.0
        dx, dz = dx / L, dz / L
        sx, sz = p[i][0] + dz * 7.5, p[i][2] - dx * 7.5
        if clear(sx, sz, 0.3, 3.0) and road_clearance(sx, sz) > 3.0 and free(sx, sz, 1.0):
            put("signpost", sx, sz, math.degrees(math.atan2(-dz, dx)), 1.0)

# Trees, rocks and bushes, after the structures and clear of them and of each other:
# a jittered grid, kept where the clump field, the slope and the roads' nearness say so.
STEP = 7.0
nx, nz = int(SIZE_X / STEP), int(SIZE_Z / STEP)
for gz in range(nz):
    for gx in range(nx):
        x = OX + (gx + rng.random()) * STEP
        z = OZ + (gz + rng.random()) * STEP
        pick, yaw, scale = rng.random(), rng.random() * 360, 0.75 + rng.random() * 0.5
        roll = rng.random()
        clump = field(x, z, 0)
        s = slope(x, z)
        near_road = road_clearance(x, z)
        along = 1.0 if 4 < near_road < 30 else 0.0
        chance = max(0.0, clump - 0.45) * 1.6 + 0.55 * along * max(0.0, clump - 0.15)
        chance *= max(0.0, 1.0 - s / 0.45)  # thinner on the steep, none on a cliff
        if roll >= chance:
            # A few rocks where the trees thin out, more on the steep.
            size = scale * (0.7 + 0.8 * pick)
            if roll < chance + 0.01 + 0.06 * min(s / 0.4, 1.0) and clear(x, z, 1.3 * size) and free(x, z, 1.3 * size):
                put("rock", x, z, yaw, size)
            continue
        mix = field(x, z, 1, 140.0)
        if pick < 0.13:
            kind = "bush"
        elif pick < 0.13 + 0.8 * mix:
            kind = "conifer"
        elif pick < 0.13 + 0.8 * mix + 0.5 * (1 - mix) * 0.5:
            kind = "birch"
        else:
            kind = "broadleaf"
        # Crowns reach 2-3 m out; the trunk's clearance is what counts for the road.
        if clear(x, z, (1.2 if kind == "bush" else 0.6) * scale, ROAD_GAP + 1.5) and free(x, z, 0.9 * scale):
            put(kind, x, z, yaw, scale)


for k in KINDS:
    k.setdefault("far", "")
    k.setdefault("farthest", k["near"])
    k.setdefault("thin", False)
# Instances packed (the game reads them ten times faster than rows of numbers): 18
# bytes each, little-endian: kind, paint, scale (thousandths), yaw (hundredths of a
# degree), x, y, z (mm).
packed = b"".join(struct.pack("<BBHHiii", k, p, round(s * 1000), round(yaw * 100) % 36000,
                              round(x * 1000), round(y * 1000), round(z * 1000))
                  for k, x, y, z, yaw, s, p in instances)
out = {
    "comment": "made by scripts/place_scenery.py",
    "cell": CELL,
    "kinds": KINDS,
    "packed": base64.b64encode(packed).decode(),
}
text = json.dumps(out, indent=None, separators=(",", ":"))
# A kind a line: the table stays readable.
text = text.replace('"kinds":[{', '"kinds":[\n{').replace('},{"name"', '},\n{"name"').replace('],"packed"', '],\n"packed"')
OUT.write_text(text + "\n")
counts = {}
for i in instances:
    counts[KINDS[i[0]]["name"]] = counts.get(KINDS[i[0]]["name"], 0) + 1
print(OUT.relative_to(ROOT), len(instances), "instances:", ", ".join(f"{v} {k}" for k, v in counts.items()))
