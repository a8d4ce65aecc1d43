#include "DialogTestSupport.h"

#include "dialogs/MyMsgBoxWin.h"

#include <QSignalSpy>

#include <optional>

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
    EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "not resizable";
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_FALSE(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(platform::LayoutDump(box->Builder()),
              QStringLiteral("Canvas1 Canvas 20,41 48x48 visible enabled size=0\n"
                             "MyMsgBoxText Label 88,41 266x76 visible enabled size=0 bold fg=000000 "
                             "text=\"The amplifier did not answer.\\nCheck the cable and the port.\"\n"
                             "PushButton1 PushButton 274,105 80x20 visible enabled size=0 text=\"OK\"\n"));
    EXPECT_TRUE(box->MyMsgBoxText()->wordWrap());
    EXPECT_FALSE(box->PushButton1()->isDefault());
    EXPECT_FALSE(box->PushButton1()->autoDefault());
    EXPECT_EQ(box->Canvas1()->focusPolicy(), Qt::NoFocus);
    dialogtest::SavePicture(*box, QStringLiteral("MyMsgBoxWin"));
}

TEST_F(MessageBox, ASecondMessageReplacesTheFirstInTheSameBox)
{
    MyMsgBox(QStringLiteral("first"));
    MyMsgBoxWin* first = MyMsgBoxWin::Current();
    ASSERT_NE(first, nullptr);
    MyMsgBox(QStringLiteral("second"));
    EXPECT_EQ(MyMsgBoxWin::Current(), first);
    EXPECT_EQ(first->MyMsgBoxText()->text(), QStringLiteral("second"));
    EXPECT_TRUE(first->isVisible());

    // One press of "OK" closes the one box.
    first->PushButton1()->click();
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
        EXPECT_EQ(box->MyMsgBoxText()->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->MyMsgBoxText()->size(), QSize(266, 76));
        EXPECT_EQ(box->size(), QSize(382, 137));
    }
}

TEST_F(MessageBox, EscapeIsOkAndReturnDoesNothing)
{
    MyMsgBox(QStringLiteral("message"));
    MyMsgBoxWin* box = MyMsgBoxWin::Current();
    ASSERT_NE(box, nullptr);
    dialogtest::Activate(*box);
    QSignalSpy clicks(box->PushButton1(), &QPushButton::clicked);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(box, key);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_NE(MyMsgBoxWin::Current(), nullptr);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(MyMsgBoxWin::Current(), nullptr);
}

TEST(YesCancelQuestion, ReturnsTheScriptedAnswer)
{
    struct Case {
        std::optional<int> scripted; // none: the user closes the box
        bool answer;
    };
    const Case cases[] = {{0, true}, {1, false}, {std::nullopt, false}};
    for (const Case& c : cases) {
        auto& prompts = testsupport::Prompts();
        prompts.Clear();
        if (c.scripted)
            prompts.QueueAnswer(*c.scripted);
        EXPECT_EQ(dialogs::AskYesCancel(QStringLiteral("The folder path entered does not exist\n"
                                                       "Do you want to create this folder?"),
                                        QStringLiteral("/home/op/VLA2200 Firmware")),
                  c.answer);
        ASSERT_EQ(prompts.Records().size(), 1u);
        const auto& asked = prompts.Records().front();
        EXPECT_EQ(asked.kind, QStringLiteral("ask"));
        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("The folder path entered does not exist")));
        EXPECT_EQ(asked.explanation, QStringLiteral("/home/op/VLA2200 Firmware"));
        EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("Cancel")}));
    }
}

TEST(YesCancelQuestion, AYesIsNotRememberedForTheNextQuestion)
{
    auto& prompts = testsupport::Prompts();
    prompts.QueueAnswer(0);
    EXPECT_TRUE(dialogs::AskYesCancel(QStringLiteral("q"), QString()));
    prompts.QueueAnswer(1);
    EXPECT_FALSE(dialogs::AskYesCancel(QStringLiteral("q"), QString()));
}
