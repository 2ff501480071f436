/*
 * Supplies a fixed script that goes from the main menu into a level, pauses, resumes and quits.
 */
#include "app/session/demo.h"

namespace app {

// The view is of a string literal, so it stays valid for the whole run.
std::string_view demoScript() {
  return R"(# nobody watches the adverts: they close by themselves after 3 s
ads autoclose 3
# main menu: the privacy policy comes first
wait 1
call MainMenuEfftecs.BtnAccept
wait 1
call MainMenuEfftecs.btnPlay
wait 1
# level selection: pick the first level
call LevelsScript.btnLevel
wait 5
# the first leg of level 1: full throttle, then a pause and back
dump Timer
drive 1 0 0
wait 3
dump Player_Truck
call GamePlayScript.btnPause
wait 1.5
dump Timer
call GamePlayScript.btnResume
wait 2
dump Player_Truck
dump Timer
quit
)";
}

}  // namespace app
