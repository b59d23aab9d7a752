#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace varnelle {

// Collects functions and runs them when the bag goes away, so that an owner holding a bag has its
// registrations undone with it. On release the bag writes one diagnostic line to standard output,
// then calls its functions once each, in the order they were added, on the releasing thread.
class EndOfLifeBag {
public:
    EndOfLifeBag() = default;
    ~EndOfLifeBag();
    EndOfLifeBag(const EndOfLifeBag &) = delete;
    EndOfLifeBag &operator=(const EndOfLifeBag &) = delete;

    void add(std::function<void()> closure);
    // Absent until the first add().
    const std::optional<std::vector<std::function<void()>>> &closures() const { return m_closures; }

private:
    std::optional<std::vector<std::function<void()>>> m_closures;
};

} // namespace varnelle
