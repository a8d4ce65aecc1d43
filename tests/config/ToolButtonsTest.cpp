// The main window's Configuration tab runs the configuration tools.

#include "config/ConfigSave.h"
#include "link/Globals.h"
#include "mainwindow/Window1.h"
#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Clicks the four configuration buttons in a fixed order against scripted prompts, which are then
// read back as kind and text, and tries both ways of ending the program while a BusyScope is held.
TEST(ConfigToolButtons, OpenTheirToolsAndTheWindowStaysOpenWhileAFileIsWritten)
{
    Globals::Reset();
    Window1 w;
    w.show();
    platform::ScriptedPrompts& prompts = testsupport::Prompts();
    prompts.Clear();
    for (QPushButton* b : {w.SaveConfig(), w.RestoreConfig(), w.ATUMemoryEraseButton(), w.ResetConfigButton()}) {
        ASSERT_NE(b, nullptr);
        // QAbstractButton::click() does nothing on a disabled button, so the button is enabled
        // first, whatever state the window left it in.
        b->setEnabled(true);
        b->click();
    }
    QStringList seen;
    for (const auto& r : prompts.Records())
        seen << r.kind + QLatin1Char(' ') + r.text;
    // The lists compare in order and length, so a click must leave exactly one record.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("save Save As"), QStringLiteral("open Select VLA2200Config file"),
                                 QStringLiteral("modal Antenna Tuner Memory Erase"),
                                 QStringLiteral("modal Reset Configuration to Factory Default")}));

    {
        // Neither the close box nor Quit ends the program meanwhile.
        const SaveRestoreConfig::BusyScope busy;
        EXPECT_FALSE(w.close());
        ASSERT_NE(w.FileQuit(), nullptr);
        w.FileQuit()->trigger();
        EXPECT_TRUE(w.isVisible());
    }
    Globals::Reset();
}
