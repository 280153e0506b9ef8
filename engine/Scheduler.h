#pragma once
// Drives every timed piece of work of one engine: tasks, delayed calls and repeating calls.
// Everything belongs to an owner object and ends, without running again, once the owner is
// destroyed. Time advances only through Step; game time is scaled, real time is not.
// Lists are iterated over a snapshot, so work added during a step first runs in the next step
// (a started task runs at once up to its first wait). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace bv {

using TaskId = std::uint64_t;

struct TaskRoot {
    TaskId id = 0;
    std::weak_ptr<ObjectLife> owner;
    Task task;
    std::coroutine_handle<> resumePoint;
    Wait wait;
    std::uint64_t waitFrame = 0;  // the step in which the wait began
    bool done = false;
};

class Scheduler {
  public:
    Scheduler();
    ~Scheduler();

    // The scheduler of the running engine, for awaiters that need the clock.
    static Scheduler* Current();
    static void SetCurrent(Scheduler* scheduler);

    // Advances time by `realSeconds` (game time by realSeconds * timeScale), then resumes due
    // tasks and runs due calls. The engine does the two halves apart, with the behaviours'
    // updates between them, so an update sees the time of its own frame.
    void Step(double realSeconds) { Advance(realSeconds), RunDue(); }
    void Advance(double realSeconds);
    void RunDue();

    double Time() const { return gameTime_; }
    double RealTime() const { return realTime_; }
    double DeltaTime() const { return deltaTime_; }
    double RealDeltaTime() const { return realDeltaTime_; }
    double TimeScale() const { return timeScale_; }
    void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
    std::uint64_t Frame() const { return frame_; }

    TaskId Start(const Object& owner, Task task);
    void Stop(TaskId id);
    void StopAll(const Object& owner);
    bool Running(TaskId id) const;
    int RunningCount() const;

    // A named call `delaySeconds` of game time from now (interval > 0: then every interval).
    void Invoke(const Object& owner, const std::string& name, double delaySeconds, double intervalSeconds,
                std::function<void()> call);
    void CancelInvoke(const Object& owner, const std::string& name);
    void CancelAllInvokes(const Object& owner);
    bool IsInvoking(const Object& owner, const std::string& name) const;
    int InvokeCount() const;

    // Drops the work of destroyed owners now (also done lazily by Step).
    void Prune();

  private:
    friend struct WaitAwaiter;
    void Resume(TaskRoot& root);
    bool Due(TaskRoot& root);

    struct Call {
        std::uint64_t id;
        std::weak_ptr<ObjectLife> owner;
        std::string name;
        double due;
        double interval;
        std::function<void()> call;
        bool cancelled = false;
    };

    std::vector<std::unique_ptr<TaskRoot>> tasks_;
    std::vector<std::shared_ptr<Call>> calls_;
    TaskId nextTaskId_ = 1;
    std::uint64_t nextCallId_ = 1;
    double gameTime_ = 0, realTime_ = 0, deltaTime_ = 0, realDeltaTime_ = 0, timeScale_ = 1;
    std::uint64_t frame_ = 0;
};

}  // namespace bv
