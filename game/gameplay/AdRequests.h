#pragma once

#include <string_view>

namespace engine {
class Engine;
}

namespace game::gameplay {

// The one way gameplay code asks for an interstitial advert (the controller's
// end-of-run and menu routines, the missions' end-of-level sequences): the shared
// ad service's ShowInterstitial. Without a service (a session started straight in
// the gameplay scene, or the service gone) it writes kNoAdService as an error line
// and carries on.
void requestInterstitial(engine::Engine& engine);

inline constexpr std::string_view kNoAdService = "no ad service: interstitial not requested";

}  // namespace game::gameplay
