#pragma once
// A controller attached to a node. Hooks, in order, each at most once except Update and the
// enable pair:
//   Awake     - the first time the node is active in a running scene (or when added to one)
//   OnEnable  - each time the behaviour becomes enabled and its node active in the hierarchy
//   Start     - before its first Update (the next frame after it was first enabled)
//   Update    - once per frame while enabled and active
//   OnDisable - each time it stops being enabled-and-active, and before OnDestroy
//   OnDestroy - once, when the behaviour or its node is destroyed
// Tasks, delayed calls, repeating calls and tweens started through a behaviour belong to it and
// end with it. All hooks run on the main thread.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace bv {

class Behaviour : public Component {
  public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool ActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Owner-bound timed work; see Scheduler for the timing rules.
    TaskId StartTask(Task task);
    void StopTask(TaskId id);
    void StopAllTasks();
    void Invoke(const std::string& name, double delaySeconds, std::function<void()> call);
    void InvokeRepeating(const std::string& name, double delaySeconds, double intervalSeconds,
                         std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelAllInvokes();
    bool IsInvoking(const std::string& name) const;

  private:
    friend class Engine;
    friend class Node;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledState_ = false;  // whether OnEnable was called without a matching OnDisable
    bool destroyed_ = false;
};

}  // namespace bv
