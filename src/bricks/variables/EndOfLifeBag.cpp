/*
 * Builds its closure list on the first add and walks it in the destructor; a bag that was never
 * filled prints its line and stops.
 */
#include "bricks/variables/EndOfLifeBag.h"

#include <cstdio>

namespace varnelle {

EndOfLifeBag::~EndOfLifeBag()
{
    std::fputs("\"disposing of end of life bag\"\n", stdout);
    std::fflush(stdout);
    if (!m_closures)
        return;
    for (const auto &closure : *m_closures)
        closure();
}

void EndOfLifeBag::add(std::function<void()> closure)
{
    if (!m_closures)
        m_closures.emplace();
    m_closures->push_back(std::move(closure));
}

} // namespace varnelle
