/*
 * Checks the main window's layout as text, where the dump of each panel's controls must equal a
 * stored fixture, and as PNG pictures of the tabs, where only the saving is checked and the look
 * is left to a person.
 */
#include "mainwindow/Window1.h"
#include "platform/Events.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using platform::ControlInfo;

namespace {

QString ReadFixture(const QString& name)
{
    QFile f(QStringLiteral(VLA_MAINWINDOW_FIXTURES "/%1.layout").arg(name));
    // An unreadable fixture gives a marker text, so the comparison fails and shows which one it
    // was.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing fixture %1>").arg(name);
    return QString::fromUtf8(f.readAll());
}

QString TabDump(const Window1& w, int panel)
{
    // Panel 0 takes only controls without a parent; the others take nested controls too.
    return platform::LayoutDump(w.Builder(), [panel](const ControlInfo& info) {
        return info.panel == panel && (panel != 0 || info.parent.isEmpty());
    });
}

} // namespace

TEST(Window1Layout, EachTabMatchesItsStoredLayout)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt()) << w.BuildError().toStdString();
    w.show();
    const struct {
        int panel;
        const char* fixture;
    } tabs[] = {{0, "window"}, {1, "port"}, {2, "firmware"}, {3, "operate"}, {4, "configuration"}, {5, "commandtester"}};
    for (const auto& tab : tabs)
        EXPECT_EQ(TabDump(w, tab.panel).toStdString(), ReadFixture(tab.fixture).toStdString()) << tab.fixture;
}

TEST(Window1Layout, WritesAPictureOfEachTab)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt());
    w.show();
    const QStringList names = {"port", "firmware", "operate", "configuration", "commandtester"};
    QDir().mkpath(testsupport::OutputFolder());
    // Two display lines of the amplifier's width, to judge legibility.
    w.OperateDisplay()->setPlainText(QStringLiteral("14.074MHz  ANT1\nOPER  1500W 1.2"));
    // Names stay in tab order, as the index selects the tab: "port" is 0 here but panel 1 in the
    // dumps.
    for (int tab = 0; tab < names.size(); ++tab) {
        w.TabPanel1()->SetValue(tab);
        platform::DoEvents(-1);
        const QString path = QDir(testsupport::OutputFolder()).filePath("window1-" + names[tab] + ".png");
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
}
