/*
 * Holds the one shared clock, which CurrentClock creates as a SystemClock on first use unless
 * SetClock has put another there.
 */
#include "platform/Clock.h"

namespace platform {
namespace {

std::unique_ptr<Clock>& current()
{
    static std::unique_ptr<Clock> instance;
    return instance;
}

} // namespace

const Clock& CurrentClock()
{
    auto& c = current();
    if (!c)
        c = std::make_unique<SystemClock>();
    return *c;
}

std::unique_ptr<Clock> SetClock(std::unique_ptr<Clock> replacement)
{
    // Null if no clock existed yet; handing that null back later restores the SystemClock default.
    auto previous = std::move(current());
    current() = std::move(replacement);
    return previous;
}

} // namespace platform
