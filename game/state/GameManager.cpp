/*
 * Holds the single GameManager; a reset assigns over it, keeping references valid.
 */
#include "game/state/GameManager.h"

GameManager& GameManager::Instance() {
  static GameManager instance;
  return instance;
}

void GameManager::ResetProcess() { Instance() = GameManager{}; }
