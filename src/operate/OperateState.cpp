/*
 * Adds up the weights of the relays set in a mask; both banks share one template.
 */
#include "operate/OperateState.h"

namespace Operate {

namespace {
template <std::size_t N>
quint32 SumOfSetBits(quint8 mask, const std::array<quint16, N>& weights)
{
    quint32 sum = 0;
    for (std::size_t bit = 0; bit < N; ++bit) {
        // Bits from N up are ignored, so an inductor mask's bit 7 adds nothing. Capacitor mask
        // 0x05 gives 8 + 39 = 47.
        if (mask & (1u << bit))
            sum += weights[bit];
    }
    return sum;
}
} // namespace

quint32 CapacitanceOf(quint8 mask)
{
    return SumOfSetBits(mask, s_rgwCapacitors);
}

quint32 InductanceOf(quint8 mask)
{
    return SumOfSetBits(mask, s_rgwInductors);
}

} // namespace Operate
