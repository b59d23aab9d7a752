#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;

namespace varnelle {

// A timer on the main thread that calls a block. It fires from the main event loop, so also while a
// modal dialog or a menu runs its own loop. While the timer is valid it keeps its wrapper alive, so a
// repeating timer goes on firing until stop() even when the caller lets go of the wrapper.
class SmartTimerWrapper : public std::enable_shared_from_this<SmartTimerWrapper> {
public:
    using Block = std::function<void(QTimer *)>;

    // Creates a wrapper and a timer of `interval` seconds that starts counting at once. May be called
    // from any thread; the timer always lives on the main thread.
    static std::shared_ptr<SmartTimerWrapper> wrapTimer(double interval, bool repeats, Block block);

    ~SmartTimerWrapper();
    SmartTimerWrapper(const SmartTimerWrapper &) = delete;
    SmartTimerWrapper &operator=(const SmartTimerWrapper &) = delete;

    // True until stop() or, for a one-shot timer, until it has fired.
    bool active() const;
    // Invalidates the timer; harmless when it already is.
    void stop();
    // Calls the block with the timer (on the main thread, from the event loop).
    void execute();

private:
    SmartTimerWrapper(Block block, bool repeats);
    void invalidate();

    const Block m_block;
    const bool m_repeats;
    mutable std::mutex m_mutex;
    QTimer *m_timer = nullptr;                    // lives on the main thread
    std::shared_ptr<SmartTimerWrapper> m_keepAlive; // held while the timer is valid
    std::atomic<bool> m_valid{false};
};

} // namespace varnelle
