// Keys that say what they do, against the simulator: Alt and a macro's
// own digit sends that macro's commands and no other's, as the captions
// stand and as the user renamed them; the configuration editor, with its
// panes, has a key table on every page, and no digit reaches another
// band's field on the bins page.

#include "ShellFixture.h"
#include "TesterFixture.h"

#include "cfgedit/EditConfig.h"
#include "macros/CommandMacroWin.h"
#include "platform/KeyAccess.h"
#include "platform/TabPanel.h"
#include "support/KeyTable.h"

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>

#include <map>

using namespace testertab;

namespace {

const QStringList kCommands = {"^fw;", "^rv;", "^sn;", "^ip;", "^cp;", "^nm;", "^gw;", "^ma;",
                               "^dh;", "^xk;", "^bt;", "^aa;", "^tp;", "^sw;", "^fl;", "^tm;"};

// Alt with `key` pressed where the focus is; the bytes the simulator gets
// from it (none: after a wait for what would have come).
QByteArray SentByAlt(testsupport::SimHarness& sim, Window1& win, Qt::Key key, const QByteArray& expected)
{
    sim.clearLog();
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : &win;
    QTest::keyClick(at, key, Qt::AltModifier);
    if (!expected.isEmpty()) {
        EXPECT_TRUE(sim.waitForReceived(expected)) << "Alt+" << QKeySequence(key).toString().toStdString();
    }
    QTest::qWait(expected.isEmpty() ? 300 : 50); // a click's animation is 100 ms
    return sim.received();
}

// Shows page `page` of `panel`, and the outer pages that hold it.
void ShowPage(platform::TabPanel* panel, int page)
{
    for (QWidget* up = panel->parentWidget(); up; up = up->parentWidget())
        if (auto* outer = qobject_cast<platform::TabPanel*>(up))
            for (int i = 0; i < outer->PageCount(); ++i)
                if (outer->Page(i) && outer->Page(i)->isAncestorOf(panel))
                    outer->SetValue(i);
    panel->SetValue(page);
    QApplication::processEvents();
}

} // namespace

TEST_F(TesterTab, AltAndAMacrosOwnDigitSendsItsCommandsAndNoOtherMacros)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, Channel::Pty);
    win.mCommandMacroCommandText = kCommands;
    win.TesterField()->setFocus();

    // "Macro 1" … "Macro 9": their digits; two digits: a letter or none.
    for (int i = 0; i < 16; ++i) {
        const QChar letter = platform::MarkedLetter(win.CommandMacroButton(i)->text());
        if (i < 9)
            EXPECT_EQ(letter, QChar(u'1' + i)) << win.CommandMacroButton(i)->text().toStdString();
        else
            EXPECT_FALSE(letter.isDigit()) << win.CommandMacroButton(i)->text().toStdString();
    }
    for (int n = 1; n <= 9; ++n) {
        const QByteArray own = kCommands.at(n - 1).toLatin1();
        EXPECT_EQ(SentByAlt(sim, win, static_cast<Qt::Key>(Qt::Key_0 + n), own), own) << "Alt+" << n;
    }
    EXPECT_EQ(SentByAlt(sim, win, Qt::Key_0, {}), "") << "Alt+0: no macro is 0";

    // Renamed in the editor: a caption's own digit or letter, never
    // another's number.
    testsupport::Prompts().QueueModalAction([](QDialog& dialog) {
        auto& editor = dynamic_cast<macros::CommandMacroWin&>(dialog);
        editor.MacroField(0)->setText(QStringLiteral("Tune 1.8 MHz"));
        editor.MacroField(4)->setText(QStringLiteral("Antenna 1"));
        editor.PushButton1()->click();
    });
    win.EditMacrosButton()->click();
    ASSERT_EQ(platform::Unmarked(win.CommandMacroButton(4)->text()), "Antenna 1");
    EXPECT_FALSE(platform::MarkedLetter(win.CommandMacroButton(0)->text()).isDigit());
    win.TesterField()->setFocus();
    const QByteArray fifth = kCommands.at(4).toLatin1();
    EXPECT_EQ(SentByAlt(sim, win, Qt::Key_1, fifth), fifth) << "Alt+1: \"Antenna 1\"";
    EXPECT_EQ(SentByAlt(sim, win, Qt::Key_5, {}), "") << "Alt+5: no caption is 5 now";
}

TEST_F(TesterTab, TheEditorWithItsPanesHasAKeyTableOnEveryPageAndNoDigitReachesAnotherBand)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, Channel::Pty, 3);
    ASSERT_TRUE(testsupport::CheckVersion()); // its firmware has the panes
    QStringList faults;
    int reached = 0;
    QStringList binCaptions;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto* editor = qobject_cast<EditConfig*>(&dialog);
        if (!editor)
            return;
        for (platform::TabPanel* panel : editor->findChildren<platform::TabPanel*>())
            for (int page = 0; page < panel->PageCount(); ++page) {
                ShowPage(panel, page);
                faults << testsupport::KeyTableFaults(
                    QStringLiteral("%1 \"%2\"").arg(panel->objectName(), panel->Captions().value(page)), *editor,
                    reached);
            }
        // The bins page: Alt and a digit takes the focus to the field of
        // the band that is that digit, or nowhere.
        const QList<QLabel*> labels = editor->findChildren<QLabel*>(
            QRegularExpression(QStringLiteral(R"(^ATUSettingsPerBinLabel\[\d+\]$)")));
        ASSERT_FALSE(labels.isEmpty());
        for (platform::TabPanel* panel : editor->findChildren<platform::TabPanel*>())
            for (int page = 0; page < panel->PageCount(); ++page)
                if (panel->Page(page) && panel->Page(page)->isAncestorOf(labels.first()))
                    ShowPage(panel, page);
        QWidget* start = editor->CancelButton();
        for (QLabel* label : labels)
            binCaptions << label->text();
        for (int digit = 0; digit <= 9; ++digit) {
            start->setFocus();
            QTest::keyClick(start, static_cast<Qt::Key>(Qt::Key_0 + digit), Qt::AltModifier);
            QWidget* now = QApplication::focusWidget();
            for (QLabel* label : labels)
                if (const QString band = platform::Unmarked(label->text()).chopped(1);
                    now == label->buddy() && band != QString::number(digit))
                    faults << QStringLiteral("Alt+%1 goes to the %2 m field").arg(digit).arg(band);
        }
        // Each band chosen in turn: the band group and the antenna it
        // prefers keep their letters.
        auto* bands = editor->findChild<QGroupBox*>(QStringLiteral("BandAntennaGroup"));
        auto* preferred = editor->findChild<QGroupBox*>(QStringLiteral("PreferredAntennaGroup"));
        ASSERT_TRUE(bands && preferred);
        for (platform::TabPanel* panel : editor->findChildren<platform::TabPanel*>())
            for (int page = 0; page < panel->PageCount(); ++page)
                if (panel->Page(page) && panel->Page(page)->isAncestorOf(bands))
                    ShowPage(panel, page);
        const QString titles = bands->title() + " / " + preferred->title();
        EXPECT_NE(platform::MarkedLetter(bands->title()), QChar()) << titles.toStdString();
        EXPECT_NE(platform::MarkedLetter(preferred->title()), QChar()) << titles.toStdString();
        for (QRadioButton* band : bands->findChildren<QRadioButton*>()) {
            band->click();
            EXPECT_EQ(bands->title() + " / " + preferred->title(), titles) << band->text().toStdString();
        }
        // The banner's lines, which have no captions of their own.
        for (QWidget* line : {static_cast<QWidget*>(editor->BannerLine1()), static_cast<QWidget*>(editor->BannerLine2())}) {
            bool lettered = false;
            for (QLabel* label : editor->findChildren<QLabel*>())
                lettered |= label->buddy() == line && !platform::MarkedLetter(label->text()).isNull();
            EXPECT_TRUE(lettered) << line->objectName().toStdString() << " has no Alt letter";
        }
        editor->CancelButton()->click();
    });
    win.EditConfigButton()->click();
    EXPECT_GT(reached, 0);
    EXPECT_TRUE(binCaptions.contains("&6:")) << binCaptions.join(' ').toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

namespace {

class ShellKeys : public shelltest::ShellTest {
protected:
    // The main window as the saved preferences `prefs` start it, shown.
    Window1& StartShown(const QList<QPair<QString, QString>>& prefs)
    {
        TavoEasyPrefs::Reset();
        shelltest::WritePrefs(prefs);
        Window1& w = Start();
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    void Close()
    {
        window->mStartup = true; // no preferences written
        window.reset();
    }
};

// The letters of the program's own controls of `window`, on every page,
// and of its menus, in one line: "control=letter ...".
QString ProgramKeys(Window1& window)
{
    QStringList keys;
    for (QAction* menu : window.menuBar()->actions())
        keys << menu->objectName() + "=" + platform::MarkedLetter(menu->text());
    for (const testsupport::KeyRow& row : testsupport::KeyRows(window, true))
        if (!platform::IsUserCaption(row.control))
            keys << row.control->objectName() + "=" + (row.letter.isNull() ? QStringLiteral("-") : QString(row.letter));
    return keys.join(' ');
}

// The key table of every page of the main window's tabs.
QStringList EveryPagesFaults(Window1& window, const QString& when)
{
    QStringList faults;
    int reached = 0;
    for (int page = 0; page < window.TabPanel1()->PageCount(); ++page) {
        window.TabPanel1()->SetValue(page);
        QApplication::processEvents();
        faults << testsupport::KeyTableFaults(
            QStringLiteral("%1, tab \"%2\"").arg(when, window.TabPanel1()->Captions().value(page)), window, reached);
    }
    return faults;
}

} // namespace

// The program's keys, on every page and in the menus, are the same
// whatever the user named the macros, at the start and after a rename in
// the running program: macros named in an earlier run by words that begin
// with the letters of the window's own controls, or by the program's very
// captions, take only letters no control of the program's that shows
// with them has, or none. Every page's key table holds each time.
TEST_F(ShellKeys, TheProgramsKeysAreTheSameWhateverTheMacrosAreCalled)
{
    const QString own = ProgramKeys(StartShown({}));
    Close();
    QStringList clashing;
    QStringList captions;
    for (const char* name : {"Clock", "Edit", "Return", "Port", "Operate", "Firmware", "View", "Window", "Help",
                             "Quit", "Browse", "Default", "Test", "Network", "Save", "Restore"})
        clashing << QString::fromLatin1(name);
    for (const char* caption : {"Clear", "Edit Macros", "Edit Configuration", "Save Configuration",
                                "Refresh Port List", "Test Communications", "Set Date and Time", "Check Versions Now",
                                "Display Fault Table", "ATU Memory Erase", "Reset Configuration", "Network Server",
                                "Browse", "Default", "File", "Help"})
        captions << QString::fromLatin1(caption);

    const struct {
        const QStringList& named;
        const QStringList& renamed;
    } runs[] = {{clashing, captions}, {captions, clashing}};
    for (const auto& run : runs) {
        QList<QPair<QString, QString>> prefs;
        for (int i = 0; i < 16; ++i)
            prefs << QPair<QString, QString>(QStringLiteral("Macro%1Button").arg(i + 1), run.named.at(i));
        Window1& w = StartShown(prefs);
        ASSERT_EQ(platform::Unmarked(w.CommandMacroButton(0)->text()), run.named.first());
        EXPECT_EQ(ProgramKeys(w), own) << "named " << run.named.join(", ").toStdString();
        QStringList faults = EveryPagesFaults(w, QStringLiteral("at the start"));

        testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
            auto& editor = dynamic_cast<macros::CommandMacroWin&>(dialog);
            for (int i = 0; i < 16; ++i)
                editor.MacroField(i)->setText(run.renamed.at(i));
            editor.PushButton1()->click();
        });
        w.TabPanel1()->SetValue(4);
        w.EditMacrosButton()->click();
        ASSERT_EQ(platform::Unmarked(w.CommandMacroButton(0)->text()), run.renamed.first());
        EXPECT_EQ(ProgramKeys(w), own) << "renamed " << run.renamed.join(", ").toStdString();
        faults << EveryPagesFaults(w, QStringLiteral("after a rename"));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        Close();
    }
}
