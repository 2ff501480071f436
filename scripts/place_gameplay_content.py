#!/usr/bin/env python3
"""Places the gameplay map's content beside its roads, in scenes/2_GamePlay.json:
the level groups LPlay_1..8, the extra cars PCars_1..4, the props the delivery
stages switch, the hazards (gate, obstacles, water) and the delivery point's
marker. It rewrites only those objects' lines (the HUD's lines stay as they are)
and the same every time. Run after scripts/make_gameplay_terrain.py:

    python3 scripts/place_gameplay_content.py
"""
import json
import math
import re
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_gameplay_terrain as terrain  # noqa: E402

ROOT = terrain.ROOT
SCENE = ROOT / "scenes" / "2_GamePlay.json"

raw = terrain.BIN.read_bytes()
COLS, ROWS_ = struct.unpack("<II", raw[8:16])
SCALE = struct.unpack("<f", raw[20:24])[0]
SAMPLES = [v * SCALE for v in struct.unpack("<%dh" % (COLS * ROWS_), raw[24:])]
ROADS = json.loads(terrain.ROADS.read_text())["roads"]
LEGS = terrain.legs()
YARDS = terrain.yards(LEGS)


def ground(x, z):
    return terrain.surface(SAMPLES, x, z)


def road_distance(x, z):
    best = 1e9
    for r in ROADS:
        pts = r["points"]
        for i in range(len(pts) - 1):
            best = min(best, terrain.seg_dist((x, z), (pts[i][0], pts[i][2]), (pts[i + 1][0], pts[i + 1][2])))
    return best


def pond_level(x, z):
    """A pond's surface: the level the terrain script dug its basin to (the water is
    drawn 0.05 m over the object)."""
    return terrain.pond_surface(SAMPLES, x, z) - 0.05


PLACED = []  # (x, z, radius) of everything put down, to keep things apart


def placements():
    pts = []
    for leg in LEGS:
        pts += [(leg["pos"][0], leg["pos"][2]), (leg["dp"][0], leg["dp"][2])]
        pts += [(p[0], p[2]) for n, p, r in leg["standing"]]
    return pts


PLACEMENTS = placements()


def clear(x, z, radius, road_gap):
    if not (terrain.X0 + 30 < x < terrain.X0 + (COLS - 1) * terrain.SPACING - 30):
        return False
    if not (terrain.Z0 + 30 < z < terrain.Z0 + (ROWS_ - 1) * terrain.SPACING - 30):
        return False
    if any(math.hypot(x - px, z - pz) < radius + pr + 3 for px, pz, pr in PLACED):
        return False
    if any(math.hypot(x - px, z - pz) < radius + 13 for px, pz in PLACEMENTS):
        return False
    return road_distance(x, z) >= road_gap + radius


def beside(road, fraction, offsets, radius, road_gap):
    """A clear spot beside `road`, near `fraction` of its way along, on either side
    at one of `offsets` metres from its centre line."""
    pts = road["points"]
    n = len(pts)
    for shift in range(0, n, 3):
        for sign in (1, -1):
            i = int(fraction * (n - 1)) + sign * shift
            if not (1 <= i < n - 1):
                continue
            a, b = pts[i - 1], pts[i + 1]
            dx, dz = b[0] - a[0], b[2] - a[2]
            L = math.hypot(dx, dz) or 1.0
            nx, nz = -dz / L, dx / L
            for off in offsets:
                for side in (1, -1):
                    x, z = pts[i][0] + side * nx * off, pts[i][2] + side * nz * off
                    if clear(x, z, radius, road_gap):
                        PLACED.append((x, z, radius))
                        return x, z
    sys.exit("no room beside %s at %.2f" % (road["name"], fraction))


def near_yard(yd, radius, road_gap):
    cx = sum(p[0] for p in yd.hull) / len(yd.hull)
    cz = sum(p[1] for p in yd.hull) / len(yd.hull)
    for ring in range(14, 60, 3):
        for k in range(24):
            a = 2 * math.pi * k / 24
            x, z = cx + ring * math.cos(a), cz + ring * math.sin(a)
            if yd.distance((x, z)) < 10:
                continue
            if clear(x, z, radius, road_gap):
                PLACED.append((x, z, radius))
                return x, z
    sys.exit("no room beside the yard at (%.0f, %.0f)" % (cx, cz))


def road(level, leg):
    return next(r for r in ROADS if r["level"] == level and r["leg"] == leg)


def r2(v):
    return [round(c, 2) for c in v]


def heading_to(road_, x, z):
    """Yaw (degrees) along the road where it passes nearest (x, z)."""
    pts = road_["points"]
    i = min(range(len(pts) - 1), key=lambda k: math.hypot(pts[k][0] - x, pts[k][2] - z))
    return round(math.degrees(math.atan2(pts[i + 1][0] - pts[i][0], pts[i + 1][2] - pts[i][2])), 1)


def line(obj):
    return "    " + json.dumps(obj, separators=(", ", ": ")) + ","


CAR_BOX = [1.9, 1.5, 4.4]
PROP_BOX = [2.0, 2.0, 2.0]

# ---- The hazards of level 1, as its driving tests know them ----
hazards = []
l1 = road(1, 0)
gx, gz = 457.82, 988.72  # 50 m straight ahead of level 1's start, on its road
hazards.append({"id": "water1", "name": "Water1", "comment": "a pond 37 m right of level 1's start, in its basin",
                "position": r2([480.83, pond_level(480.83, 1021.81), 1021.81]),
                "components": [{"type": "Collider", "size": [14, 6, 14], "isTrigger": True},
                               {"type": "WaterGameOver", "cam": "vehiclecam"},
                               {"type": "MeshRenderer", "mesh": "water", "material": "water"}]})
PLACED.append((480.83, 1021.81, 10))
# The gate: its barrier must stand open, out of a vehicle's way, by the time a
# vehicle at the road's speed reaches it. It takes GATE_OPENING to swing open, so
# the trigger reaches GATE_AHEAD back along the road (the truck at the level's start
# waits just outside it) and a little past the boom, and is wide and tall enough
# that nothing comes near the boom's sweep without opening it first.
GATE_OPENING = 2.0   # s, the barrier's swing
GATE_AHEAD = 44.0    # m before the boom: 1.76 s at 90 km/h, the boom two thirds up
GATE_PAST = 6.0      # m beyond it
HINGE = 5.5          # m left of the centre line: 1.5 m off the 8 m road's edge
start = LEGS[0]["pos"]
back = (start[0] - gx, start[2] - gz)
along = math.hypot(*back)
back = (back[0] / along, back[1] / along)
if along - GATE_AHEAD < 3.5 + 1.0:
    sys.exit("level 1's truck would start inside the gate's trigger")
# The trigger is a box on the gate's axes: the road runs along x here.
if abs(back[1]) > 0.1:
    sys.exit("level 1's road no longer runs along x at the gate")
sign = 1 if back[0] > 0 else -1
hazards.append({"id": "gate1", "name": "Gate1",
                "comment": "across level 1's road, 50 m ahead of its start; the trigger runs 44 m back towards the start, "
                           "so the barrier is up before a vehicle at the road's speed arrives",
                "position": r2([gx, ground(gx, gz), gz]),
                "components": [{"type": "Collider", "center": [sign * (GATE_AHEAD - GATE_PAST) / 2, 2, 0],
                                "size": [GATE_AHEAD + GATE_PAST, 14, 2 * HINGE + 6], "isTrigger": True},
                               {"type": "gateScript", "g_name": "gate1barrier", "g_rot": [-50, 0, 0]}]})
hazards.append({"id": "gate1barrier", "name": "Gate1_Barrier", "parent": "gate1",
                "comment": "hinged 1.5 m off the road's edge, the 10 m boom across it; solid while closed, "
                           "swung up clear of a truck's roof when open",
                "position": [0, 1.2, -HINGE],
                "components": [{"type": "MeshRenderer", "mesh": "barrier"},
                               {"type": "Collider", "center": [0, 0, 5], "size": [0.3, 0.3, 10]}]})
hazards.append({"id": "obstacle1", "name": "Obstacle1", "tag": "gameover",
                "comment": "33 m left of level 1's start, 6 m off the edge of level 3's road, resting on the ground",
                "position": r2([484.61, ground(484.61, 955.7) + 1, 955.7]),
                "components": [{"type": "Collider", "size": [2, 2, 2]}, {"type": "MeshRenderer", "mesh": "box", "material": "props"}]})
PLACED.append((484.61, 955.7, 3))

# Obstacles just off the shoulders of the long roads: careless driving meets them.
n = 2
for level, leg, fractions in [(2, 0, [0.5]), (3, 0, [0.35, 0.7]), (4, 0, [0.3, 0.6]), (5, 2, [0.5]),
                              (6, 0, [0.3, 0.7]), (7, 0, [0.4]), (7, 2, [0.5]), (8, 5, [0.2])]:
    for f in fractions:
        x, z = beside(road(level, leg), f, [14, 16, 18], 1.5, 12)
        hazards.append({"id": "obstacle%d" % n, "name": "Obstacle%d" % n, "tag": "gameover",
                        "comment": "beside level %d's road" % level,
                        "position": r2([x, ground(x, z) + 1, z]),
                        "components": [{"type": "Collider", "size": [2, 2, 2]},
                                       {"type": "MeshRenderer", "mesh": "box", "material": "props"}]})
        n += 1

# Ponds beside some roads, each in the basin the terrain script dug for it.
n = 2
for level, leg, f in [(3, 0, 0.5), (4, 0, 0.45), (6, 0, 0.5), (8, 3, 0.5)]:
    x, z = beside(road(level, leg), f, [34, 38, 42], 10, 26)
    hazards.append({"id": "water%d" % n, "name": "Water%d" % n, "comment": "a pond beside level %d's road" % level,
                    "position": r2([x, pond_level(x, z), z]),
                    "components": [{"type": "Collider", "size": [14, 6, 14], "isTrigger": True},
                                   {"type": "WaterGameOver", "cam": "vehiclecam"},
                                   {"type": "MeshRenderer", "mesh": "water", "material": "water"}]})
    n += 1

# ---- Level content: props beside the level's roads ----
groups = []
for level in range(1, 9):
    groups.append({"id": "lplay%d" % level, "name": "LPlay_%d" % level, "active": False,
                   "comment": "content of level %d, beside its roads" % level})
    long_roads = [r for r in ROADS if r["level"] == level and not r["yard"]]
    k = 1
    for r in long_roads:
        for f in (0.25, 0.5, 0.75):
            x, z = beside(r, f, [11, 12, 13], 1.5, 10)
            groups.append({"id": "lplay%d_%d" % (level, k), "name": "Level%d_Prop%d" % (level, k),
                           "parent": "lplay%d" % level, "position": r2([x, ground(x, z) + 1, z]),
                           "components": [{"type": "Collider", "size": PROP_BOX},
                                          {"type": "MeshRenderer", "mesh": "box", "material": "props"}]})
            k += 1

# ---- Extra cars: parked beside the roads of the levels that show them ----
where = {1: [(2, 0, 0.3), (4, 0, 0.15)], 2: [(2, 0, 0.7), (5, 0, 0.5), (7, 2, 0.3)],
         3: [(4, 0, 0.8), (8, 5, 0.6)], 4: [(7, 2, 0.7), (8, 3, 0.3)]}
for g in range(1, 5):
    groups.append({"id": "pcars%d" % g, "name": "PCars_%d" % g, "active": False,
                   "comment": "extra cars, group %d, parked beside the roads" % g})
    for k, (level, leg, f) in enumerate(where[g], 1):
        rd = road(level, leg)
        x, z = beside(rd, f, [11, 12], 2.5, 9)
        groups.append({"id": "pcars%d_%d" % (g, k), "name": "TrafficCar%d_%d" % (g, k), "parent": "pcars%d" % g,
                       "position": r2([x, ground(x, z) + CAR_BOX[1] / 2, z]), "rotation": [0, heading_to(rd, x, z), 0],
                       "components": [{"type": "Collider", "size": CAR_BOX},
                                      {"type": "MeshRenderer", "mesh": "car", "material": "traffic"}]})

# ---- Stage props: beside the yard of the stage that first switches them ----
stage_src = (ROOT / "game/missions/StageTables.cpp").read_text()
first = {}
for m in re.finditer(r'constexpr Action kL(\d)A(\d)\[\] = \{(.*?)\n\};', stage_src, re.S):
    level, arrival = int(m.group(1)), int(m.group(2))
    for s in re.finditer(r'(show|hide)\((cars|scars|helpers), (\d)\)', m.group(3)):
        key = (s.group(2), int(s.group(3)))
        if key not in first or (level, arrival) < first[key]:
            first[key] = (level, arrival)
initially = {("scars", 2), ("scars", 3), ("scars", 4), ("scars", 6), ("helpers", 0)}
stage = [{"id": "stageprops", "name": "StageProps",
          "comment": "props the delivery stages switch: cars, scars and helpers of both vehicles' DeliveryPointScript"}]
names = [("cars", i, "stagecar%d" % i, "StageCar_%d" % i, "car") for i in range(4)] + \
        [("scars", i, "stagescar%d" % i, "StageSCar_%d" % i, "car") for i in range(9)] + \
        [("helpers", i, "stagehelper%d" % i, "StageHelper_%d" % i, "arrow") for i in range(2)]
for lst, i, oid, name, mesh in names:
    level, arrival = first.get((lst, i), (1, 1))
    leg = next(l for l in LEGS if l["level"] == level and l["leg"] == arrival)
    yd = terrain.yard_of(YARDS, "DeliveryPoint", leg["dp"], (0, 0, 0))
    x, z = near_yard(yd, 2.5, 9)
    box = CAR_BOX if mesh == "car" else [1.0, 2.0, 1.0]
    stage.append({"id": oid, "name": name, "parent": "stageprops", "active": (lst, i) in initially,
                  "comment": "beside the yard of level %d's leg %d" % (level, arrival + 1),
                  "position": r2([x, ground(x, z) + box[1] / 2, z]),
                  "components": [{"type": "Collider", "size": box},
                                 {"type": "MeshRenderer", "mesh": mesh, "material": "props"}]})

# ---- The scene file: only these lines change ----
lines = SCENE.read_text().split("\n")
ids = [re.match(r'    \{"id": "([^"]+)"', l) for l in lines]
ids = [m.group(1) if m else None for m in ids]


def block(start, stop):
    a = ids.index(start)
    b = ids.index(stop) if stop else next(i for i in range(a, len(lines)) if lines[i].startswith("  ]"))
    return a, b


out = list(lines)
for start, stop, objs in sorted([("water1", None, hazards), ("stageprops", "water1", stage),
                                 ("lplay1", "minimap", groups)], key=lambda t: -ids.index(t[0])):
    a, b = block(start, stop)
    new = [line(o) for o in objs]
    if stop is None:
        new[-1] = new[-1].rstrip(",")
    out[a:b] = new

# The delivery point: its marker and its icon on the minimap.
text = "\n".join(out)
text = re.sub(r'    \{"id": "delivery", .*\n(    \{"id": "deliverymarker", .*\n)?',
              line({"id": "delivery", "name": "DeliveryPoint", "comment": "tall enough that a car roof reaches well into it",
                    "components": [{"type": "Collider", "size": [8, 10, 8], "isTrigger": True}, {"type": "MinimapIcon"}]}) + "\n" +
              line({"id": "deliverymarker", "name": "DeliveryMarker", "parent": "delivery",
                    "comment": "the ring drawn where the cargo goes, at the volume's foot", "position": [0, -3, 0],
                    "components": [{"type": "MeshRenderer", "mesh": "delivery_marker", "material": "marker"}]}) + "\n",
              text, count=1)
text = re.sub(r'    \{"id": "terrain", .*\n',
              line({"id": "terrain", "name": "Terrain", "position": [-150, 0, 200],
                    "comment": "the map with its roads and a berm at the edge; made by scripts/make_gameplay_terrain.py",
                    "components": [{"type": "Terrain", "heightmap": terrain.BIN.name}, {"type": "Collider", "shape": "terrain"},
                                   {"type": "EdgeGameOver", "cam": "vehiclecam"}]}) + "\n",
              text, count=1)
json.loads(text)  # still a scene
SCENE.write_text(text)
print("%d hazards, %d group objects, %d stage props in %s" % (len(hazards), len(groups), len(stage), SCENE.relative_to(ROOT)))
