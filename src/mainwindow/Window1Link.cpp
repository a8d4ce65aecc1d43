// The main window's side of losing and finding the amplifier. Every road
// that concludes the amplifier is not answering ends in
// devlink::MarkNotAnswering, which reaches the window here; every
// identification ends in devlink::MarkAnswering, which brings it back. In
// between, the look-out asks for the amplifier by itself.

#include "config/ConfigSave.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/LinkHost.h"
#include "mainwindow/Window1.h"

void Window1::OnLinkLost()
{
    m_lossMet.stop();
    m_poll->MarkLost();
    EnableTabByState(Globals::m_TabPanel);
    FollowCommunicationsResult();
    m_linkWatch->Arm();
}

void Window1::OnLinkBack()
{
    // Identified afresh: a loss met before is answered.
    m_lossMet.stop();
    m_linkWatch->Disarm();
    // Identified without its serial number read whole: the title shows
    // none until the look-out asks for it again.
    if (Globals::IsMain() && Globals::m_SerialNumber == 0)
        m_linkWatch->AskSerialNumber();
    m_poll->LinkBack();
    EnableTabByState(Globals::m_TabPanel);
    FollowCommunicationsResult();
}

bool Window1::MayIdentify() const
{
    // The link's state, not which windows are open: a tool window that
    // stands idle holds nothing, and one whose exchange is out holds the
    // exchange mark. A link held for the user (a boot loader that may be
    // waiting for firmware) is asked nothing until the user acts.
    return m_built && !m_closing && !m_closed && !mStartup && !m_testingCommunications && !m_findingLink &&
           !devlink::HeldForUser() && !SaveRestoreConfig::IsBusy() && !devlink::ExchangeScope::Active();
}

void Window1::AmplifierHeard()
{
    // Heard by the poll, or by a tool that is open (the clock's reading):
    // the one road back, whichever answer it was. Not while the link is
    // held for the user (MayIdentify): the identification's questions would
    // reach a boot loader that takes them for firmware.
    if (m_poll->LinkLost() && Globals::IsUnknown() && MayIdentify())
        LinkFound();
}

void Window1::OnLinkClosed()
{
    // An amplifier identified when its link closed is lost now, whatever
    // tool window is open. Whoever holds the link (an exchange out, Test
    // Communications) may conclude it at its end; if it does not, it is
    // concluded as soon as the link is free, whether it asked anything
    // after or not, and whether the port is back by then or not: what
    // answers there now may be at another speed, or another amplifier.
    if (!Globals::IsUnknown()) {
        if (MayIdentify()) {
            devlink::MarkNotAnswering();
            return;
        }
        m_lossMet.start();
    }
    ShowLinkReasons();
}

void Window1::ConcludeLossMet()
{
    // Concluded meanwhile by whoever held the link, or the window is going.
    if (Globals::IsUnknown() || m_closing || m_closed) {
        m_lossMet.stop();
        return;
    }
    if (!MayIdentify())
        return;
    m_lossMet.stop();
    devlink::MarkNotAnswering();
}

void Window1::OnPortReopened()
{
    // The reason lines say what is so now: the port is open, and the
    // amplifier not yet heard on it. Asking is left to whoever holds the
    // link: the look-out, or a tool that is open.
    ShowLinkReasons();
    m_linkWatch->PortBack();
}

void Window1::LinkFound()
{
    if (m_findingLink)
        return;
    m_findingLink = true;
    // The identification's waits run the event loop: no tab change, tool
    // or close meanwhile, and no poll batch in the middle of its probes.
    const KeepAlive alive(*this);
    // A tool's frame may hold the tabs disabled already: it enables them.
    const bool tabsEnabled = TabPanel1()->isEnabled();
    TabPanel1()->setEnabled(false);
    const bool polling = Globals::m_TabPanel == m_poll->kOperateTab;
    if (polling)
        m_poll->Stop();
    devlink::FindAgain();
    if (polling && !m_closed && Globals::m_TabPanel == m_poll->kOperateTab)
        m_poll->Start();
    TabPanel1()->setEnabled(tabsEnabled);
    m_findingLink = false;
}
