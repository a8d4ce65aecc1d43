#pragma once
// What the device link needs of the main window. The link sits below every
// window, so it reaches the window's controls (title, labels, the firmware
// button, the activity log, the poll reply buffer, the non-modal message
// box) through this interface; the main window implements it and installs
// itself with SetHost. Every method has a harmless default so that a
// partial host (a test fake, a tool run without a window) is enough.

#include "link/Telling.h"

#include <QString>

class DataIO;

namespace devlink {

class LinkHost {
public:
    virtual ~LinkHost() = default;

    // The transport object the main window owns (its DataIO1); nullptr when
    // there is none yet, which the link treats as a link that is closed.
    virtual DataIO* Transport() { return nullptr; }

    // One finished line (time stamp, text, line break) for the activity
    // log; the host scrolls and repaints it at once.
    virtual void AppendActivityLog(const QString& line) { (void)line; }
    // One finished line for the firmware load window's log.
    virtual void AppendLoadWindowLog(const QString& line) { (void)line; }

    // The non-modal message window: show the text and return at once.
    virtual void MyMsgBox(const QString& message) { (void)message; }

    // Empty the operate poll's reply buffer (the transport's flush does).
    virtual void ClearPollBuffer() {}

    virtual void SetTitle(const QString& title) { (void)title; }
    // The installed-version label of the Firmware tab.
    virtual void SetInstalledVersionText(const QString& text) { (void)text; }
    // The available-version label of the Firmware tab: the version of the
    // newest local firmware file, the one a load sends.
    virtual QString AvailableVersionText() const { return {}; }
    // The firmware-send button of the Firmware tab, set by the window's one
    // rule (CanTakeFirmware and a firmware file).
    virtual void RefreshFirmwareSend() {}
    // The amplifier stopped answering: the operate panel shows nothing it
    // reported before.
    virtual void ForgetReadings() {}
    // The amplifier stopped answering: every tab enables what it offers by
    // the firmware state (now "Unknown") and says why the rest is off, and
    // the window starts looking for the amplifier by itself.
    virtual void LinkLost() {}
    // The amplifier was identified again after a loss: every tab is
    // enabled by the firmware state again.
    virtual void LinkBack() {}
    // Something answered while the amplifier was lost (a late poll reply,
    // or the poll's next batch): identify it again.
    virtual void AmplifierHeard() {}
    // A tool that reads while the amplifier is lost (the clock) heard
    // nothing at the speed it last answered at: the look-out asks at every
    // other speed at once.
    // The tool asks nothing while ToolSweepUnderWay (the look-out's round
    // of questions is under way).
    virtual void SweepForTool() {}
    virtual bool ToolSweepUnderWay() const { return false; }
    // Enable or disable the controls that need the amplifier.
    virtual void UIElementsEnable(bool enabled) { (void)enabled; }
    // True while the main window is being updated by code (start-up).
    virtual bool IsStartingUp() const { return false; }
    // The program's release number as shown in the title.
    virtual QString ShortVersion() const;
};

// Held by a routine that waits for the amplifier's answer with the event
// loop running: nothing else asks the amplifier anything meanwhile (the
// look-out for a lost amplifier waits), and the transport does not open a
// failed port again under it. Whether the link is free is this mark, not
// which windows are open: a tool window that stands idle holds nothing.
class ExchangeScope {
public:
    ExchangeScope();
    ~ExchangeScope();
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
    static bool Active();
};

// From the first byte of a firmware load that hands the amplifier to its
// boot loader until the load ends outside download mode, whatever reaches
// the amplifier may be data for its flash: the program sends nothing on
// the link by itself (no look-out, no poll, no identification of what it
// hears) until the load completes or the user acts (Test Communications,
// or a new load), which releases the hold. The preferences file keeps the
// hold from the moment it begins to its release, so that a program ended
// meanwhile, by a crash, a kill or the power, finds it again at its next
// start (HoldForUserFromPreferences). A file that cannot be written is
// said in `told`, for the caller to tell once its exchange is over.
void HoldForUser(bool held, Telling& told);
bool HeldForUser();
// The hold a firmware load takes before it sends anything: in the
// preferences file first, then in memory. False, with the hold as it was
// and nothing said, when the file could not keep it: the load must not
// start then (HoldNotWrittenText says why). With no preferences file bound
// (a tool run without the main window's start-up) the hold is kept in
// memory alone.
bool HoldForLoad();
QString HoldNotWrittenText();
// The hold as the preferences read at start-up keep it.
void HoldForUserFromPreferences();
// Forgets the hold in memory alone, leaving the preferences as they are
// (the shared state's reset between tests).
void ForgetHoldForUser();
// What the user is to do while the link is held.
QString HeldForUserAdvice();
// The message when the preferences file could not keep a hold that began.
QString HoldNotKeptText();

// The host in force; a do-nothing host until one is installed.
LinkHost& host();
// Install `h` (not owned; nullptr restores the do-nothing host) and return
// the one it replaces.
LinkHost* SetHost(LinkHost* h);

// The main window's transport (its DataIO1). Without a host or before it
// has one, a transport with neither port nor socket: every read is empty,
// every write goes nowhere, Open fails.
DataIO& Transport();

} // namespace devlink
