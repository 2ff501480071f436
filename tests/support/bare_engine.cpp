/*
 * Defines the wrapper's members where the engine's full type is known, so its header needs only
 * forward declarations.
 */
#include "support/bare_engine.h"

#include "engine/core/engine.h"

namespace testing_support {

BareEngine::BareEngine() : engine_(std::make_unique<engine::Engine>(engine::EngineConfig{})) {}
// Defaulted here because unique_ptr can delete only a complete type.
BareEngine::~BareEngine() = default;
engine::GameObject& BareEngine::object(std::string name) { return engine_->createObject(std::move(name)); }
engine::Registry& BareEngine::registry() { return engine_->registry(); }
void BareEngine::frame() { engine_->frame(1 / 60.f); }

}  // namespace testing_support
