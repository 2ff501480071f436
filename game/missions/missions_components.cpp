/*
 * Describes the mission components to the engine's registry, pairing a text name with each listed
 * field, method and routine. The names are part of the contract: other code refers to some of them
 * as strings, so changing one here means changing its users too, and the compiler checks only the
 * member pointers.
 */
#include "game/missions/missions_components.h"

#include "engine/packages/vehicles.h"
#include "engine/registry/registry.h"
#include "game/frontend/fade_script.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/missions/CollisionScript.h"
#include "game/missions/DeliveryPointScript.h"
#include "game/missions/EdgeGameOver.h"
#include "game/missions/WaterGameOver.h"
#include "game/missions/VehicleRecovery.h"
#include "game/missions/gateScript.h"

namespace game::missions {

void registerComponents(engine::Registry& registry) {
  registry.add<DeliveryPointScript>()
      .field("onetime", &DeliveryPointScript::onetime)
      .field("gamePlayScript", &DeliveryPointScript::gamePlayScript)
      .field("fadeProcess", &DeliveryPointScript::fadeProcess)
      .field("cars", &DeliveryPointScript::cars)
      .field("scars", &DeliveryPointScript::scars)
      .field("helpers", &DeliveryPointScript::helpers)
      .method("active_car", &DeliveryPointScript::active_car)
      .method("active_truck", &DeliveryPointScript::active_truck)
      .method("LevelDialogIn", &DeliveryPointScript::LevelDialogIn)
      .method("openLock", &DeliveryPointScript::openLock)
      .method("showChart", &DeliveryPointScript::showChart)
      .routine("ShowAd", &DeliveryPointScript::ShowAd);

  registry.add<CollisionScript>()
      .method("showFinaleAd", &CollisionScript::showFinaleAd)
      .routine("ShowAd", &CollisionScript::ShowAd);

  // OnTriggerEnter hands "showFinaleAd" to the panel slide as a string, so the two spellings must
  // stay equal. TimeZero needs no entry for its use there, being started by a direct call.
  registry.add<WaterGameOver>()
      .field("cam", &WaterGameOver::cam)
      .method("showFinaleAd", &WaterGameOver::showFinaleAd)
      .routine("ShowAd", &WaterGameOver::ShowAd);

  registry.add<EdgeGameOver>()
      .field("cam", &EdgeGameOver::cam)
      .field("below", &EdgeGameOver::below)
      .method("showFinaleAd", &EdgeGameOver::showFinaleAd)
      .routine("ShowAd", &EdgeGameOver::ShowAd);

  // The first seven fields are references and tuning values; tipped, stuck and resets are running
  // state that the component itself rewrites. The fade's remaining time and the copied roads stay
  // private and unlisted.
  registry.add<VehicleRecovery>()
      .field("gamePlayScript", &VehicleRecovery::gamePlayScript)
      .field("fadeImage", &VehicleRecovery::fadeImage)
      .field("terrain", &VehicleRecovery::terrain)
      .field("tippedSeconds", &VehicleRecovery::tippedSeconds)
      .field("stuckSeconds", &VehicleRecovery::stuckSeconds)
      .field("edgeMargin", &VehicleRecovery::edgeMargin)
      .field("fadeSeconds", &VehicleRecovery::fadeSeconds)
      .field("tipped", &VehicleRecovery::tipped)
      .field("stuck", &VehicleRecovery::stuck)
      .field("resets", &VehicleRecovery::resets)
      .method("resetVehicle", &VehicleRecovery::resetVehicle);

  // firstTime is private, and the lambda below can read it only because gateScript befriends this
  // function; its null first argument leaves the field without a member pointer.
  registry.add<gateScript>()
      .field("g_name", &gateScript::g_name)
      .field("g_rot", &gateScript::g_rot)
      // State, shown in dumps; a scene cannot set it.
      .field("firstTime", nullptr,
             [](const gateScript& g) -> nlohmann::json { return g.firstTime; });
}

// No class-wide state.
void resetProcessState() {}

}  // namespace game::missions
