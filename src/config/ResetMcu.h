#pragma once
// Switching the amplifier off and on after its configuration memory has
// been rewritten, then finding it again.

namespace SaveRestoreConfig {

// "^on0;", then the speed probes and the identification; only when the
// amplifier answered, "^on1;". Then the link is made again (a network
// connection is closed and opened anew) and the device state refreshed and
// shown (title, installed version, tabs). Reports nothing itself: no
// message, no status line. The link is marked as in use throughout.
void ResetMcu();

} // namespace SaveRestoreConfig
