// Trigger and collision pairs: which touch after each tick, which of them are new
// entries, and their delivery after the steps.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/physics/bullet_world.h"

namespace engine {

ColliderRec* Physics::World::colliderAt(const btCollisionObject* o, int index) const {
  if (o->getUserIndex() == static_cast<int>(RecordKind::Collider))
    return static_cast<ColliderRec*>(o->getUserPointer());
  if (o->getUserIndex() != static_cast<int>(RecordKind::Body)) return nullptr;
  auto* b = static_cast<BodyRec*>(o->getUserPointer());
  if (b->children.empty()) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= b->children.size()) index = 0;
  return b->children[static_cast<size_t>(index)];
}

// Pairs touching after this tick; those that were not before are entries. A pair
// starts touching with a penetrating point and stays so while its manifold keeps
// any point, and one apart for less than kRearmTicks is the same contact going on
// (a bounce off a wall, a wheel hopping at a trigger's edge), not a new entry.
//
// Most manifolds of a quiet world lie between sleepers and statics. Bullet leaves
// those untouched, so once one has been looked at asleep its pairs stay as they are
// and the scan passes it by at the cost of two activation states.
void Physics::World::scanContacts() {
  ++scanTick;
  if (pairs.size() > pruneAt) {
    // Apart for kRearmTicks is as good as never met.
    pairs.prune([&](uint32_t last) { return last == PairTicks::kFrozen || scanTick - last < kRearmTicks; });
    pruneAt = std::max<size_t>(256, 2 * pairs.size());
  }
  const uint32_t previous = scanTick - 1;
  // Touching now: an entry unless it touched within the last kRearmTicks.
  auto touch = [&](uint64_t key, uint32_t& last) {
    if (last == scanTick) return;
    if (last != PairTicks::kFrozen && scanTick - last >= kRearmTicks)
      entries.push_back({static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key)});
    last = scanTick;
  };
  const int n = dispatcher.getNumManifolds();
  if (frozen.size() < static_cast<size_t>(n)) frozen.resize(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const bool still = !o0->isActive() && !o1->isActive();
    const btPersistentManifold*& known = frozen[static_cast<size_t>(i)];
    if (known == m && still) continue;
    // One that was frozen here woke, went or moved: every frozen pair touches as of
    // this tick, and those met again below carry on from there.
    if (known) thawAll();
    if (still) {
      known = m;
      anyFrozen = true;
    }
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const int only0 = o0->getUserIndex2(), only1 = o1->getUserIndex2();
    if (only0 >= 0 && only1 >= 0) {
      // Every point of the manifold is the same pair: one look-up for all of them.
      if (only0 == 0 || only1 == 0 || only0 == only1) continue;
      const int body0 = o0->getUserIndex3();
      if (body0 != 0 && body0 == o1->getUserIndex3()) continue;
      const auto a = static_cast<uint32_t>(only0), b = static_cast<uint32_t>(only1);
      uint64_t key = a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
      uint32_t& last = pairs.at(key);
      bool now = last == previous || touching(last);
      for (int p = 0; p < points && !now; ++p) now = m->getContactPoint(p).getDistance() < 0;
      if (!now) continue;
      touch(key, last);
      if (still) last = PairTicks::kFrozen;
      continue;
    }
    uint64_t lastKey = 0;  // points of one manifold mostly share their pair
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      ColliderRec* a = colliderAt(o0, pt.m_index0);
      ColliderRec* b = colliderAt(o1, pt.m_index1);
      if (!a || !b || a == b) continue;
      if (a->attached && a->attached == b->attached) continue;
      uint64_t key = pairKey(*a, *b);
      if (key == lastKey) continue;
      uint32_t& last = pairs.at(key);
      bool was = last == previous || touching(last);
      if (pt.getDistance() < 0 || was) {
        lastKey = key;
        touch(key, last);
        if (still) last = PairTicks::kFrozen;
      }
    }
  }
  // Manifolds gone from the end of the list.
  for (size_t i = static_cast<size_t>(n); i < frozen.size(); ++i)
    if (frozen[i]) {
      thawAll();
      break;
    }
  frozen.resize(static_cast<size_t>(n));  // keeps its capacity
}

void Physics::World::thawAll() {
  if (!anyFrozen) return;
  pairs.forEach([&](uint64_t, uint32_t& last) {
    if (last == PairTicks::kFrozen) last = scanTick;
  });
  std::fill(frozen.begin(), frozen.end(), nullptr);
  anyFrozen = false;
}

void Physics::World::deliverEntries(Physics& physics) {
  // Handlers may destroy colliders: look each side up again by id.
  std::vector<Entry> delivering;
  delivering.swap(entries);
  for (const auto& e : delivering) {
    auto ia = colliderById.find(e.a);
    auto ib = colliderById.find(e.b);
    if (ia == colliderById.end() || ib == colliderById.end()) continue;
    Collider& a = *ia->second->comp;
    Collider& b = *ib->second->comp;
    if (b.isTrigger)
      physics.reportTriggerEnter(a, b);
    else if (a.isTrigger)
      physics.reportTriggerEnter(b, a);
    else
      physics.reportCollision(a, b);
  }
  delivering.clear();
  if (entries.empty()) entries.swap(delivering);  // keep the capacity
}

}  // namespace engine
