/*
 * Checks the message box and the yes/cancel question: layout, keys, ways of closing and the answer
 * given. MyMsgBox returns with its box still up, so those tests fetch the box through Current()
 * and work on it directly. AskYesCancel holds its caller until the question has ended, so a test
 * first queues the action that plays the user and then asks. For both windows Current() names the
 * one that is up and is null once it has closed; the closed window itself goes when deferred
 * deletions run.
 */
#include "DialogTestSupport.h"

#include "dialogs/MyMsgBoxWin.h"

#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <functional>

using dialogs::MyMsgBox;
using dialogs::MyMsgBoxWin;
using dialogtest::DialogTest;

namespace {

class MessageBox : public DialogTest {};

} // namespace

TEST_F(MessageBox, LayoutAsDesigned)
{
    MyMsgBox(QStringLiteral("The amplifier did not answer.\nCheck the cable and the port."));
    MyMsgBoxWin* box = MyMsgBoxWin::Current();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(382, 137));
    // Equal minimum and maximum sizes are how Qt fixes a window's size.
    EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "not resizable";
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(box->isModal());
    // One line per control: name, kind, position, size, state, style and text. A control moved by
    // a single pixel fails here, so a deliberate layout change has to change this text too.
    EXPECT_EQ(platform::LayoutDump(box->Builder()),
              QStringLiteral("Canvas1 Canvas 20,41 48x48 visible enabled size=0\n"
                             "MyMsgBoxText Label 88,41 266x76 visible enabled size=0 bold fg=000000 "
                             "text=\"The amplifier did not answer.\\nCheck the cable and the port.\"\n"
                             "PushButton1 PushButton 274,105 80x20 visible enabled size=0 text=\"OK\"\n"));
    EXPECT_TRUE(box->MyMsgBoxText()->wordWrap());
    EXPECT_TRUE(box->PushButton1()->isDefault());
    EXPECT_EQ(box->Canvas1()->focusPolicy(), Qt::NoFocus);
    dialogtest::SavePicture(*box, QStringLiteral("MyMsgBoxWin"));
}

TEST_F(MessageBox, ASecondMessageReplacesTheFirstInTheSameBox)
{
    MyMsgBox(QStringLiteral("first"));
    MyMsgBoxWin* first = MyMsgBoxWin::Current();
    ASSERT_NE(first, nullptr);
    MyMsgBox(QStringLiteral("second"));
    // Compares addresses: the second message went into the window already up, so a pointer taken
    // earlier still holds.
    EXPECT_EQ(MyMsgBoxWin::Current(), first);
    EXPECT_EQ(first->MyMsgBoxText()->text(), QStringLiteral("second"));
    EXPECT_TRUE(first->isVisible());

    // One press of "OK" closes the one box.
    first->PushButton1()->click();
    // Current() is null as soon as the click returns. `first` must not be used past the next line,
    // which runs the deferred deletions.
    EXPECT_EQ(MyMsgBoxWin::Current(), nullptr);
    dialogtest::CloseAllWindows();

    // A message after the box was closed: a new box with the new message.
    MyMsgBox(QStringLiteral("third"));
    ASSERT_NE(MyMsgBoxWin::Current(), nullptr);
    EXPECT_EQ(MyMsgBoxWin::Current()->MyMsgBoxText()->text(), QStringLiteral("third"));
}

TEST_F(MessageBox, TextIsShownAsItIsAndKeepsTheBoxSize)
{
    struct Case {
        QString sent;
        QString shown;
    };
    const QString longText(600, QLatin1Char('x'));
    // A \r\n and a lone \r each come out as one \n: the 8 characters of a\r\nb\rc\nd are shown as
    // the 7 of a\nb\nc\nd. Markup stays as typed. The 600 letters have no blank for word wrap to
    // break at, and the box must keep its design size even then.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd")},
        {QStringLiteral("<b>not bold</b> & more"), QStringLiteral("<b>not bold</b> & more")},
        {longText, longText},
    };
    for (const Case& c : cases) {
        MyMsgBox(c.sent);
        MyMsgBoxWin* box = MyMsgBoxWin::Current();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->MyMsgBoxText()->text(), c.shown);
        // QLabel's default format guesses from the text and would draw <b> as bold, so the label
        // has to be set to plain text.
        EXPECT_EQ(box->MyMsgBoxText()->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->MyMsgBoxText()->size(), QSize(266, 76));
        EXPECT_EQ(box->size(), QSize(382, 137));
    }
}

TEST_F(MessageBox, EscapeAndEnterPressOk)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(int(key));
        MyMsgBox(QStringLiteral("message"));
        MyMsgBoxWin* box = MyMsgBoxWin::Current();
        ASSERT_NE(box, nullptr);
        dialogtest::Activate(*box);
        // The spy sits on the button although the key goes to the box: the key must come out as
        // exactly one click of OK, not as a close that bypasses the button.
        QSignalSpy clicks(box->PushButton1(), &QPushButton::clicked);
        QTest::keyClick(box, key);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_EQ(MyMsgBoxWin::Current(), nullptr);
    }
}

class YesCancelQuestion : public DialogTest {};

TEST_F(YesCancelQuestion, LayoutAsDesigned)
{
    // Set inside the action: if the action did not run, its checks would be skipped and the test
    // could still pass without this flag.
    bool asked = false;
    testsupport::Prompts().QueueModalAction([&](QDialog& d) {
        // An unchecked cast: the next modal dialog after queueing has to be the question, or using
        // `window` is undefined.
        auto& window = static_cast<dialogs::MyYesWindow&>(d);
        asked = true;
        EXPECT_EQ(window.size(), QSize(509, 185));
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
        EXPECT_TRUE(window.windowTitle().isEmpty());
        EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // The first argument lands in LabelText and the second in LabelText2, and the \r\n sent
        // arrives as \n.
        EXPECT_EQ(platform::LayoutDump(window.Builder()).toStdString(),
                  QStringLiteral("GroupBox1 GroupBox 7,24 495x121 visible enabled size=0 text=\"\"\n"
                                 "LabelText2 Label 80,89 410x48 visible enabled size=0 fg=000000 "
                                 "text=\"/home/op/VLA2200 Firmware\"\n"
                                 "LabelText Label 80,39 410x48 visible enabled size=14 bold fg=000000 "
                                 "text=\"The folder path entered does not exist\\nDo you want to create this folder?\"\n"
                                 "Canvas1 Canvas 14,39 48x48 visible enabled size=0\n"
                                 "YesButton PushButton 318,157 80x20 visible enabled size=0 text=\"Yes\"\n"
                                 "CancelButton PushButton 410,157 80x20 visible enabled size=0 text=\"Cancel\"\n")
                      .toStdString());
        // In a QDialog push buttons are auto-default unless told otherwise, and Return would then
        // click one. Both properties have to be off for Return to answer nothing.
        for (QPushButton* button : {window.YesButton(), window.CancelButton()}) {
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        }
        EXPECT_EQ(window.Canvas1()->focusPolicy(), Qt::NoFocus);
        dialogtest::Activate(window);
        EXPECT_EQ(QApplication::focusWidget(), window.CancelButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window.YesButton()) << "Cancel first, then Yes";
        dialogtest::SavePicture(window, QStringLiteral("MyYesWindow"));
    });
    // The action above presses no button, so this also shows that a question left unanswered
    // returns false.
    EXPECT_FALSE(dialogs::AskYesCancel(QStringLiteral("The folder path entered does not exist\r\n"
                                                      "Do you want to create this folder?"),
                                       QStringLiteral("/home/op/VLA2200 Firmware")));
    EXPECT_TRUE(asked);
    EXPECT_EQ(dialogs::MyYesWindow::Current(), nullptr);
}

// What the user does and the answer the asking code reads. Return presses
// neither button; every question starts at "no", also after a "Yes".
TEST_F(YesCancelQuestion, AnswerIsYesOnlyForTheYesButton)
{
    using Action = std::function<void(dialogs::MyYesWindow&)>;
    struct Case {
        const char* what;
        Action action;
        bool answer;
    };
    const Case cases[] = {
        {"Yes", [](dialogs::MyYesWindow& w) { w.YesButton()->click(); }, true},
        {"Cancel", [](dialogs::MyYesWindow& w) { w.CancelButton()->click(); }, false},
        {"close box", [](dialogs::MyYesWindow& w) { w.close(); }, false},
        {"Escape", [](dialogs::MyYesWindow& w) {
             dialogtest::Activate(w);
             QTest::keyClick(&w, Qt::Key_Escape);
         }, false},
        {"Return, then Yes", [](dialogs::MyYesWindow& w) {
             dialogtest::Activate(w);
             // The keys go to the focus widget, which is Cancel at the start: if it took Return,
             // the question would end with "no" before Yes is clicked.
             for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                 QTest::keyClick(QApplication::focusWidget(), key);
             EXPECT_TRUE(w.isVisible()) << "Return and Enter answer nothing";
             w.YesButton()->click();
         }, true},
        {"nothing (closed unanswered)", [](dialogs::MyYesWindow&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Prompts().QueueModalAction(
            [&c](QDialog& d) { c.action(static_cast<dialogs::MyYesWindow&>(d)); });
        EXPECT_EQ(dialogs::AskYesCancel(QStringLiteral("q"), QString()), c.answer);
        EXPECT_EQ(dialogs::MyYesWindow::Current(), nullptr) << "each question is a new window";
        dialogtest::CloseAllWindows();
    }
}

// Windows with no title of their own show the program's name, not the name
// the window system would put in an empty title's place (the program's file
// name) nor nothing; the message box opens over the main window in front.
TEST_F(MessageBox, TitleIsTheProgramsNameAndTheBoxOpensOverTheMainWindow)
{
    // Becomes the box's parent, so Qt deletes a box still alive when `main` goes out of scope; the
    // box must not be used after that.
    QMainWindow main;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(area.left() + 60, area.top() + 50, 620, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    testsupport::SetActiveWindow(nullptr); // not active: the shown main window still counts

    MyMsgBox(QStringLiteral("Server not found"));
    MyMsgBoxWin* box = MyMsgBoxWin::Current();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_TRUE(box->windowTitle().isEmpty());
    ASSERT_NE(box->windowHandle(), nullptr);
    // Read from the native window, because the two titles differ: the widget's own stays empty
    // while the window system is given the program's name.
    const QString shown = box->windowHandle()->title();
    EXPECT_EQ(shown.toStdString(), "VLA2200 Utility");
    // Centres fall on whole pixels, so a small offset is allowed: 1 right and 1 down passes, 2
    // right and 1 down fails.
    const QPoint off = box->frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();

    // The main window owns it, so the window system keeps it above the
    // main window when the user clicks there; the main window still takes
    // input.
    EXPECT_EQ(box->parentWidget(), &main);
    EXPECT_TRUE(box->isWindow());
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), main.windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    main.activateWindow();
    EXPECT_TRUE(box->isVisible());
    box->close();
}

// The main window's answer flag: each question clears it as it opens and
// only "Yes" sets it, besides the answer returned.
TEST_F(YesCancelQuestion, AnswerIsLeftInTheMainWindowsFlag)
{
    // Starts true, and is true again after the first round's "Yes", so in both rounds the clearing
    // at opening can be seen.
    bool response = true;
    dialogs::SetYesWindowResponse(&response);
    struct Case {
        const char* what;
        bool yes;
    };
    for (const Case c : {Case{"Yes", true}, Case{"Cancel after a Yes", false}}) {
        SCOPED_TRACE(c.what);
        bool clearedOnOpen = true;
        testsupport::Prompts().QueueModalAction([&](QDialog& d) {
            clearedOnOpen = !response;
            auto& window = static_cast<dialogs::MyYesWindow&>(d);
            (c.yes ? window.YesButton() : window.CancelButton())->click();
        });
        EXPECT_EQ(dialogs::AskYesCancel(QStringLiteral("q"), QString()), c.yes);
        EXPECT_TRUE(clearedOnOpen);
        EXPECT_EQ(response, c.yes);
        dialogtest::CloseAllWindows();
    }
    // The address given above is that of a local variable, so it has to be taken back before
    // `response` goes out of scope. Any early return added to this test must do the same.
    dialogs::SetYesWindowResponse(nullptr);
}

// A message longer than the box's four lines (a folder typed on a drive
// that is not there, with the user's long path) makes the box taller: the
// text ends above "OK", and the next, short message gives the box its
// design size back.
TEST_F(MessageBox, ALongMessageMakesTheBoxTallerAndOKStaysBelowIt)
{
    MyMsgBox(QStringLiteral("Volume \"/media/antonia/VLA2200 firmware backups from the shack computer/2024 spring "
                            "update/downloaded from the maker\" does not exist. Cannot create folder.."));
    MyMsgBoxWin* box = MyMsgBoxWin::Current();
    ASSERT_NE(box, nullptr);
    const QLabel* text = box->MyMsgBoxText();
    // Despite its name this is a height in pixels, not a count of lines: what the wrapped text
    // needs at the label's width. The label's own height would not do, as the design label (y 41,
    // 76 high) ends at 117, already below the top of OK at 105.
    const int lines = text->heightForWidth(text->width());
    EXPECT_GT(box->height(), 137);
    EXPECT_LE(text->y() + lines, box->PushButton1()->y()) << "OK lies below the text";
    EXPECT_LE(box->PushButton1()->geometry().bottom(), box->height());
    EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "not resizable";

    // The long message's box is still up, so it has to shrink back, with OK returning to its
    // design place.
    MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
    EXPECT_EQ(box->size(), QSize(382, 137));
    EXPECT_EQ(box->PushButton1()->geometry(), QRect(274, 105, 80, 20));
}
