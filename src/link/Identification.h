#pragma once
// The main window's identification methods. They live here, below every
// window, and the main window's methods of the same names call them.

#include "link/PortFault.h"
#include "link/Telling.h"

#include <QString>

namespace devlink {

// Strict test: the first eight characters of the reply to "^I;" must be
// "^VLA2200" (main firmware) or "^vla2200" (boot loader); the firmware
// state is set accordingly. Anything else gives false and leaves it.
bool isVLA2200();

// What the user is told when the amplifier answers nothing at all.
QString NotAnsweringText();
// The same with what to do about it: the line on a tab whose controls are
// off because of it, and the message of a tool that failed because of it.
QString NotAnsweringAdvice();
// The network connection was closed from the amplifier's end: it does not
// come back by itself, and the advice says what to press.
QString ConnectionClosedText();
QString ConnectionClosedAdvice();
// A serial port whose device failed, or that is not there: the look-out
// opens it again once it is back.
QString SerialPortLostAdvice(const QString& port);
// A serial port that cannot be opened, with the system's reason and what
// to do about it (a device gone: SerialPortLostAdvice).
QString SerialPortAdvice(const QString& port, const PortFault& fault);
// Why the transport's serial port could not be opened last, and what to
// do: the words under a message that says it could not be opened.
QString SerialPortFaultAdvice();
// A network connection broken by the network, not closed by either end.
QString ConnectionLostAdvice();
// Why the amplifier is lost, with what to do about it, from the link's
// last exchange: the connection closed from the other end, the serial
// port or the connection failed, or a silent amplifier.
QString LinkLossAdvice();

// Asks main firmware to name itself. When something else answers, the
// amplifier's controls disabled and the wrong-device message; when nothing
// answers, MarkNotAnswering and "The VLA2200 is not answering". The window
// says what was found at once; the message goes to `told`, for the caller
// to tell once its own hold on the link is over. True when it named
// itself, or when no main firmware was found to ask.
bool ConfirmVLA2200(Telling& told);

// Nothing answers: the amplifier is unknown for every tab. The firmware
// state, the installed version, the title, the operate panel's readings
// and the firmware-send button say so; each tab enables only what works
// without an amplifier when it is entered.
void MarkNotAnswering();

// After a tool's exchanges: the tool found the amplifier silent when the
// firmware state is "Unknown" (its own identification found nothing), or
// when its last request got no byte back and the amplifier, asked to name
// itself, says nothing either; then MarkNotAnswering. True when the
// amplifier is not answering.
bool ConcludeIfSilent();

// Refresh with `tries` retries for a tool that needs the amplifier again;
// finding nothing is concluded by MarkNotAnswering.
bool Reidentify(int tries);

// Identified (again): the installed version, the title with the serial
// number and route, the firmware-send button, and every tab enabled by the
// firmware state.
void MarkAnswering();

// The road back after MarkNotAnswering, once the amplifier has named
// itself: identify it (one retry) at the port's present speed, and at no
// other (the look-out senses the others), log one line that it answers again and show it as the version
// check does. False while it is still lost.
bool FindAgain();

// What a refresh found (`ok`: identified whole), shown by the one road:
// MarkAnswering, MarkNotAnswering, or, for a device that answered without
// its version and serial number, no identification in the installed-version
// label and the title.
void ShowRefreshed(bool ok);

// Refresh (two retries) and show the outcome: one status line, the
// installed-version label, the title and the firmware-send button. A
// device that answers like main firmware but does not name itself is
// reported as ConfirmVLA2200 says, in `told`.
bool CheckVLA2200Version(Telling& told);

// Wake handshake: ";" up to four times until something answers with ";",
// then the command.
void Write(const QString& command);
void EnterHiddenCommandMode();
void LeaveHiddenCommandMode();

// True when what answered last can take a firmware load: the boot loader,
// or the main firmware with its version read. The one rule for the
// firmware-send button, with a firmware file beside it.
bool CanTakeFirmware();

// The title for the amplifier identified last: serial number and route.
QString IdentifiedTitleNow();

// A serial number read whole after the identification (a save's or a
// restore's own question) is the identity's from then on: the title of
// the identified amplifier shows it.
void AdoptSerialNumber(int number);

// The status line the version check logs for the present state.
QString VersionCheckStatusLine();

} // namespace devlink
