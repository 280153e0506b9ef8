/*
 * Turns changes of the enabled flag into lifecycle hooks and forwards timed work to the current
 * engine's scheduler with this behaviour as owner. The wish (enabled_) and the state the hooks
 * have reached (enabledState_) are kept apart, so a behaviour can be enabled while its node is
 * inactive. The timed calls need a running engine.
 */
#include "engine/Behaviour.h"

#include "engine/Engine.h"
#include "engine/Node.h"

namespace bv {

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (!Engine::HasCurrent() || !GetNode())
        return;
    Engine& engine = Engine::Current();
    // While a tree is being built or is detached only the flag changes; Engine::EnableBehaviour
    // reads it on activation.
    if (engine.Building() || !engine.IsLive(*GetNode()))
        return;
    if (enabled && GetNode()->ActiveInHierarchy()) {
        engine.ActivateComponent(*this);
    } else if (!enabled && enabledState_) {
        // Cleared before the hook, so an OnDisable that enables the behaviour again starts a new
        // pair.
        enabledState_ = false;
        OnDisable();
    }
}

bool Behaviour::ActiveAndEnabled() const {
    return enabledState_ && Alive();
}

TaskId Behaviour::StartTask(Task task) {
    return Engine::Current().GetScheduler().Start(*this, std::move(task));
}
void Behaviour::StopTask(TaskId id) {
    Engine::Current().GetScheduler().Stop(id);
}
void Behaviour::StopAllTasks() {
    Engine::Current().GetScheduler().StopAll(*this);
}

void Behaviour::Invoke(const std::string& name, double delaySeconds, std::function<void()> call) {
    Engine::Current().GetScheduler().Invoke(*this, name, delaySeconds, 0, std::move(call));
}

void Behaviour::InvokeRepeating(const std::string& name, double delaySeconds, double intervalSeconds,
                                std::function<void()> call) {
    Engine::Current().GetScheduler().Invoke(*this, name, delaySeconds, intervalSeconds, std::move(call));
}

void Behaviour::CancelInvoke(const std::string& name) {
    Engine::Current().GetScheduler().CancelInvoke(*this, name);
}
void Behaviour::CancelAllInvokes() {
    Engine::Current().GetScheduler().CancelAllInvokes(*this);
}
bool Behaviour::IsInvoking(const std::string& name) const {
    return Engine::Current().GetScheduler().IsInvoking(*this, name);
}

}  // namespace bv
