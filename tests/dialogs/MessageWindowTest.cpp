/*
 * Checks the new-firmware notice: its layout, opening the release notes, the reports when that
 * fails, and what keys and the close box do. A test that needs the notes points
 * Globals::m_FolderPath at a folder first; showModal() then queues the user's part and runs the
 * notice until it ends. Prompts() records what happened under "modal", "document" and "message",
 * and the tests compare those records afterwards.
 */
#include "DialogTestSupport.h"

#include "dialogs/MessageWindow.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

using dialogs::MessageWindow;
using dialogtest::DialogTest;

namespace {

class NewFirmwareNotice : public DialogTest {
protected:
    // A firmware folder whose name has a blank, as the default one does.
    QString makeFirmwareFolder(bool withNotes)
    {
        // The trailing slash is part of the result, as the file name is added straight to it.
        // Notes left by an earlier call are not removed when `withNotes` is false.
        const QString folder = testsupport::TempRoot() + QStringLiteral("/Vantorel/VLA2200 Firmware/");
        QDir().mkpath(folder);
        if (withNotes) {
            QFile notes(folder + QStringLiteral("vla2200fwnotes.rtf"));
            // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning
            // QString cannot do.
            EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
            notes.write("{\\rtf1 notes}");
        }
        return folder;
    }

    // Shows the notice modally; `inside` runs while it is up.
    void showModal(std::function<void(MessageWindow&)> inside)
    {
        // Queued first, as ShowModal() does not return until the notice has ended. For the same
        // reason `inside` may capture its caller's locals by reference.
        testsupport::Prompts().QueueModalAction([inside](QDialog& d) { inside(static_cast<MessageWindow&>(d)); });
        MessageWindow::Instance().ShowModal();
    }
};

} // namespace

TEST_F(NewFirmwareNotice, LayoutAsDesigned)
{
    MessageWindow& notice = MessageWindow::Instance();
    EXPECT_EQ(notice.size(), QSize(333, 120));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("VLA2200 New Firmware"));
    EXPECT_TRUE(notice.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(notice.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Read before Show(), so "visible" in the dump means a control that is not hidden, not one
    // that is on the screen.
    EXPECT_EQ(platform::LayoutDump(notice.Builder()),
              QStringLiteral("StaticText1 Label 14,35 305x20 visible enabled size=0 fg=000000 "
                             "text=\"New firmware is available for your VLA2200.\"\n"
                             "PushButton1 PushButton 14,86 163x20 visible enabled size=0 text=\"View Release Notes\"\n"
                             "PushButton2 PushButton 244,86 70x20 visible enabled size=0 text=\"Close\"\n"));
    EXPECT_EQ(notice.Builder().TabChain(),
              (QList<QWidget*>{notice.PushButton1(), notice.PushButton2()}));
    notice.Show();
    dialogtest::SavePicture(notice, QStringLiteral("MessageWindow"));
}

TEST_F(NewFirmwareNotice, ViewReleaseNotesHandsThePathToTheDocumentOpenerEachTime)
{
    Globals::m_FolderPath = makeFirmwareFolder(true);
    auto& prompts = testsupport::Prompts();
    showModal([](MessageWindow& notice) {
        notice.PushButton1()->click();
        notice.PushButton1()->click();
        EXPECT_EQ(MessageWindow::Current(), &notice) << "the notice stays open";
        notice.PushButton2()->click();
        EXPECT_EQ(MessageWindow::Current(), nullptr);
    });
    const QString path = Globals::m_FolderPath + QStringLiteral("vla2200fwnotes.rtf");
    EXPECT_EQ(prompts.Texts(QStringLiteral("modal")), QStringList{QStringLiteral("VLA2200 New Firmware")});
    EXPECT_EQ(prompts.Texts(QStringLiteral("document")), (QStringList{path, path}));
    EXPECT_TRUE(prompts.Texts(QStringLiteral("message")).isEmpty());
}

TEST_F(NewFirmwareNotice, MissingOrRefusedNotesAreReported)
{
    struct Case {
        const char* what;
        bool folder;
        bool notes;
        bool openerTakesIt;
        QString message;
    };
    const QString notFound = QStringLiteral("ERROR: File not found! (vla2200fwnotes.rtf)");
    // In the first two cases the opener would accept, yet the missing file is what gets reported,
    // by its bare name. In the third the file exists and the opener refuses, so the report carries
    // the full path.
    const Case cases[] = {
        {"no firmware folder", false, false, true, notFound},
        {"folder without notes", true, false, true, notFound},
        {"opener refuses", true, true, false,
         QStringLiteral("ERROR: File could not be opened! (") + testsupport::TempRoot() +
             QStringLiteral("/Vantorel/VLA2200 Firmware/vla2200fwnotes.rtf)\nNo program to open it was found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& prompts = testsupport::Prompts();
        prompts.Clear();
        prompts.SetOpenResult(c.openerTakesIt);
        Globals::m_FolderPath = c.folder ? makeFirmwareFolder(c.notes)
                                         : testsupport::TempRoot() + QStringLiteral("/nowhere/VLA2200 Firmware/");
        bool stayedOpen = false;
        showModal([&](MessageWindow& notice) {
            notice.PushButton1()->click();
            stayedOpen = MessageWindow::Current() == &notice;
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(prompts.Texts(QStringLiteral("message")), QStringList{c.message});
        dialogtest::CloseAllWindows();
        // Runs after the first case too, so "folder without notes" finds none even if something
        // earlier left the file in this folder.
        QFile::remove(testsupport::TempRoot() + QStringLiteral("/Vantorel/VLA2200 Firmware/vla2200fwnotes.rtf"));
    }
}

TEST_F(NewFirmwareNotice, ReturnAndEscapePressNeitherButton)
{
    // The notes exist here, so a press of "View Release Notes" would have something to open; the
    // empty "document" list at the end shows that none took place.
    Globals::m_FolderPath = makeFirmwareFolder(true);
    showModal([](MessageWindow& notice) {
        dialogtest::Activate(notice);
        QSignalSpy view(notice.PushButton1(), &QPushButton::clicked);
        QSignalSpy close(notice.PushButton2(), &QPushButton::clicked);
        // With the focus on a button, Return and Enter go to that button, where an auto-default
        // one would take them as a click. Escape would close a plain QDialog.
        notice.PushButton1()->setFocus();
        dialogtest::PressReturnEnterEscape(notice);
        EXPECT_EQ(view.count(), 0);
        EXPECT_EQ(close.count(), 0);
        EXPECT_EQ(MessageWindow::Current(), &notice);
    });
    EXPECT_TRUE(testsupport::Prompts().Texts(QStringLiteral("document")).isEmpty());
}

TEST_F(NewFirmwareNotice, CloseBoxClosesAndEachAnnouncementIsANewNotice)
{
    QPointer<MessageWindow> first;
    showModal([&](MessageWindow& notice) { first = &notice; }); // closed as by its close box
    EXPECT_EQ(MessageWindow::Current(), nullptr);
    dialogtest::CloseAllWindows();
    // QPointer turns null when its object is deleted, so this tells deletion from mere closing,
    // which Current() has already shown.
    EXPECT_TRUE(first.isNull()) << "the closed notice has ended";
    bool shown = false;
    showModal([&](MessageWindow& notice) { shown = notice.isVisible(); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(testsupport::Prompts().Texts(QStringLiteral("modal")).size(), 2);
}
