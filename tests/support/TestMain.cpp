// The one main of every test program: a QApplication on the offscreen
// platform, and for every test its own preferences and data folders and a
// scripted prompt interface, so no test touches the user's files or blocks
// on a modal dialog. Started with the page-layout argument, it is a help
// window's page-layout helper instead.

#include "help/PageLayout.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A help window's page-layout helper is this same program, started
    // again: the tests exercise the program's own road. A test may have it
    // pause before it is ready or once it has a page (a hung start, a slow
    // one, a helper caught with a page), or stop as a layout's clock starts
    // and as its bound ends it.
    const help::HelperPauses pauses{
        .asleepBeforeReadyMs = qEnvironmentVariableIntValue("VLA_TEST_HELPER_START_PAUSE_MS"),
        .busyBeforeReadyMs = qEnvironmentVariableIntValue("VLA_TEST_HELPER_BUSY_START_MS"),
        .afterGotMs = qEnvironmentVariableIntValue("VLA_TEST_HELPER_PAGE_PAUSE_MS"),
        .busyInFirstPageMs = qEnvironmentVariableIntValue("VLA_TEST_HELPER_BUSY_FIRST_PAGE_MS"),
        .stopAtTheClock = qEnvironmentVariableIsSet("VLA_TEST_HELPER_STOP_AT_THE_CLOCK")};
    if (const auto helper = help::PageLayoutMode(argc, argv, pauses))
        return *helper;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A sanitizer's report inside a page-layout helper fails the test that
    // had the helper, as one in the test's own process would.
    help::SetHelperFaultHook([](const QString& detail) {
        ADD_FAILURE() << "the page-layout helper: " << detail.toStdString() << " (its report is above)";
    });
    testing::AddGlobalTestEnvironment(new testsupport::GlobalEnvironment);
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::PerTestFolders);
    return RUN_ALL_TESTS();
}
