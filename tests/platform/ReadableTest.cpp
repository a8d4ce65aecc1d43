// Text colours picked for what is under them: a stored colour that reads is
// kept, one that does not is moved toward white on a dark background and
// toward black on a light one, keeping its hue, until it reads.

#include "platform/Readable.h"
#include "platform/WindowBuilder.h"
#include "support/Readability.h"

#include <QLabel>
#include <gtest/gtest.h>

using platform::ReadableOn;
using platform::Rgb;

TEST(Readable, AColourThatReadsIsKeptAndOneThatDoesNotIsMovedUntilItReads)
{
    struct Case {
        unsigned design;
        unsigned under;
        bool kept;
    };
    const Case cases[] = {
        {0x0046D7, 0xEFEFEF, true},  // the Firmware tab's titles on the light tab
        {0xB00000, 0xEFEFEF, true},  // the link's reasons
        {0x008800, 0xFFFFFF, true},  // the tester's echo on white
        {0x000000, 0xFFFFFF, true},
        {0x0046D7, 0x353535, false}, // the same on a dark palette
        {0xB00000, 0x353535, false},
        {0xFF0000, 0x353535, false},
        {0x008800, 0x2A2A2A, false},
        {0x000000, 0x2A2A2A, false},
        {0xFFFFFF, 0xFFFFFF, false}, // the clock's captions on its white panel: black
        {0xFF0000, 0xEFEFEF, false}, // a pure red reads on no light grey
        {0xFFFF66, 0xFFFF66, false},
    };
    for (const Case& c : cases) {
        const QColor picked = ReadableOn(Rgb(c.design), Rgb(c.under));
        const std::string what = Rgb(c.design).name().toStdString() + " on " + Rgb(c.under).name().toStdString();
        EXPECT_GE(testsupport::Contrast(picked, Rgb(c.under)), 4.5) << what;
        EXPECT_EQ(picked == Rgb(c.design), c.kept) << what << " gave " << picked.name().toStdString();
        if (!c.kept && Rgb(c.design).hsvSaturation() > 0 && picked.hsvSaturation() > 0) {
            EXPECT_EQ(picked.hsvHue(), Rgb(c.design).hsvHue()) << what << ": the hue stays";
        } else if (!c.kept) {
            EXPECT_TRUE(picked == Qt::black || picked == Qt::white) << what << ": a grey goes to its end";
        }
    }
}

// A label the builder colours, then put on a panel painted white: the pick
// starts again from the stored colour, not from the earlier pick.
TEST(Readable, AControlPutOnAPaintedPanelIsPickedAgainFromItsDesign)
{
    QWidget window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Rgb(0x353535));
    dark.setColor(QPalette::WindowText, Rgb(0xF0F0F0));
    window.setPalette(dark);
    auto* label = new QLabel(QStringLiteral("PC Date and Time:"), &window);
    QPalette own = label->palette();
    own.setColor(QPalette::WindowText, Rgb(0x000000));
    label->setPalette(own);
    platform::PickStoredTextColours(label);
    const QColor onWindow = label->palette().color(QPalette::WindowText);
    EXPECT_GE(testsupport::Contrast(onWindow, Rgb(0x353535)), 4.5) << onWindow.name().toStdString();
    platform::KeepTextReadable(label, Qt::white);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Rgb(0x000000));
}
