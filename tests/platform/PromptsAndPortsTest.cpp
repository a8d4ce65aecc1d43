#include "platform/Clock.h"
#include "platform/PortList.h"
#include "platform/Prompts.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <functional>
#include <QHeaderView>
#include <QTimeZone>
#include <QTreeView>
#include <QWindow>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace platform;

TEST(ScriptedPrompts, AnswersAQuestionWithoutAnyWindow)
{
    auto& scripted = testsupport::Prompts();
    scripted.QueueAnswer(0);
    const int answer = prompts().Ask("Erase all ATU memories?", {}, {"Yes", "Cancel"}, 1, 1);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    ASSERT_EQ(scripted.Records().size(), 1u);
    EXPECT_EQ(scripted.Records()[0].kind, "ask");
    EXPECT_EQ(scripted.Records()[0].text, "Erase all ATU memories?");

    // With nothing queued, a question is cancelled and a chooser gives nothing.
    EXPECT_EQ(prompts().Ask("Again?", {}, {"Yes", "Cancel"}, 0, 1), 1);
    EXPECT_TRUE(prompts().ChooseOpenFile("Open", "/tmp", "*").isEmpty());
    scripted.QueueFile("/tmp/x.VLA2200Config");
    EXPECT_EQ(prompts().ChooseSaveFile("Save", "/tmp", "x.VLA2200Config", "*"), "/tmp/x.VLA2200Config");
    prompts().Message("Done");
    EXPECT_EQ(scripted.Texts("message"), QStringList{"Done"});
}

TEST(PortList, AddsTheExtraPortsFromTheEnvironment)
{
    qputenv("VLA2200_EXTRA_PORTS", "/dev/pts/91::/dev/pts/92");
    const auto ports = AvailablePorts();
    qunsetenv("VLA2200_EXTRA_PORTS");
    QStringList paths;
    for (const auto& p : ports)
        paths << p.systemLocation;
    EXPECT_TRUE(paths.contains("/dev/pts/91"));
    EXPECT_TRUE(paths.contains("/dev/pts/92"));
    EXPECT_EQ(paths.count("/dev/pts/91"), 1);
}

TEST(Clock, CanBeFixedForTests)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    auto previous = SetClock(std::make_unique<FixedClock>(t));
    EXPECT_EQ(CurrentClock().NowUtc(), t);
    SetClock(std::move(previous));
}

// The real message box and question are titled with the program's name:
// an empty title would show the program's file name, or nothing at all.
// No other window's title changes for them. Each box is closed by a timer
// as soon as its event loop runs, so nothing waits for a user.
TEST(QtPromptsBoxes, ShowTheProgramsNameAndLeaveOtherTitlesAlone)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("Main window"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    QtPrompts real;
    const auto nativeTitleOfNextBox = [](QString& shown, QString& own) {
        QTimer::singleShot(0, [&shown, &own] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                own = box->windowTitle();
                shown = box->windowHandle() ? box->windowHandle()->title() : QStringLiteral("(no native window)");
                box->close();
            }
        });
    };
    QString shown, own;
    nativeTitleOfNextBox(shown, own);
    real.Message(QStringLiteral("Error opening serial port"), {}, &main);
    EXPECT_EQ(own.toStdString(), "VLA2200 Utility");
    EXPECT_EQ(shown.toStdString(), "VLA2200 Utility");

    shown.clear();
    nativeTitleOfNextBox(shown, own);
    real.Ask(QStringLiteral("Erase?"), {}, {QStringLiteral("Yes"), QStringLiteral("Cancel")}, -1, 1, &main);
    EXPECT_EQ(shown.toStdString(), "VLA2200 Utility");

    EXPECT_EQ(main.windowHandle()->title().toStdString(), "Main window");
}

// An end asked from outside (a signal) while a question stands over a
// message: both close, innermost first, the question with its cancel
// answer; and every prompt after the end is answered at once, unshown.
TEST(QtPromptsBoxes, AnEndClosesEveryPromptStandingAndShowsNoMore)
{
    QWidget main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    QtPrompts real;
    int answer = -2;
    bool ended = false;
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &main, [&] { ended = real.EndAll(); });
        answer = real.Ask(QStringLiteral("Erase?"), {}, {QStringLiteral("Yes"), QStringLiteral("Cancel")}, 0, 1, &main);
    });
    real.Message(QStringLiteral("Error opening serial port"), {}, &main);
    EXPECT_TRUE(ended) << "a prompt still stands";
    EXPECT_EQ(answer, 1) << "the question gives its cancel answer";

    // Any box shown from now on is recorded and closed, so that nothing
    // waits for a user.
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown << box->windowTitle();
            box->reject();
        }
    });
    closer.start(0);
    real.Message(QStringLiteral("After the end"), {}, &main);
    EXPECT_EQ(real.Ask(QStringLiteral("Overwrite?"), {}, {QStringLiteral("Yes"), QStringLiteral("No")}, 1, -1, &main), 1);
    EXPECT_EQ(real.ChooseOpenFile(QStringLiteral("Open"), QDir::tempPath(), {}, &main), QString());
    EXPECT_EQ(shown, QStringList());
}

namespace {

const QString kSavedName = QStringLiteral("SN01234.20260312T140509.VLA2200Config");

// A folder of its own holding one saved configuration of `size` bytes,
// named as the program names them (serial number and time): its path.
QString FolderWithSavedConfiguration(const QString& folderName, qsizetype size)
{
    const QString folder = testsupport::TempRoot() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + kSavedName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return folder;
}

} // namespace

// Saved configurations carry the serial number and the time in their
// names: the chooser shows such a name whole, not cut in the middle.
TEST(QtPromptsBoxes, FileChooserShowsLongNamesWhole)
{
    const QString name = kSavedName;
    const QString folder = FolderWithSavedConfiguration(QStringLiteral("configs"), 0);

    QFileDialog dialog(nullptr, QStringLiteral("Select VLA2200Config file"), folder,
                       QStringLiteral("VLA2200 Configuration File (*.VLA2200Config)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FitFileNames(dialog);
    dialog.show(); // non-modal: the test reads it and closes it
    QTreeView* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 5000));
    QTest::qWait(20);
    const int needed = list->fontMetrics().horizontalAdvance(name);
    EXPECT_GE(list->header()->sectionSize(0), needed);
    EXPECT_GE(dialog.width(), 780);
    dialog.close();
}

// The choosers the user meets for a restore and for a save show a saved
// configuration's long name whole, and the size, kind and date beside it
// too: the same fitting serves both.
TEST(QtPromptsBoxes, OpenAndSaveChoosersShowTheirColumnsWhole)
{
    const QString folder = FolderWithSavedConfiguration(QStringLiteral("chooser-columns"), 70000);
    const QString filter = QStringLiteral("VLA2200 Configuration File (*.VLA2200Config)");

    QtPrompts real;
    const struct {
        const char* chooser;
        std::function<void()> run;
    } choosers[] = {
        {"restore", [&] { real.ChooseOpenFile(QStringLiteral("Select VLA2200Config file"), folder, filter, nullptr); }},
        {"save as", [&] { real.ChooseSaveFile(QStringLiteral("Save As"), folder, QStringLiteral("SN01234.new.VLA2200Config"),
                                              filter, nullptr); }},
    };
    for (const auto& c : choosers) {
        SCOPED_TRACE(c.chooser);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            const auto close = qScopeGuard([dialog] { dialog->reject(); });
            QTreeView* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 5000));
            QTest::qWait(20);
            seen = true;
            EXPECT_GE(dialog->width(), 780);
            QHeaderView* header = list->header();
            const QModelIndex row = list->model()->index(0, 0, list->rootIndex());
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column))
                    continue;
                const QString shown = list->model()->index(row.row(), column, list->rootIndex()).data().toString();
                EXPECT_GE(header->sectionSize(column), list->fontMetrics().horizontalAdvance(shown))
                    << "column " << column << " shows \"" << shown.toStdString() << '"';
            }
        });
        c.run();
        EXPECT_TRUE(seen);
    }
}
