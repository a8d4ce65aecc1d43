#pragma once
// Which Operate-tab controls can be worked (by firmware state and link) and
// which advanced-mode controls are shown.

#include "operate/OperatePanel.h"
#include "operate/OperateState.h"

namespace Operate {

// Enables or disables the whole panel; on entering the Operate tab `enable`
// is true exactly when main firmware answers. POWER ON stays disabled over a
// network link: the amplifier cannot be switched back on through it.
// Records the choice in `state` so that painting enables ATU STORE only
// while the panel is enabled.
void EnableControls(const OperatePanel& panel, State& state, bool enable, bool networked);

// Shows or hides the advanced-mode read-outs and relay controls.
void SetAdvancedControls(const OperatePanel& panel, bool show);

} // namespace Operate
