/*
 * Drives the controls the way a user and the program would, with synthetic mouse and key events
 * and with their setters, then checks state, signals and painted pixels. The radio button tests
 * lean on one rule: buttons under the same parent form a group, and nothing outside that parent
 * affects it. Tests that depend on keyboard focus show and activate their window and wait for it
 * first, since focus does not settle in an inactive window. Each test builds its own widgets, so
 * only application-wide state such as the clipboard outlives one.
 */
#include "platform/Controls.h"
#include "platform/Events.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// On the indicator: Qt's buttons take clicks on the mark and caption only.
void Click(QWidget* button)
{
    // Six pixels in from the left edge and halfway down: (6, 10) for a button 20 high.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Three radio buttons on one parent and a lone lamp on another.
struct RadioFixture {
    // The buttons sit at y 0, 25 and 50, so they do not overlap and a click reaches just one. All
    // children exist before the root is shown, because showing a parent also shows the children it
    // has by then.
    RadioFixture()
    {
        root.resize(300, 200);
        for (int i = 0; i < 3; ++i) {
            group[i] = new RadioButton(&groupParent);
            group[i]->setGeometry(0, 25 * i, 100, 20);
            group[i]->setText(QStringLiteral("G%1").arg(i));
        }
        lamp = new RadioButton(&lampParent);
        lamp->setGeometry(0, 0, 100, 20);
        lamp->setText(QStringLiteral("Lamp"));
        groupParent.setGeometry(0, 0, 150, 100);
        lampParent.setGeometry(150, 0, 150, 100);
        root.show();
    }
    // The order of these members matters. The root is built first, as the two parents take its
    // address, and is destroyed last; by then they have removed themselves from its child list, so
    // it does not try to delete them.
    QWidget root;
    QWidget groupParent{&root};
    QWidget lampParent{&root};
    // Owned by their Qt parents, which delete them; the fixture keeps the pointers just for
    // access.
    RadioButton* group[3] = {};
    RadioButton* lamp = nullptr;
};

} // namespace

TEST(RadioButton, ClickSelectsWithinItsParentOnlyAndNeverClears)
{
    RadioFixture f;
    // The lamp is lit first, so that a selection reaching across parents would put it out when the
    // group is clicked.
    Click(f.lamp);
    Click(f.group[1]);
    EXPECT_TRUE(f.group[1]->Value());
    EXPECT_TRUE(f.lamp->Value()) << "another parent's button is another group";

    Click(f.group[2]);
    EXPECT_FALSE(f.group[1]->Value());
    EXPECT_TRUE(f.group[2]->Value());

    // A second click leaves a lit button lit, in a group and alone.
    Click(f.group[2]);
    Click(f.lamp);
    EXPECT_TRUE(f.group[2]->Value());
    EXPECT_TRUE(f.lamp->Value());
}

// A screen reader hears each as a radio button, the lone lamp too.
TEST(RadioButton, IsARadioButtonToAScreenReader)
{
    RadioFixture f;
    for (RadioButton* b : {f.group[0], f.group[1], f.group[2], f.lamp})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->role(), QAccessible::RadioButton) << b->text().toStdString();
}

TEST(RadioButton, CodeSetsAndClearsAnyButton)
{
    RadioFixture f;
    // Lights the first button so that the next line has something to clear.
    f.group[0]->SetValue(true);
    f.group[1]->setChecked(true); // Qt's own setter groups too
    EXPECT_FALSE(f.group[0]->Value());
    EXPECT_TRUE(f.group[1]->Value());
    f.group[1]->SetValue(false); // Qt would refuse to clear the checked one
    EXPECT_FALSE(f.group[1]->Value());
    f.lamp->SetValue(true);
    f.lamp->SetValue(false);
    EXPECT_FALSE(f.lamp->Value());
}

TEST(RadioButton, ArrowKeysDoNotMoveTheSelection)
{
    RadioFixture f;
    f.root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.root));
    f.group[0]->SetValue(true);
    f.group[0]->setFocus();
    // Each key is sent to the first button itself, even if an earlier one moved the focus, so all
    // four directions are tried from the selected button.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left})
        QTest::keyClick(f.group[0], key);
    EXPECT_TRUE(f.group[0]->Value());
    EXPECT_FALSE(f.group[1]->Value());
    EXPECT_FALSE(f.group[2]->Value());
}

TEST(RadioButton, ActionIsRaisedWhenAButtonBecomesSelected)
{
    RadioFixture f;
    QSignalSpy first(f.group[0], &RadioButton::Action);
    QSignalSpy second(f.group[1], &RadioButton::Action);
    f.group[0]->SetValue(true);             // by code
    Click(f.group[1]); // by a click; clears the first
    Click(f.group[1]); // already selected: no change
    // The first button changed twice, on by code and off by the click on its neighbour, yet counts
    // one: being cleared raises no Action.
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 1);
}

TEST(CheckBox, OnlyCodeCanSetTheMixedState)
{
    QWidget root;
    auto* box = new CheckBox(&root);
    box->setGeometry(0, 0, 100, 20);
    root.show();
    // Attached before the first SetState, so the change made by code is counted too.
    QSignalSpy action(box, &CheckBox::Action);

    box->SetState(CheckBox::State::Indeterminate);
    EXPECT_EQ(box->GetState(), CheckBox::State::Indeterminate);
    // The first click leaves the mixed state for Checked, and later ones alternate. Four clicks
    // are enough to catch a three-state cycle, which would come back to the mixed state on the
    // third.
    const CheckBox::State expected[] = {CheckBox::State::Checked, CheckBox::State::Unchecked,
                                        CheckBox::State::Checked, CheckBox::State::Unchecked};
    for (CheckBox::State state : expected) {
        Click(box);
        EXPECT_EQ(box->GetState(), state);
    }
    EXPECT_EQ(action.count(), 5); // the code's change and the four clicks
}

TEST(UpDownArrows, ActOnPressAndRepeatWhileHeld)
{
    QWidget root;
    auto* arrows = new UpDownArrows(&root);
    // In a height of 23, y 4 falls on the upper arrow and y 19 on the lower one.
    arrows->setGeometry(0, 0, 13, 23);
    root.show();
    QSignalSpy up(arrows, &UpDownArrows::Up);
    QSignalSpy down(arrows, &UpDownArrows::Down);

    QTest::mousePress(arrows, Qt::LeftButton, {}, QPoint(6, 4));
    EXPECT_EQ(up.count(), 1) << "acts on the press, before any release";
    // Long enough to cover the delay before repeating starts and at least one repeat after it.
    DoEvents(650);
    EXPECT_GE(up.count(), 2) << "repeats while held";
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, QPoint(6, 4));
    // The number of repeats depends on timing, so the count at release becomes the baseline. The
    // 300 ms that follow would expose a repeat timer still running.
    const auto afterRelease = up.count();
    DoEvents(300);
    EXPECT_EQ(up.count(), afterRelease);

    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(6, 19));
    EXPECT_EQ(down.count(), 1);

    arrows->setEnabled(false);
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(6, 4));
    EXPECT_EQ(up.count(), afterRelease);
}

TEST(Shapes, DrawTheirFillAndBorderColours)
{
    QWidget root;
    root.resize(200, 100);
    auto* round = new RoundRectangle(&root);
    round->fillColor = QColor(0xD7, 0xEA, 0xFF);
    round->borderColor = QColor(0x33, 0x33, 0x33);
    round->setGeometry(0, 0, 80, 40);
    auto* rect = new RectangleShape(&root);
    rect->fillColor = QColor(0x00, 0x50, 0x00);
    rect->topLeftColor = rect->bottomRightColor = QColor(0x7F, 0x7F, 0x7F);
    rect->setGeometry(100, 0, 22, 10);
    // Grabbing renders the widget without its window being shown. The samples are the centre of
    // the 80 by 40 shape and the middle of its top edge, clear of the rounded corners.
    const QImage roundImage = round->grab().toImage();
    EXPECT_EQ(roundImage.pixelColor(40, 20), round->fillColor);
    EXPECT_EQ(roundImage.pixelColor(40, 0), round->borderColor);
    const QImage rectImage = rect->grab().toImage();
    EXPECT_EQ(rectImage.pixelColor(11, 5), rect->fillColor);
    EXPECT_EQ(rectImage.pixelColor(0, 5), rect->topLeftColor);
    // (21, 9) is the last pixel of a 22 by 10 shape, its bottom right corner.
    EXPECT_EQ(rectImage.pixelColor(21, 9), rect->bottomRightColor);
}

TEST(ProgressBar, ClampsValuesOutsideItsRange)
{
    ProgressBar bar;
    bar.setRange(0, 100);
    // Starting from 40 tells clamping from ignoring: a setter that dropped 250 would leave 40
    // instead of 100.
    bar.SetValue(40);
    bar.SetValue(250);
    EXPECT_EQ(bar.value(), 100);
    bar.SetValue(-5);
    EXPECT_EQ(bar.value(), 0);
}

TEST(TextArea, LimitTextCutsTypedPastedAndSetText)
{
    TextArea area;
    area.SetLimitText(5);
    area.setPlainText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(area.toPlainText(), "abcde");
    area.clear();
    area.show();
    QTest::keyClicks(&area, QStringLiteral("123456"));
    EXPECT_EQ(area.toPlainText(), "12345");
    area.clear();
    // Two characters are already there, so a limit of 5 leaves room for three of the pasted ones:
    // "xy" and "pas".
    area.insertPlainText(QStringLiteral("xy"));
    QApplication::clipboard()->setText(QStringLiteral("pasted text"));
    area.paste();
    EXPECT_EQ(area.toPlainText(), "xypas");
}

TEST(KeyText, GivesHandlersOneCharacterPerKey)
{
    // The event's own text is not enough. Return and keypad Enter both carry "\r" but must give 13
    // and 3; Ctrl+C carries character 3 and must give "c", or it would look like keypad Enter;
    // Left carries no text and gives 28.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString expected;
    } cases[] = {
        {Qt::Key_Return, {}, "\r", QString(QChar(13))},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", QString(QChar(3))},
        {Qt::Key_Semicolon, {}, ";", ";"},
        {Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), "c"},
        {Qt::Key_Left, {}, {}, QString(QChar(28))},
        {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(KeyText(&event), c.expected) << c.key;
    }
}

// The buttons of one parent are one stop of the Tab key, both ways: Tab
// comes in on the chosen button (the first or last where none is chosen)
// and goes on past the group; the arrows move the focus inside it, round
// its ends, and choose nothing.
TEST(RadioButton, AGroupIsOneTabStopWithTheArrowsInsideIt)
{
    QWidget root;
    // Creation order sets the Tab order, so this field comes before the group and the push button
    // after it.
    auto* before = new QLineEdit(&root);
    QWidget* parent = new QWidget(&root);
    RadioButton* band[12] = {};
    for (int i = 0; i < 12; ++i) {
        band[i] = new RadioButton(parent);
        band[i]->setGeometry(0, 20 * i, 80, 20);
        band[i]->setText(QString::number(i));
    }
    auto* after = new QPushButton(QStringLiteral("After"), &root);
    parent->setGeometry(0, 30, 100, 250);
    after->setGeometry(0, 290, 80, 20);
    root.resize(200, 320);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    // Sends the key to whichever widget has the focus and returns the one that has it afterwards,
    // so successive calls walk along the focus chain.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers with = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, with);
        return QApplication::focusWidget();
    };

    struct Case {
        int chosen; // -1: none
        int inForward;
        int inBackward;
    };
    for (const Case& c : {Case{5, 5, 5}, Case{-1, 0, 11}, Case{11, 11, 11}}) {
        SCOPED_TRACE(c.chosen);
        // Clears the previous case's choice; without this the -1 case would still have button 5
        // chosen.
        for (RadioButton* b : band)
            b->SetValue(false);
        if (c.chosen >= 0)
            band[c.chosen]->SetValue(true);
        // Starts outside the group. With none chosen the four presses go to button 0, the After
        // button, button 11 and back to this field.
        before->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(press(Qt::Key_Tab), band[c.inForward]);
        EXPECT_EQ(press(Qt::Key_Tab), after);
        EXPECT_EQ(press(Qt::Key_Tab, Qt::ShiftModifier), band[c.inBackward]);
        EXPECT_EQ(press(Qt::Key_Tab, Qt::ShiftModifier), before);
    }

    band[5]->SetValue(true);
    band[5]->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(press(Qt::Key_Down), band[6]);
    EXPECT_EQ(press(Qt::Key_Right), band[7]);
    EXPECT_EQ(press(Qt::Key_Up), band[6]);
    EXPECT_EQ(press(Qt::Key_Left), band[5]);
    // Moves the focus without choosing, so button 5 stays chosen while the wrap from 0 to 11 and
    // back is tried.
    band[0]->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(press(Qt::Key_Up), band[11]);
    EXPECT_EQ(press(Qt::Key_Down), band[0]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(band[i]->Value(), i == 5) << "an arrow chose " << i;
    // Space chooses the button with the focus, as a click does.
    EXPECT_EQ(press(Qt::Key_Space), band[0]);
    EXPECT_TRUE(band[0]->Value());
    EXPECT_FALSE(band[5]->Value());
}
