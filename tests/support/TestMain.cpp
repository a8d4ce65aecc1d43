// The one main of every test program: a QApplication on the offscreen
// platform, and for every test its own preferences and data folders and a
// scripted prompt interface, so no test touches the user's files or blocks
// on a modal dialog.

#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testing::AddGlobalTestEnvironment(new testsupport::GlobalEnvironment);
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::PerTestFolders);
    return RUN_ALL_TESTS();
}
