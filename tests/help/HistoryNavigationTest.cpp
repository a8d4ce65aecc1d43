#include "HelpFixture.h"

#include <QMenu>
#include <QTest>

using helptest::HelpFixture;
using helptest::Settle;
using helptest::WriteFile;

namespace {

class HistoryNavigation : public HelpFixture {
protected:
    void SetUp() override
    {
        HelpFixture::SetUp();
        // Pages named by letters, titled by their letters; H is the home page.
        QByteArray toc = "<helpbook>";
        for (const char* letter : {"H", "A", "B", "C"}) {
            WriteFile(book + "/" + letter + ".htm",
                      QByteArray("<html><body><p>Page ") + letter + "</p></body></html>");
            toc += QByteArray("<page name=\"") + letter + "\" source=\"" + letter + ".htm\"/>";
        }
        WriteFile(book + "/cvtoc.xml", toc + "</helpbook>");
        engine->HomePage = "H.htm";
    }

    QString Letters(const CorvaneViewer& v) const
    {
        QString out;
        for (const QString& f : v.HistoryFile)
            out += f.isEmpty() ? QStringLiteral("·") : QFileInfo(f).completeBaseName();
        return out;
    }
    QString Shown(const CorvaneViewer& v) const
    {
        const QString text = v.HelpView()->toPlainText();
        return text.startsWith("Page ") ? text.mid(5, 1) : text;
    }
    QStringList MenuTexts(QMenu* menu) const
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text() + (a->isChecked() ? "*" : "");
        return out;
    }
};

} // namespace

TEST_F(HistoryNavigation, TheWorkedExampleRowByRow)
{
    CorvaneViewer* v = Open("H.htm");
    ASSERT_NE(v, nullptr);
    const auto topic = [&](const char* letter) {
        v->LoadHelpFile(book + "/" + letter + ".htm", true, false, {});
    };
    const auto back = [&] { v->BtnBack_MouseDown(v->BtnBack(), 1, 1); };
    const auto next = [&] { v->BtnNext_MouseDown(v->BtnNext(), 1, 1); };
    const auto fromMenu = [&](const char* title) {
        QMenu* menu = v->BuildCvHistoryMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == title) {
                a->trigger();
                return;
            }
        FAIL() << "no item " << title;
    };
    const auto home = [&] { v->BtnHome_MouseDown(v->BtnHome(), 1, 1); };
    struct Row {
        std::function<void()> action;
        const char* history;
        int num;
        bool back, next;
        const char* shown;
    };
    const Row rows[] = {
        {[] {}, "H·", 0, false, false, "H"},
        {[&] { topic("A"); }, "AH·", 0, true, false, "A"},
        {[&] { topic("B"); }, "BAH·", 0, true, false, "B"},
        {back, "BAH·", 1, true, true, "A"},
        {back, "BAH·", 2, false, true, "H"},
        {back, "BAH·", 2, false, true, "H"},
        {next, "BAH·", 1, true, true, "A"},
        {[&] { topic("C"); }, "BCAH·", 1, true, true, "C"},
        {next, "BCAH·", 0, true, false, "B"},
        {[&] { fromMenu("A"); }, "ABCAH·", 0, true, false, "A"},
        {home, "HABCAH·", 0, true, false, "H"},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        r.action();
        Settle();
        EXPECT_EQ(Letters(*v), r.history);
        EXPECT_EQ(v->HistoryNum, r.num);
        EXPECT_EQ(v->IsBackHistory, r.back);
        EXPECT_EQ(v->IsNextHistory, r.next);
        EXPECT_EQ(Shown(*v), r.shown);
        EXPECT_FALSE(v->IsCVLink);
        if (n == 8) {
            QMenu* menu = v->BuildCvHistoryMenu();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(MenuTexts(menu), (QStringList{"B", "C*", "A", "H"}));
        }
    }
}

TEST_F(HistoryNavigation, TheMenuListsFifteenAndBackReachesAll)
{
    CorvaneViewer* v = Open("H.htm");
    ASSERT_NE(v, nullptr);
    // A new window: nothing to go to, no menu.
    v->BtnBack_MouseDown(v->BtnBack(), 1, 1);
    v->BtnNext_MouseDown(v->BtnNext(), 1, 1);
    EXPECT_EQ(v->HistoryNum, 0);
    v->BtnHistory_MouseDown(v->BtnHistory(), 1, 1);
    EXPECT_TRUE(testsupport::Prompts().Menus().empty());
    EXPECT_EQ(v->BuildCvHistoryMenu(), nullptr);

    for (int i = 0; i < 19; ++i) {
        const QString page = book + QStringLiteral("/p%1.htm").arg(i);
        WriteFile(page, "<html><body>p</body></html>");
        v->LoadHelpFile(page, true, false, {});
        Settle();
    }
    ASSERT_EQ(v->HistoryFile.size(), 21u);
    // The pop-up goes through the prompts; the choice runs the item.
    testsupport::Prompts().QueueMenuChoice("p17.htm");
    v->BtnHistory_MouseDown(v->BtnHistory(), 1, 1);
    ASSERT_EQ(testsupport::Prompts().Menus().size(), 1u);
    EXPECT_EQ(testsupport::Prompts().Menus()[0].size(), 15u);
    Settle();
    EXPECT_EQ(v->HistoryFile[0], book + "/p17.htm");
    EXPECT_EQ(v->HistoryFile.size(), 22u);
    int steps = 0;
    while (v->IsBackHistory && steps < 50) {
        v->BtnBack_MouseDown(v->BtnBack(), 1, 1);
        Settle();
        ++steps;
    }
    EXPECT_EQ(v->HistoryNum, 20);
    EXPECT_EQ(Shown(*v), "H");

    // An entry whose page has gone does nothing.
    QMenu* menu = v->BuildCvHistoryMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QFile::remove(book + "/p10.htm"));
    const size_t before = v->HistoryFile.size();
    int chosen = 0;
    for (QAction* a : menu->actions())
        if (a->text() == "p10.htm") {
            a->trigger();
            ++chosen;
        }
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(v->HistoryFile.size(), before);
    EXPECT_EQ(Shown(*v), "H");

    // Home on the home page makes a second entry for it.
    v->BtnHome_MouseDown(v->BtnHome(), 1, 1);
    Settle();
    v->BtnHome_MouseDown(v->BtnHome(), 1, 1);
    Settle();
    EXPECT_EQ(v->HistoryFile[20], book + "/H.htm");
    EXPECT_EQ(v->HistoryFile[21], book + "/H.htm");
}

TEST_F(HistoryNavigation, AnAmpersandInATitleIsShownNotTakenForAShortcut)
{
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"H\" source=\"H.htm\"/>"
                                   "<page name=\"Tuning &amp; Matching\" source=\"A.htm\"/></helpbook>");
    CorvaneViewer* v = Open("H.htm");
    ASSERT_NE(v, nullptr);
    v->LoadHelpFile(book + "/A.htm", true, false, {});
    Settle();
    QMenu* menu = v->BuildCvHistoryMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // What the menu shows: the text with its shortcut marks taken out.
    EXPECT_EQ(menu->actions()[0]->iconText(), "Tuning & Matching");
    testsupport::Prompts().QueueMenuChoice(menu->actions()[0]->text());
    v->BtnHistory_MouseDown(v->BtnHistory(), 1, 1);
    Settle();
    EXPECT_EQ(v->HistoryTitle.front(), "Tuning & Matching");
    EXPECT_EQ(Shown(*v), "A");
}

namespace {

// A click on the row titled `title` of `list`, as the user makes it.
void ClickRow(help::HelpListBox* list, const QString& title)
{
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->Cell(row, 0) == title) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->Row(row)).center());
            return;
        }
    ADD_FAILURE() << "no row " << title.toStdString();
}

void Press(help::PaintCanvas* button)
{
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
}

} // namespace

// A page the view refuses is entered in the history by no road, and Back
// and Next never move the history onto one: the window keeps the page it
// shows, and the history, Back and Next stand as they stood. The page is
// one whose layout never ends, refused under a deadline it passes at once
// on any machine; it is an ordinary page while the history is made, and
// each road comes an hour after the one before, so that it is measured
// (and refused) afresh, not held from the road before.
TEST_F(HistoryNavigation, ARefusedPageIsEnteredByNoRoadAndNeverStoodOn)
{
    helptest::StandingClock clock;
    WriteFile(book + "/cvtoc.xml", "<helpbook><page name=\"H\" source=\"H.htm\"/><page name=\"A\" source=\"A.htm\"/>"
                                   "<page name=\"B\" source=\"B.htm\"/><page name=\"Refused\" source=\"R.htm\"/>"
                                   "</helpbook>");
    WriteFile(book + "/cvindex.xml", "<helpindex><topic name=\"Refused\" source=\"R.htm\"/></helpindex>");
    const auto ordinary = [this] { WriteFile(book + "/R.htm", "<html><body><p>Page R</p></body></html>"); };
    const auto neverLaidOut = [this] {
        WriteFile(book + "/R.htm",
                  "<html><body>" + QByteArray("<table><tr><td>").repeated(30) + "Page R</body></html>");
    };
    // Where the history stands, and the page shown.
    const auto state = [this](const CorvaneViewer& v) {
        return QStringLiteral("%1 %2 #%3%4%5 shows %6")
            .arg(Letters(v), v.HistoryTitle.join(','), QString::number(v.HistoryNum),
                 v.IsBackHistory ? " back" : "", v.IsNextHistory ? " next" : "", Shown(v))
            .toStdString();
    };
    const struct {
        const char* road;
        std::function<void(CorvaneViewer*)> before; // the history made, R still ordinary
        std::function<void(CorvaneViewer*)> go;
        bool opensAWindow;
    } roads[] = {
        {"its contents row", {}, [](CorvaneViewer* v) { ClickRow(v->HelpList(), "Refused"); }, false},
        {"its index entry", {},
         [](CorvaneViewer* v) {
             Press(v->BtnIndex());
             ClickRow(v->IndexList(), "Refused");
         },
         false},
        {"its search hit", {},
         [](CorvaneViewer* v) {
             Press(v->BtnSearch());
             QTest::keyClicks(v->SearchField(), QStringLiteral("Refused"));
             QTest::mouseClick(v->SearchBtn(), Qt::LeftButton);
             ClickRow(v->SearchList(), "Refused");
         },
         false},
        {"Back onto it", {}, [](CorvaneViewer* v) { Press(v->BtnBack()); }, false},
        {"Next onto it",
         [](CorvaneViewer* v) {
             for (int i = 0; i < 2; ++i) {
                 Press(v->BtnBack());
                 Settle();
             }
         },
         [](CorvaneViewer* v) { Press(v->BtnNext()); }, false},
        {"a window's first page", {}, [this](CorvaneViewer*) { engine->Run(book + "/R.htm"); }, true},
        {"a window's first search hit", {}, [this](CorvaneViewer*) { engine->Run(SearchTerm{"Refused"}); }, true},
    };
    // The hour of the road taken; the refusal is measured again a minute
    // after the clock's 20:13:05 of that hour.
    int hours = 0;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        clock.Advance(3600);
        const QString measuredAgainFrom = QTime(20, 14, 5).addSecs(3600 * ++hours).toString("HH:mm:ss");
        ordinary();
        CorvaneViewer* v = Open("H.htm");
        ASSERT_NE(v, nullptr);
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
        for (const char* title : {"A", "Refused", "B"}) {
            ClickRow(v->HelpList(), title);
            Settle();
        }
        ASSERT_EQ(state(*v), "BRAH· B,Refused,A,H, #0 back shows B");
        if (r.before)
            r.before(v);
        const std::string before = state(*v);
        neverLaidOut();
        testsupport::Prompts().Clear();
        {
            const help::ScopedLayoutBounds bounds({200, helptest::kRoomyBounds.stallMs, help::kLayoutMemory});
            r.go(v);
            Settle();
        }
        if (r.opensAWindow) {
            v = CorvaneGlobals::OpenViewers().value(0);
            ASSERT_NE(v, nullptr);
        }
        // A new window's: no page, nothing to go back or forward to.
        EXPECT_EQ(state(*v), r.opensAWindow ? "·  #0 shows " : before);
        EXPECT_EQ(Alerts().join('|'), "HTMLViewer.Error (-1103): The page would take too long to lay out; it will be "
                                      "measured again from "
                                          + measuredAgainFrom + " on: " + book + "/R.htm");
    }
}
