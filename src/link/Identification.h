#pragma once
// The main window's identification methods. They live here, below every
// window, and the main window's methods of the same names call them.

#include <QString>

namespace devlink {

// Strict test: the first eight characters of the reply to "^I;" must be
// "^VLA2200" (main firmware) or "^vla2200" (boot loader); the firmware
// state is set accordingly. Anything else gives false and leaves it.
bool isVLA2200();

// Refresh (two retries) and show the outcome: one status line, the
// installed-version label, the title and the firmware-send button. A
// device that answers like main firmware but does not name itself gets
// the wrong-device message and disables the amplifier's controls.
bool CheckVLA2200Version();

// Wake handshake: ";" up to four times until something answers with ";",
// then the command.
void Write(const QString& command);
void EnterHiddenCommandMode();
void LeaveHiddenCommandMode();

// True when what answered last can take a firmware load: the boot loader,
// or the main firmware with its version read.
bool CanTakeFirmware();

// The title for the amplifier identified last: serial number and route.
QString IdentifiedTitleNow();

// The status line the version check logs for the present state.
QString VersionCheckStatusLine();

} // namespace devlink
