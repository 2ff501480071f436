/*
 * Looks the shared service up afresh on each request and holds no pointer, so its absence costs
 * one log line.
 */
#include "game/gameplay/AdRequests.h"

#include "engine/core/engine.h"
#include "game/ads/MobAdsNetwork.h"

namespace game::gameplay {

void requestInterstitial(engine::Engine& engine) {
  if (MobAdsNetwork* service = MobAdsNetwork::instance.get()) {
    service->ShowInterstitial();
    return;
  }
  engine.log().error(kNoAdService);
}

}  // namespace game::gameplay
