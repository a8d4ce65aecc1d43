#include "cfgedit/EditConfig.h"

#include "cfgedit/ABcc.h"
#include "cfgedit/EditChecks.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/PFcc.h"
#include "help/CorvaneEngine.h"
#include "link/Identification.h"
#include "link/Ask.h"
#include "link/DataIO.h"
#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/SaveRestoreConfig.h"
#include "link/Telling.h"
#include "link/RadioState.h"
#include "platform/DesktopFit.h"
#include "platform/Events.h"
#include "platform/KeyAccess.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QDir>
#include <algorithm>

using cfgedit::Ops;
using cfgedit::Setting;

namespace {

// Every caller of the exchange lets it look 51 times, about half a second.
constexpr int kTries = 50;
// The exchange rule's attempts: the first and three retries.
constexpr int kAttempts = 4;

} // namespace

EditConfig& EditConfig::Instance(QWidget* mainWindow)
{
    return SaveRestoreConfig::ToolInstance<EditConfig>::Get(mainWindow);
}

EditConfig* EditConfig::Current()
{
    return SaveRestoreConfig::ToolInstance<EditConfig>::Current();
}

EditConfig::EditConfig(QWidget* mainWindow)
    : ToolWindow(QSize(kWidth, kHeight), QStringLiteral("VLA2200 Configuration"), mainWindow)
{
    // A document window: it can be closed and minimised, never zoomed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    CreateControls();
    if (!m_buildError.isEmpty())
        qCritical("EditConfig: %s", qPrintable(m_buildError));
    else
        WireThresholdFields();
}

EditConfig::~EditConfig() = default;

void EditConfig::Open()
{
    ToolWindow::Open();
    Event_Open();
}

bool EditConfig::Exists(Setting s) const
{
    return Ops(s).fromFirmware <= m_firmware;
}

void EditConfig::Event_Open()
{
    PlaceOverMainWindow();
    if (!m_buildError.isEmpty())
        return;
    // Taken once: a refresh after a failed query may read another version,
    // and the gates of this window must not move under its edits.
    m_firmware = Globals::m_dwMcuVersion;
    StatusLabel()->setText(QStringLiteral("Initializing..."));
    m_startup = true;
    m_busy = true;
    BasePanel()->setEnabled(false);
    CreatePanes();
    {
        // The window shows only once everything is read: until then the
        // program shows that it is busy.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        RunOpenChain();
    }
    DisableUnread();
    BasePanel()->setEnabled(true);
    for (QPushButton* b : {SaveButton(), CancelButton(), HelpButton()})
        b->setEnabled(true);
    m_startup = false;
    StatusLabel()->setText(QString());
    m_busy = false;
    UpdateApply();
    TellUnread();
}

void EditConfig::TellUnread()
{
    QList<Setting> unanswered;
    QList<Setting> unreadable;
    bool answered = true;
    for (const Setting s : cfgedit::kOpenChain) {
        // The chain ends at the first query without an answer: that
        // setting and every later one were not answered.
        if (s == m_unansweredFrom)
            answered = false;
        // A setting no page shows (Wake-on-LAN) is nothing the user
        // could miss.
        if (!Exists(s) || IsRead(s) || !Shown(s))
            continue;
        (answered ? unreadable : unanswered).append(s);
    }
    QStringList lines;
    if (!unanswered.isEmpty())
        lines << QStringLiteral("The VLA2200 did not answer, so these settings are disabled: %1.")
                     .arg(cfgedit::Captions(unanswered));
    if (!unreadable.isEmpty())
        lines << QStringLiteral("The VLA2200 answered with values the editor cannot show, so these settings are "
                                "disabled: %1.")
                     .arg(cfgedit::Captions(unreadable));
    devlink::Telling told;
    told.Tell(lines.join(QStringLiteral("\n\n")), ClosedLinkConcluded());
    told.TellNow(this);
}

QString EditConfig::ClosedLinkConcluded()
{
    if (!m_linkClosed)
        return {};
    // The whole window learns the loss before the message is read, and the
    // message says it as of now: it may stand long after the port is back.
    devlink::ConcludeIfSilent();
    return SaveRestoreConfig::LinkLossAdviceAsOfNow();
}

void EditConfig::CreatePanes()
{
    const auto embed = [this](QWidget* pane, QWidget* page, int left, int top) {
        // Placed in window coordinates, at its own size.
        pane->setParent(page);
        pane->move(page->mapFrom(this, platform::ToDesktop(QPoint(left, top))));
        pane->show();
    };
    if (m_firmware >= 153) {
        cc_PF = new PFcc;
        embed(cc_PF, TabPanel2()->Insert(2, QStringLiteral("PF Keys")), 145, 75);
    }
    if (m_firmware >= 154) {
        cc_AB = new ABcc;
        embed(cc_AB, TabPanel2()->Insert(0, QStringLiteral("ATU Settings/Bin")), 135, 45);
    }
    if (isVisible())
        platform::GiveWindowMnemonics(this);
}

void EditConfig::RunOpenChain()
{
    m_linkClosed = false;
    for (const Setting s : cfgedit::kOpenChain) {
        // A setting this firmware lacks is passed over, not a failure.
        if (!Exists(s))
            continue;
        if (!Ops(s).query(*this)) {
            m_unansweredFrom = s;
            return;
        }
    }
}

void EditConfig::DisableUnread()
{
    // The panes' fields belong to the panes, not to this window's rows.
    if (cc_PF) {
        cc_PF->PF1Text()->setEnabled(IsRead(Setting::PF1));
        cc_PF->PF2Text()->setEnabled(IsRead(Setting::PF2));
    }
    if (cc_AB)
        for (int band = 0; band < cfgedit::kBands; ++band)
            cc_AB->ATUSettingsPerBin(band)->setEnabled(IsRead(Setting::ATUSettingsPerBin));
    for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
        const auto s = static_cast<Setting>(i);
        if (IsRead(s))
            continue;
        for (QWidget* w : ControlsOf(s))
            w->setEnabled(false);
    }
}

QList<QWidget*> EditConfig::ControlsOf(Setting s) const
{
    QList<QWidget*> widgets;
    for (const QString& name : Ops(s).controls)
        for (const platform::ControlInfo& info : Builder().Controls())
            if (info.name == name)
                if (auto* w = qobject_cast<QWidget*>(info.object.data()))
                    widgets.append(w);
    return widgets;
}

bool EditConfig::Shown(Setting s) const
{
    // A setting on a pane (the function keys, the per-bin values) or shown
    // only (the MAC address) has no rows of its own: its page shows it.
    const QList<QWidget*> widgets = ControlsOf(s);
    return widgets.isEmpty() ||
           std::any_of(widgets.begin(), widgets.end(), [](const QWidget* w) { return !w->isHidden(); });
}

bool EditConfig::isDirty() const
{
    for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
        const auto s = static_cast<Setting>(i);
        if (Exists(s) && IsRead(s) && Ops(s).differs && Ops(s).differs(*this))
            return true;
    }
    return false;
}

void EditConfig::ApplyChanges()
{
    m_linkClosed = false;
    m_writtenLast.clear();
    bool answered = true;
    QList<Setting> notWritten;
    QList<Setting> notTaken;
    QList<Setting> uncleared;
    for (const Setting s : cfgedit::kApplyOrder) {
        const cfgedit::SettingOps& ops = Ops(s);
        // A setting never read is never written: its value as edited would
        // be empty, not the amplifier's.
        if (!Exists(s) || !IsRead(s) || !ops.write || !ops.differs(*this))
            continue;
        // Nothing is sent for an emptied function key, which Apply could
        // only ever send again: it keeps its commands, and says so.
        if (KeyClearRefused(s)) {
            uncleared.append(s);
            continue;
        }
        // After a write that got no answer the later writes are skipped:
        // they are named.
        if (answered && ops.write(*this)) {
            m_writtenLast.append(s);
            continue;
        }
        notWritten.append(s);
        // A value the amplifier answered but did not take is its refusal of
        // that value: the link works, and the later settings are written.
        if (answered && m_writeEnd == WriteEnd::NotTaken)
            notTaken.append(s);
        else
            answered = false;
    }
    // Shown only now, with no exchange out: a message inside one would
    // hold the link for as long as it is read.
    devlink::Telling told;
    if (!uncleared.isEmpty())
        told.Tell(QStringLiteral("%1 cannot be cleared: the VLA2200 has no way to clear a function key.")
                      .arg(cfgedit::Captions(uncleared)),
                  uncleared.size() == 1
                      ? QStringLiteral("The key keeps its commands, shown again. To change them, type other commands.")
                      : QStringLiteral("The keys keep their commands, shown again. To change them, type other "
                                       "commands."));
    if (!answered) {
        QStringList why{QStringLiteral("Not written to the VLA2200: %1.").arg(cfgedit::Captions(notWritten))};
        if (m_linkClosed)
            why << ClosedLinkConcluded();
        told.Tell(m_writeFailure, why.join(QStringLiteral("\n\n")));
    } else if (!notTaken.isEmpty()) {
        told.Tell(QStringLiteral("Not written to the VLA2200: %1.").arg(cfgedit::Captions(notTaken)),
                  QStringLiteral("The VLA2200 answered with a value other than the one sent, so it did not take the "
                                 "edit. The edit is kept: Apply sends it again."));
    }
    told.TellNow(this);
    // Without an answer nothing is committed; what the amplifier did not
    // take stays edited.
    if (answered)
        for (int i = 0; i < static_cast<int>(Setting::Count); ++i) {
            const auto s = static_cast<Setting>(i);
            if (Exists(s) && IsRead(s) && Ops(s).commit && !notTaken.contains(s))
                Ops(s).commit(*this);
        }
    UpdateApply();
}

void EditConfig::UpdateApply()
{
    // Apply stays off while a sequence of exchanges runs.
    if (QPushButton* apply = ApplyButton())
        apply->setEnabled(!m_busy && isDirty());
}

// --- the exchange -------------------------------------------------------

devlink::Waited EditConfig::sendCommandResponse(const QString& cmd, int tries)
{
    Globals::SetStatusText(QStringLiteral("Sent: ") + cmd, true);
    // A write carries its setting's query: the answer is that query's. A
    // complete reply costs no wait: the look comes first. The amplifier's
    // text is one byte a character both ways.
    const devlink::Waited waited = devlink::Ask(devlink::AmpBytes(cmd).value_or(QByteArray()), {.passMs = 10, .looks = tries + 1});
    if (waited.answer.Came())
        Globals::SetStatusText(QStringLiteral("Received: ") + devlink::AmpText(waited.heard), true);
    return waited;
}

devlink::Answer EditConfig::Exchange(const QString& cmd, int minLength)
{
    devlink::Waited waited;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        waited = sendCommandResponse(cmd, kTries);
        if (waited.answer.reply.size() >= std::max(minLength, 1))
            break;
        // The port closed under the wait: no attempt can reach the
        // amplifier, and every one would only keep the user waiting.
        if (waited.Closed()) {
            m_linkClosed = true;
            break;
        }
    }
    return waited.answer;
}

QString EditConfig::QueryReply(const QString& cmd, int minLength)
{
    const devlink::Answer answer = Exchange(cmd, minLength);
    // One byte one character, as the amplifier's display keeps them: a byte
    // beyond ASCII shows as itself and goes back as the same byte.
    const QString reply = devlink::AmpText(answer.reply);
    // Answered, but never readably: the setting stays unread, and the
    // chain goes on.
    m_answeredUnreadably = reply.isEmpty() && answer.unreadable;
    if (reply.isEmpty() && !m_answeredUnreadably) {
        // Nothing to identify again on a link that closed: the loss is the
        // whole window's at once.
        if (m_linkClosed) {
            devlink::ConcludeIfSilent();
            return {};
        }
        const bool wasKnown = !Globals::IsUnknown();
        devlink::Reidentify(1);
        if (wasKnown && Globals::IsUnknown())
            Globals::SetStatusText(devlink::VersionCheckStatusLine(), false);
        return {};
    }
    return reply;
}

bool EditConfig::WriteReply(const QString& prefix, const QString& value, const QString& failure)
{
    const QString query = prefix + QLatin1Char(';');
    const devlink::Answer answer = Exchange(prefix + value + QLatin1Char(';') + query, 1);
    // Shown by the apply, with the settings that were not written.
    m_writeFailure = failure;
    if (answer.reply.isEmpty()) {
        m_writeEnd = WriteEnd::Unanswered;
        return false;
    }
    // The query reports what the amplifier holds after the set: a value it
    // did not take leaves the old one there. Read byte for byte, as sent, so
    // that no byte it replaced passes as the one sent.
    const QString held = cfgedit::ReplyValue(devlink::AmpText(answer.reply), prefix);
    // Compared with the value as it went: a letter and its accent typed
    // went as their one sign.
    m_writeEnd = cfgedit::SameSettingValue(devlink::CommandWord(devlink::AmpBytes(query).value_or(QByteArray())), devlink::ComposedSigns(value), held) ? WriteEnd::Written
                                                                                             : WriteEnd::NotTaken;
    return m_writeEnd == WriteEnd::Written;
}

// --- the buttons ------------------------------------------------------

void EditConfig::SetBusy(bool busy)
{
    m_busy = busy;
    BasePanel()->setEnabled(!busy);
    for (QPushButton* b : {SaveButton(), CancelButton(), HelpButton()})
        b->setEnabled(!busy);
    if (busy)
        ApplyButton()->setEnabled(false);
}

bool EditConfig::RunApply(const QString& status)
{
    if (!cfgedit::EditsWritable(*this))
        return false;
    SetBusy(true);
    StatusLabel()->setText(status);
    ApplyChanges();
    SetBusy(false);
    StatusLabel()->setText(QString());
    UpdateApply();
    return true;
}

void EditConfig::SaveButton_Action(QPushButton*)
{
    if (m_busy)
        return;
    // A setting left unwritten keeps the window open: closing it would
    // drop the edit.
    if (RunApply(QStringLiteral("Saving...")) && !isDirty())
        close();
}

void EditConfig::ApplyButton_Action(QPushButton*)
{
    if (m_busy)
        return;
    RunApply(QStringLiteral("Applying..."));
}

void EditConfig::CancelButton_Action(QPushButton*)
{
    close();
}

void EditConfig::HelpButton_Action(QPushButton*)
{
    if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("EditConfiguration.htm")));
}

void EditConfig::BasePanel_Change(platform::TabPanel* panel)
{
    if (panel->Value() == 0)
        TabPanel1()->setFocus();
    else if (panel->Value() == 1 && TabPanel2())
        TabPanel2()->setFocus();
}

void EditConfig::TabPanel1_Change(platform::TabPanel*) {}

void EditConfig::closeEvent(QCloseEvent* event)
{
    // The open sequence, OK and Apply wait for the amplifier with the
    // event loop running; the window must outlive them.
    if (m_busy) {
        event->ignore();
        return;
    }
    ToolWindow::closeEvent(event);
}
