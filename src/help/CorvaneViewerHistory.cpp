// Moving through the page history: Back, Next, Home and the history menu.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "platform/Prompts.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>

CorvaneHistory::CorvaneHistory(CorvaneViewer* owner, QObject* parent)
    : QAction(parent)
    , m_owner(owner)
{
    // Needed for the tick that AddCvHistoryMenu puts on the current entry: an action that is not
    // checkable shows none.
    setCheckable(true);
    connect(this, &QAction::triggered, this, [this] { Action(); });
}

void CorvaneHistory::Constructor(const QString& title, const QString& file)
{
    mPageTitle = title;
    mPageFile = file;
}

bool CorvaneHistory::Action()
{
    // Set before the checks, so an entry whose page has gone still counts as run and
    // ShowCvHistoryMenu does not trigger it a second time.
    m_acted = true;
    // The page may have gone since the menu was built: then nothing.
    if (!mPageFile.isEmpty() && QFileInfo::exists(mPageFile) && m_owner && !m_owner->IsClosed())
        m_owner->LoadHistoryTopic(mPageTitle, mPageFile);
    return true;
}

// Back, Next, Home and the history menu all load through here. After a successful load the
// contents list is rebuilt around the page and then `shown` runs; a failed load does neither.
void CorvaneViewer::showHistoryPage(const QString& page, bool addHistory, std::function<void()> shown)
{
    if (page.isEmpty()) {
        // With no page to load, `shown` still runs, so Back and Next settle their position and
        // button states at once.
        if (shown)
            shown();
        return;
    }
    LoadHelpFile(page, addHistory, false, QString(), [this, page, shown = std::move(shown)](bool ok) {
        if (!ok)
            return;
        ListTOC(page);
        if (shown)
            shown();
    });
}

bool CorvaneViewer::BtnBack_MouseDown(help::PaintCanvas*, int, int)
{
    if (!IsBackHistory)
        return false;
    // Index 0 is the front of the history, and Back moves to higher indexes, up to u - 1. With
    // four elements u is 3: presses from 0 reach 1 and then 2, where IsBackHistory goes off.
    const qint64 u = static_cast<qint64>(HistoryFile.size()) - 1;
    const qint64 num = HistoryNum < u - 1 ? HistoryNum + 1 : HistoryNum;
    const QString page = num >= 0 && num <= u - 1 ? HistoryFile[static_cast<size_t>(num)] : QString();
    // The history moves once the page is shown: a page the view refuses
    // leaves it where it stood.
    showHistoryPage(page, false, [this, num] {
        // Counted again because the load may end after the press, when the history can have
        // another length.
        const qint64 last = static_cast<qint64>(HistoryFile.size()) - 1;
        HistoryNum = num;
        IsNextHistory = last > 1 && HistoryNum != 0;
        PaintNext();
        if (HistoryNum == last - 1)
            IsBackHistory = false;
        else if (HistoryNum < last - 1)
            IsBackHistory = true;
        PaintBack();
    });
    return false;
}

bool CorvaneViewer::BtnNext_MouseDown(help::PaintCanvas*, int, int)
{
    if (!IsNextHistory)
        return false;
    const qint64 u = static_cast<qint64>(HistoryFile.size()) - 1;
    // The mirror of Back: one step towards index 0, where the position stays. Both pass false for
    // addHistory, as they only move within the list.
    const qint64 num = HistoryNum > 0 ? HistoryNum - 1 : HistoryNum;
    const QString page = num >= 0 && num <= u ? HistoryFile[static_cast<size_t>(num)] : QString();
    showHistoryPage(page, false, [this, num] {
        const qint64 last = static_cast<qint64>(HistoryFile.size()) - 1;
        HistoryNum = num;
        if (HistoryNum == last - 1)
            IsBackHistory = false;
        else if (HistoryNum < last - 1)
            IsBackHistory = true;
        PaintBack();
        IsNextHistory = last > 1 && HistoryNum != 0;
        PaintNext();
    });
    return false;
}

bool CorvaneViewer::BtnHome_MouseDown(help::PaintCanvas*, int, int)
{
    showHistoryPage(HomePage, true);
    return false;
}

bool CorvaneViewer::BtnHistory_MouseDown(help::PaintCanvas*, int, int)
{
    ShowCvHistoryMenu();
    return false;
}

QMenu* CorvaneViewer::BuildCvHistoryMenu()
{
    if (!IsBackHistory && !IsNextHistory)
        return nullptr;
    // The entries have the old menu as their parent and go with it. Deleting it here, not after
    // the pop-up, keeps the chosen entry alive for ShowCvHistoryMenu.
    delete CvHistoryMenu;
    CvHistoryMenu = new QMenu(this);
    const qint64 u = static_cast<qint64>(HistoryFile.size()) - 1;
    // At most the fifteen entries nearest the front; Back reaches the rest.
    const qint64 last = std::min<qint64>(u, 14);
    // An empty history makes `last` -1 and adds nothing. Skipped empty files still count in i, so
    // the tick is matched against the true position.
    for (qint64 i = 0; i <= last; ++i) {
        const auto at = static_cast<size_t>(i);
        if (!HistoryFile[at].isEmpty())
            AddCvHistoryMenu(HistoryTitle.value(static_cast<qsizetype>(i)), HistoryFile[at], i);
    }
    return CvHistoryMenu;
}

void CorvaneViewer::AddCvHistoryMenu(const QString& title, const QString& page, qint64 index)
{
    auto* item = new CorvaneHistory(this, CvHistoryMenu);
    item->Constructor(title, page);
    // A menu reads "&" as the mark of a shortcut key: doubled, it shows.
    item->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    item->setChecked(index == HistoryNum);
    CvHistoryMenu->addAction(item);
}

void CorvaneViewer::ShowCvHistoryMenu()
{
    QMenu* menu = BuildCvHistoryMenu();
    if (!menu)
        return;
    // The window can be deleted while the menu is up, taking the menu and its entries with it; the
    // guard then reads null and nothing is triggered.
    QPointer<CorvaneViewer> guard(this);
    auto* chosen = qobject_cast<CorvaneHistory*>(platform::prompts().PopUpMenu(*menu, QCursor::pos()));
    // A real pop-up has run the item already; a scripted one only names it.
    if (guard && chosen && !chosen->Acted())
        chosen->trigger();
}

void CorvaneViewer::LoadHistoryTopic(const QString&, const QString& page)
{
    showHistoryPage(page, true);
}
