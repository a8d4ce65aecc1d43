#pragma once
// The identification as the main window runs it: what it finds is told at
// once, over no window.

#include "link/Identification.h"

namespace testsupport {

inline bool CheckVersion()
{
    devlink::Telling told;
    const bool ok = devlink::CheckVLA2200Version(told);
    told.TellNow();
    return ok;
}

} // namespace testsupport
