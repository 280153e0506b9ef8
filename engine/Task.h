#pragma once
// Step-by-step work as a C++20 coroutine. A function returning Task may co_await:
//   Seconds(s)      game time (scaled by the time scale; never ends at time scale 0)
//   RealSeconds(s)  real (unscaled) time
//   NextFrame()     the next engine step
//   Until(pred)     pred() true, tested once per step (no wait when already true)
//   While(pred)     pred() false, tested once per step (no wait when already false)
//   Poll(pred, ms)  pred() true, tested every `ms` of real time (no wait when already true)
//   another Task    runs it to its end, then goes on (its exception propagates)
// A Task does nothing until a Scheduler starts it for an owner; it then runs at once up to its
// first wait. An exception leaving the outermost task is logged as an error and ends the task.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace bv {

struct TaskRoot;

class [[nodiscard]] Task {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;
        TaskRoot* root = nullptr;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle GetHandle() const { return handle_; }

    // Awaiting a task from inside another runs it as a step of the outer one.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        handle_.promise().continuation = parent;
        handle_.promise().root = parent.promise().root;
        return handle_;
    }
    void await_resume() {
        if (handle_ && handle_.promise().error)
            std::rethrow_exception(handle_.promise().error);
    }

  private:
    Handle handle_;
};

enum class WaitKind { None, NextFrame, GameTime, RealTime, Predicate, Poll };

struct Wait {
    WaitKind kind = WaitKind::None;
    double until = 0;  // GameTime/RealTime: the moment; Poll: the next test (real time)
    double interval = 0;
    bool expectTrue = true;
    std::function<bool()> predicate;
};

// Awaitable that stores its wait in the running task's root; the scheduler resumes it.
struct WaitAwaiter {
    Wait wait;
    bool await_ready();
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

WaitAwaiter Seconds(double seconds);
WaitAwaiter RealSeconds(double seconds);
WaitAwaiter NextFrame();
// GCC 12 destroys a lambda written inside a co_await expression twice when its captures have
// destructors (a shared_ptr, a string, a std::function): the waits refuse such a temporary at
// compile time. Capture references or plain pointers, or name the predicate first:
//     auto done = [request] { return request->Done(); };
//     co_await Until(done);
template <class F>
concept SafeAwaitPredicate =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

WaitAwaiter UntilPredicate(std::function<bool()> predicate);
WaitAwaiter WhilePredicate(std::function<bool()> predicate);
WaitAwaiter PollPredicate(std::function<bool()> predicate, double intervalMilliseconds);

template <class F>
requires SafeAwaitPredicate<F> WaitAwaiter Until(F&& predicate) {
    return UntilPredicate(std::function<bool()>(std::forward<F>(predicate)));
}
template <class F>
requires SafeAwaitPredicate<F> WaitAwaiter While(F&& predicate) {
    return WhilePredicate(std::function<bool()>(std::forward<F>(predicate)));
}
template <class F>
requires SafeAwaitPredicate<F> WaitAwaiter Poll(F&& predicate, double intervalMilliseconds) {
    return PollPredicate(std::function<bool()>(std::forward<F>(predicate)), intervalMilliseconds);
}

}  // namespace bv
