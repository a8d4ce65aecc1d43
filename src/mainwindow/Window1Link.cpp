// The main window's side of losing and finding the amplifier. Every road
// that concludes the amplifier is not answering ends in
// devlink::MarkNotAnswering, which reaches the window here; every
// identification ends in devlink::MarkAnswering, which brings it back. In
// between, the look-out asks for the amplifier by itself.

#include "config/ConfigSave.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "mainwindow/Window1.h"

void Window1::OnLinkLost()
{
    m_poll->MarkLost();
    EnableTabByState(Globals::m_TabPanel);
    m_linkWatch->Arm();
}

void Window1::OnLinkBack()
{
    m_linkWatch->Disarm();
    m_poll->LinkBack();
    EnableTabByState(Globals::m_TabPanel);
}

bool Window1::LinkIdle() const
{
    const platform::TabPanel* tabs = TabPanel1();
    return m_built && !m_closing && !m_closed && !mStartup && !m_testingCommunications &&
           !m_downloading && !SaveRestoreConfig::IsBusy() && tabs && tabs->isEnabled();
}

void Window1::AmplifierHeard()
{
    if (m_poll->LinkLost() && Globals::IsUnknown() && LinkIdle())
        LinkFound();
}

void Window1::LinkFound()
{
    if (m_findingLink)
        return;
    m_findingLink = true;
    // The identification's waits run the event loop: no tab change, tool
    // or close meanwhile, and no poll batch in the middle of its probes.
    const KeepAlive alive(*this);
    TabPanel1()->setEnabled(false);
    const bool polling = Globals::m_TabPanel == m_poll->kOperateTab;
    if (polling)
        m_poll->Stop();
    devlink::FindAgain();
    if (polling && !m_closed && Globals::m_TabPanel == m_poll->kOperateTab)
        m_poll->Start();
    TabPanel1()->setEnabled(true);
    m_findingLink = false;
}
