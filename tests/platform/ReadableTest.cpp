// Text colours picked for what is under them: a stored colour that reads is
// kept, one that does not is moved toward white on a dark background and
// toward black on a light one, keeping its hue, until it reads.

#include "platform/Controls.h"
#include "platform/Readable.h"
#include "platform/TabPanel.h"
#include "platform/WindowBuilder.h"
#include "support/Readability.h"

#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <cstdlib>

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

// A desktop that gives each control a whole palette of its own, in no
// particular order (qt6ct does, switching its scheme): each control of the
// program gives its design colours again and picks its text for the ground
// the new palette draws under it, whether its tab panel has had the new
// palette yet or not.
TEST(Readable, EachControlKeepsItsDesignWhenTheDesktopGivesItAWholePalette)
{
    const QPalette dark = testsupport::DarkPalette();
    for (const bool panelFirst : {true, false}) {
        SCOPED_TRACE(panelFirst ? "the panel first" : "the controls first");
        QWidget window;
        auto* panel = new platform::TabPanel(&window);
        panel->SetCaptions({QStringLiteral("One"), QStringLiteral("Two")});
        panel->setGeometry(0, 0, 300, 200);
        auto* caption = new platform::Label(panel->Page(0));
        caption->setText(QStringLiteral("Firmware"));
        platform::SetDesignColour(caption, QPalette::WindowText, Rgb(0x0046D7));
        auto* display = new platform::TextArea(panel->Page(0));
        platform::SetDesignColour(display, QPalette::Text, Rgb(0x000000));
        platform::SetDesignColour(display, QPalette::Base, Rgb(0xD7EAFF));
        for (QWidget* control : std::initializer_list<QWidget*>{caption, display})
            platform::PickStoredTextColours(control);

        const QList<QWidget*> controls = {caption, display};
        if (panelFirst)
            panel->setPalette(dark);
        for (QWidget* control : controls)
            control->setPalette(dark);
        if (!panelFirst)
            panel->setPalette(dark);
        window.setPalette(dark);

        EXPECT_EQ(display->palette().color(QPalette::Base), Rgb(0xD7EAFF));
        EXPECT_EQ(display->palette().color(QPalette::Text), Rgb(0x000000));
        const QColor page = panel->PageColour();
        const QColor text = caption->palette().color(QPalette::WindowText);
        EXPECT_GE(testsupport::Contrast(text, page), 4.5) << text.name().toStdString() << " on " << page.name().toStdString();
        EXPECT_EQ(text.hsvHue(), Rgb(0x0046D7).hsvHue()) << text.name().toStdString();
    }
}

// The echo's stretches of a text area follow its base: wherever the reader
// scrolls, each echo in view is drawn in a colour that reads on the base now
// (the pixels say so too), a reply written after an echo keeps the area's
// colour, and the switch changes no stretch of the text and records no undo
// step, however long it is.
TEST(Readable, AStretchColouredFromADesignFollowsTheBaseWithoutTouchingTheText)
{
    platform::TextArea area;
    area.resize(300, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const QColor green = Rgb(0x008800);
    const int lines = 200;
    QTextCursor end(area.document());
    for (int line = 0; line < lines; ++line) {
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\n^fw;"), area.DesignFormat(green));
        end.insertText(QStringLiteral("^FW1;"), QTextCharFormat());
    }
    int changes = 0;
    QObject::connect(area.document(), &QTextDocument::contentsChange, &area, [&] { ++changes; });
    const int undo = area.document()->availableUndoSteps();
    QScrollBar* bar = area.verticalScrollBar();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light again");
        area.setPalette(dark ? testsupport::DarkPalette() : QPalette());
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(area.document()->availableUndoSteps(), undo);
        const QColor base = area.palette().color(QPalette::Base);
        const QColor text = area.palette().color(QPalette::Text);
        QSet<int> echoes;
        for (int at = bar->minimum();; at += bar->pageStep()) {
            bar->setValue(std::min(at, bar->maximum()));
            for (QTextBlock block = area.document()->begin(); block.isValid(); block = block.next()) {
                if (!testsupport::InView(&area, block))
                    continue;
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QColor colour = testsupport::DrawnColour(&area, it.fragment());
                    if (it.fragment().text() == QLatin1String("^fw;")) {
                        echoes.insert(block.blockNumber());
                        ASSERT_GE(testsupport::Contrast(colour, base), 4.5) << colour.name().toStdString();
                        ASSERT_EQ(colour.hsvHue(), green.hsvHue()) << colour.name().toStdString();
                    } else {
                        ASSERT_EQ(colour.name().toStdString(), text.name().toStdString())
                            << it.fragment().text().toStdString();
                    }
                }
            }
            if (bar->value() >= bar->maximum())
                break;
        }
        EXPECT_EQ(echoes.size(), lines);

        // The last echo as drawn: its most solid pixel (the one furthest
        // from the base) in the colour picked now, not the one it was
        // written with.
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::StartOfBlock);
        QTextCursor echo = end;
        echo.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
        const QImage image =
            area.viewport()->grab(area.cursorRect(end).united(area.cursorRect(echo))).toImage();
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QColor solid = base;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (distance(image.pixelColor(x, y), base) > distance(solid, base))
                    solid = image.pixelColor(x, y);
        const QColor now = testsupport::DrawnColour(&area, area.document()->lastBlock().begin().fragment());
        EXPECT_LE(distance(solid, now), 32) << solid.name().toStdString() << " drawn, " << now.name().toStdString();
        if (now != green) {
            EXPECT_LT(distance(solid, now), distance(solid, green)) << solid.name().toStdString();
        }
    }

    // A reply that comes after the switch, right after its echo, is drawn in
    // the area's colour, not the echo's.
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n^sn;"), area.DesignFormat(green));
    area.setPalette(testsupport::DarkPalette());
    end.insertText(QStringLiteral("^SN12345;"), QTextCharFormat());
    const QTextBlock last = area.document()->lastBlock();
    ASSERT_EQ(last.text(), QStringLiteral("^sn;^SN12345;"));
    for (auto it = last.begin(); !it.atEnd(); ++it) {
        const QColor colour = testsupport::DrawnColour(&area, it.fragment());
        if (it.fragment().text() == QLatin1String("^sn;"))
            EXPECT_NE(colour.name().toStdString(), green.name().toStdString());
        else
            EXPECT_EQ(colour.name().toStdString(), area.palette().color(QPalette::Text).name().toStdString())
                << it.fragment().text().toStdString();
    }
}
