// What the layout fixtures do not show: cue texts, help tags and text
// alignment from the stored property sets, and the keyboard shortcuts of
// the menu bar and the pop-up menu's Change event reaching their members.

#include "mainwindow/Window1.h"
#include "platform/Events.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ShortcutProbe : public Window1 {
    Q_OBJECT
public:
    ShortcutProbe()
        : Window1(DeferConstruction{})
    {
        Construct();
    }
    QStringList calls;

public slots:
    void SerialPortMenu_Change(QComboBox*) { calls << QStringLiteral("SerialPortMenu_Change"); }
    bool WindowMinimize_Action()
    {
        calls << QStringLiteral("WindowMinimize_Action");
        return false;
    }
    bool HelpVLA2200UtilHelp_Action()
    {
        calls << QStringLiteral("HelpVLA2200UtilHelp_Action");
        return false;
    }
};

Qt::Alignment Horizontal(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->alignment() & Qt::AlignHorizontal_Mask;
    if (auto* field = qobject_cast<const QLineEdit*>(w))
        return field->alignment() & Qt::AlignHorizontal_Mask;
    return {};
}

} // namespace

TEST(Window1StoredSettings, CueTextHelpTagAndAlignmentAsStored)
{
    Window1 w;
    ASSERT_TRUE(w.IsBuilt()) << w.BuildError().toStdString();

    EXPECT_EQ(w.IPField()->placeholderText(), "XXX.XXX.XXX.XXX");
    EXPECT_EQ(w.SerialPortMenu()->toolTip(), "Choose port connected to the VLA2200");
    EXPECT_EQ(w.SerialPortMenu()->count(), 0);

    const struct {
        const char* name;
        Qt::Alignment alignment;
    } cases[] = {
        // Read-outs and their captions are right-aligned.
        {"OperateForwardPower", Qt::AlignRight},
        {"OperateFrequency", Qt::AlignRight},
        {"OperateEfficiency", Qt::AlignRight},
        {"OperateForwardPowerLabel", Qt::AlignRight},
        {"OperateTempLabel", Qt::AlignRight},
        {"OperateInputPowerLabel", Qt::AlignRight},
        // The relay totals too.
        {"OperateTFCapacitance", Qt::AlignRight},
        {"OperateTFInductance", Qt::AlignRight},
        // The firmware version read-out is centred in its columns.
        {"StaticText5", Qt::AlignHCenter},
        {"MCUinstalledText", Qt::AlignHCenter},
        {"MCUavailableText", Qt::AlignHCenter},
        // Everything else keeps the left default.
        {"StaticText18", Qt::AlignLeft},
        {"TesterField", Qt::AlignLeft},
        {"FolderPath", Qt::AlignLeft},
    };
    for (const auto& c : cases) {
        const QWidget* widget = w.Builder().Get<QWidget>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(Horizontal(widget), c.alignment) << c.name;
    }
}

TEST(Window1StoredSettings, MenuShortcutsAndPortMenuChangeReachTheirMembersOnce)
{
    ShortcutProbe w;
    ASSERT_TRUE(w.IsBuilt());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(w.calls, QStringList({"WindowMinimize_Action", "HelpVLA2200UtilHelp_Action"}));

    w.calls.clear();
    w.SerialPortMenu()->addItems({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")});
    w.calls.clear(); // filling the empty menu selects its first row
    w.SerialPortMenu()->setCurrentIndex(1);
    EXPECT_EQ(w.calls, QStringList({"SerialPortMenu_Change"}));
}

#include "Window1StoredSettingsTest.moc"
