/*
 * Runs coroutine tasks and named delayed calls against two clocks, each piece of work tied to its
 * owner's life record. Start runs a task up to its first wait; the awaiter parks the wait and the
 * coroutine handle in the TaskRoot, and a later RunDue tests the wait through Due and continues
 * the handle through Resume. Advance has to come before RunDue, because it moves the clocks and
 * the frame number that Due compares with. Stopping and cancelling only set flags; Prune does the
 * erasing.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <string>

#include "engine/Log.h"

namespace bv {
namespace {

// Steps of 1/60 s do not add up exactly in binary; a moment this close counts as reached.
constexpr double kTimeEpsilon = 1e-9;
Scheduler* current = nullptr;

bool OwnerAlive(const std::weak_ptr<ObjectLife>& owner) {
    auto life = owner.lock();
    return life && life->object;
}

void LogTaskError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string("Task ended with an error: ") + e.what());
    } catch (...) {
        Log::Error("Task ended with an unknown error");
    }
}

}  // namespace

// Hands control straight to the coroutine that awaited this one, if there is one. A task without a
// continuation is the outermost: it marks the root done, and the no-op handle returns control to
// Resume.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& promise = h.promise();
    if (promise.continuation)
        return promise.continuation;
    if (promise.root)
        promise.root->done = true;
    return std::noop_coroutine();
}

// A predicate that already holds lets the coroutine go on without suspending, so no step passes.
// Time and next-frame waits suspend even for zero seconds.
bool WaitAwaiter::await_ready() {
    switch (wait.kind) {
        case WaitKind::Predicate:
            return wait.predicate() == wait.expectTrue;
        case WaitKind::Poll:
            return wait.predicate();
        default:
            return false;
    }
}

// `until` arrives as a duration and becomes a moment on the matching clock here: Seconds(2)
// awaited at game time 5 waits until 7. The handle stored is that of the coroutine doing the
// waiting, so Resume continues there and not at the outer task.
void WaitAwaiter::await_suspend(Task::Handle h) {
    TaskRoot* root = h.promise().root;
    Scheduler* scheduler = Scheduler::Current();
    if (scheduler) {
        if (wait.kind == WaitKind::GameTime)
            wait.until += scheduler->Time();
        if (wait.kind == WaitKind::RealTime)
            wait.until += scheduler->RealTime();
        if (wait.kind == WaitKind::Poll)
            wait.until = scheduler->RealTime() + wait.interval;
        root->waitFrame = scheduler->Frame();
    }
    root->wait = std::move(wait);
    root->resumePoint = h;
}

WaitAwaiter Seconds(double seconds) {
    return {Wait{WaitKind::GameTime, seconds, 0, true, {}}};
}
WaitAwaiter RealSeconds(double seconds) {
    return {Wait{WaitKind::RealTime, seconds, 0, true, {}}};
}
WaitAwaiter NextFrame() {
    return {Wait{WaitKind::NextFrame, 0, 0, true, {}}};
}
WaitAwaiter UntilPredicate(std::function<bool()> predicate) {
    return {Wait{WaitKind::Predicate, 0, 0, true, std::move(predicate)}};
}
WaitAwaiter WhilePredicate(std::function<bool()> predicate) {
    return {Wait{WaitKind::Predicate, 0, 0, false, std::move(predicate)}};
}
WaitAwaiter PollPredicate(std::function<bool()> predicate, double intervalMilliseconds) {
    return {Wait{WaitKind::Poll, 0, intervalMilliseconds / 1000.0, true, std::move(predicate)}};
}

Scheduler::Scheduler() {
    if (!current)
        current = this;
}

Scheduler::~Scheduler() {
    // Frames go first, while Current() is unchanged and the other members are intact, since
    // destructors of their locals may call back into the scheduler.
    tasks_.clear();
    if (current == this)
        current = nullptr;
}

Scheduler* Scheduler::Current() {
    return current;
}
void Scheduler::SetCurrent(Scheduler* scheduler) {
    current = scheduler;
}

TaskId Scheduler::Start(const Object& owner, Task task) {
    if (!task.Valid())
        return 0;
    auto root = std::make_unique<TaskRoot>();
    root->id = nextTaskId_++;
    root->owner = owner.Life();
    root->task = std::move(task);
    // The promise needs its root before the first resume, as the first wait writes through it.
    root->task.GetHandle().promise().root = root.get();
    root->resumePoint = root->task.GetHandle();
    TaskRoot* raw = root.get();
    tasks_.push_back(std::move(root));
    Resume(*raw);
    return raw->id;
}

void Scheduler::Resume(TaskRoot& root) {
    Scheduler* previous = current;
    current = this;
    // Wait and resume point are cleared before the coroutine runs, because its next wait fills
    // both again during resume().
    root.wait = Wait{};
    auto point = std::exchange(root.resumePoint, {});
    point.resume();
    current = previous;
    if (root.done) {
        auto& promise = root.task.GetHandle().promise();
        if (promise.error)
            LogTaskError(promise.error);
    }
}

bool Scheduler::Due(TaskRoot& root) {
    const Wait& w = root.wait;
    // A wait is not tested in the step that began it: one begun in frame 5 is first looked at in
    // frame 6, so a zero-second wait cannot finish in the same step.
    if (root.waitFrame >= frame_)
        return false;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            return gameTime_ + kTimeEpsilon >= w.until;
        case WaitKind::RealTime:
            return realTime_ + kTimeEpsilon >= w.until;
        case WaitKind::Predicate:
            return w.predicate() == w.expectTrue;
        case WaitKind::Poll:
            if (realTime_ + kTimeEpsilon < w.until)
                return false;
            if (w.predicate())
                return true;
            // A test that fails waits one more interval.
            while (root.wait.until <= realTime_ + kTimeEpsilon)
                root.wait.until += root.wait.interval;
            return false;
    }
    return false;
}

void Scheduler::Advance(double realSeconds) {
    ++frame_;
    realDeltaTime_ = realSeconds;
    deltaTime_ = realSeconds * timeScale_;
    realTime_ += realSeconds;
    gameTime_ += deltaTime_;
}

void Scheduler::RunDue() {
    Scheduler* previous = current;
    current = this;
    // Resumed tasks may start others and grow tasks_. The TaskRoots stay put on the heap, and
    // these raw pointers rely on nothing being erased before the Prune at the end.
    std::vector<TaskRoot*> snapshot;
    snapshot.reserve(tasks_.size());
    for (auto& t : tasks_)
        snapshot.push_back(t.get());
    for (TaskRoot* root : snapshot) {
        if (root->done || !OwnerAlive(root->owner))
            continue;
        if (Due(*root))
            Resume(*root);
    }

    // Copied after the tasks ran, so a call without delay that a task has just added still runs in
    // this step, while one added by another call waits for the next.
    auto calls = calls_;
    for (auto& c : calls) {
        if (c->cancelled || !OwnerAlive(c->owner)) {
            c->cancelled = true;
            continue;
        }
        // A repeating call whose interval is shorter than a step runs as often as it fell due.
        for (int guard = 0; !c->cancelled && gameTime_ + kTimeEpsilon >= c->due && guard < 10000; ++guard) {
            // `due` moves on by the interval, not from the current time, so the rhythm does not
            // drift: interval 0.25, due 1.0 and game time 1.6 give runs for 1.0, 1.25 and 1.5,
            // leaving 1.75. A backlog beyond 10000 runs stays for later steps.
            if (c->interval > 0) {
                c->due += c->interval;
            } else {
                // Marked spent before it runs, so IsInvoking is already false inside the call and
                // the same name can be invoked afresh.
                c->cancelled = true;
            }
            auto call = c->call;  // the call may cancel itself
            call();
            if (!OwnerAlive(c->owner))
                c->cancelled = true;
        }
    }
    current = previous;
    Prune();
}

void Scheduler::Prune() {
    std::erase_if(tasks_, [](const auto& t) { return t->done || !OwnerAlive(t->owner); });
    std::erase_if(calls_, [](const auto& c) { return c->cancelled || !OwnerAlive(c->owner); });
}

void Scheduler::Stop(TaskId id) {
    // Destroying the frame of a running task from inside itself would be fatal; mark it instead.
    for (auto& t : tasks_)
        if (t->id == id)
            t->done = true;
}

void Scheduler::StopAll(const Object& owner) {
    for (auto& t : tasks_)
        if (t->owner.lock() == owner.Life())
            t->done = true;
}

bool Scheduler::Running(TaskId id) const {
    for (auto& t : tasks_)
        if (t->id == id)
            return !t->done && OwnerAlive(t->owner);
    return false;
}

int Scheduler::RunningCount() const {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(),
                                          [](auto& t) { return !t->done && OwnerAlive(t->owner); }));
}

// Names need not be unique: a second Invoke with the same name adds another call, and CancelInvoke
// cancels them all. A negative delay counts as zero.
void Scheduler::Invoke(const Object& owner, const std::string& name, double delaySeconds,
                       double intervalSeconds, std::function<void()> call) {
    auto c = std::make_shared<Call>();
    c->id = nextCallId_++;
    c->owner = owner.Life();
    c->name = name;
    c->due = gameTime_ + std::max(0.0, delaySeconds);
    c->interval = intervalSeconds;
    c->call = std::move(call);
    calls_.push_back(std::move(c));
}

void Scheduler::CancelInvoke(const Object& owner, const std::string& name) {
    for (auto& c : calls_)
        if (c->name == name && c->owner.lock() == owner.Life())
            c->cancelled = true;
}

void Scheduler::CancelAllInvokes(const Object& owner) {
    for (auto& c : calls_)
        if (c->owner.lock() == owner.Life())
            c->cancelled = true;
}

bool Scheduler::IsInvoking(const Object& owner, const std::string& name) const {
    for (auto& c : calls_)
        if (!c->cancelled && c->name == name && c->owner.lock() == owner.Life() && OwnerAlive(c->owner))
            return true;
    return false;
}

int Scheduler::InvokeCount() const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [](auto& c) { return !c->cancelled && OwnerAlive(c->owner); }));
}

}  // namespace bv
