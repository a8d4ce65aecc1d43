#include "app/App.h"
#include "app/FileTypes1.h"
#include "help/CorvaneEngine.h"
#include "link/Globals.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

TEST(App, TheBuildTreeHoldsTheBundleWhereTheProgramLooksForIt)
{
    Globals::Reset();
    ASSERT_TRUE(app::App::Event_Open(QStringLiteral(VLA_BUILD_TREE)));
    EXPECT_EQ(Globals::appHelpFolder,
              QStringLiteral(VLA_BUILD_TREE "/Vantorel VLA2200 Utility.app/Contents/Resources/Help"));
    for (const char* file : {"License.rtf", "cvtoc.xml", "cvindex.xml", "VLA2200Utility.htm", "VLA2200Utility.html"})
        EXPECT_TRUE(QFileInfo(QDir(Globals::appHelpFolder).filePath(file)).isFile()) << file;
    // "Open Help In Browser" opens the copy beside the bundle.
    EXPECT_TRUE(QFileInfo(QStringLiteral(VLA_BUILD_TREE "/Help/VLA2200Utility.htm")).isFile());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
    Globals::Reset();
}

TEST(App, MissingBundleIsReportedAndEndsTheProgram)
{
    // A program folder without the bundle, and one whose bundle was renamed.
    const QString folder = testsupport::TempRoot() + "/prog";
    QDir().mkpath(folder + "/VLA2200 Utility.app/Contents/Resources/Help");
    Globals::appHelpFolder = QStringLiteral("stale");
    EXPECT_FALSE(app::App::Event_Open(folder));
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Vantorel VLA2200 Utility.app not found!"}));
    EXPECT_TRUE(Globals::appHelpFolder.isEmpty());
    // The program itself ends there, with a failure code.
    testsupport::Prompts().Clear();
    EXPECT_NE(app::App::Run(folder), 0);
    EXPECT_EQ(testsupport::Prompts().Texts("message"), QStringList({"Vantorel VLA2200 Utility.app not found!"}));

    // A bundle without its Help folder is still the bundle: the help window
    // reports the missing folder when it is opened.
    QDir().mkpath(folder + "/Vantorel VLA2200 Utility.app");
    testsupport::Prompts().Clear();
    EXPECT_TRUE(app::App::Event_Open(folder));
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
    Globals::Reset();
}

TEST(App, HelpEngineTakesItsSettingsAndThePlaceBesideTheMainWindow)
{
    Globals::appHelpFolder = QStringLiteral("/somewhere/Help");
    app::App::CreateHelpEngine(QPoint(120, 45));
    ASSERT_TRUE(CorvaneGlobals::Corvane);
    const CorvaneEngine& e = *CorvaneGlobals::Corvane;
    EXPECT_EQ(e.HelpFolder, "/somewhere/Help");
    EXPECT_EQ(e.HomePage, "VLA2200Utility.html");
    EXPECT_EQ(e.HelpTitle, "VLA2200 Utility Help");
    EXPECT_EQ(e.FontName, "Arial");
    EXPECT_EQ(e.AltFont, "Helvetica");
    EXPECT_EQ(e.FontSize, 11);
    EXPECT_TRUE(e.UseFullTextSearch);
    EXPECT_TRUE(e.ShowSearchHighlights);
    EXPECT_FALSE(e.ShowPrintButton);
    EXPECT_FALSE(e.AutoSet);
    EXPECT_EQ(CorvaneGlobals::CvHelpLeft, 200);
    EXPECT_EQ(CorvaneGlobals::CvHelpTop, 125);
    EXPECT_EQ(CorvaneGlobals::CvHelpWidth, 800);
    EXPECT_EQ(CorvaneGlobals::CvHelpHeight, 400);
    CorvaneGlobals::Corvane.reset();
    Globals::Reset();
}

// Start-up holds the main window out of sight while it finds the
// amplifier; the help window is placed beside where the window ends up.
TEST(App, HelpWindowIsPlacedFromTheMainWindowsFinalPosition)
{
    Globals::Reset();
    QPoint mainAt;
    QPoint helpAt;
    // Start-up runs the event loop too: look once the program is running,
    // with the help engine made and the window shown.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("Window1") && w->isVisible())
                main = w;
        if (!main || !CorvaneGlobals::Corvane)
            return;
        look.stop();
        mainAt = main->geometry().topLeft();
        helpAt = QPoint(int(CorvaneGlobals::CvHelpLeft), int(CorvaneGlobals::CvHelpTop));
        main->close();
    });
    look.start();
    EXPECT_EQ(app::App::Run(QStringLiteral(VLA_BUILD_TREE)), 0);
    EXPECT_GE(mainAt.y(), 0) << "the window is back in sight";
    EXPECT_EQ(helpAt, mainAt + QPoint(80, 80));
    Globals::Reset();
}

TEST(FileTypes1, BothConfigurationTypesShareTheExtension)
{
    FileTypes1::_Initialize();
    EXPECT_EQ(FileTypes1::All(), "VLA2200 Configuration File;Windows VLA2200 Config File;");
    EXPECT_EQ(FileTypes1::VLA2200ConfigFile().Extensions, "VLA2200Config");
    EXPECT_EQ(FileTypes1::WindowsVLA2200Config().Extensions, "VLA2200Config");
    EXPECT_EQ(FileTypes1::ChooserFilter(FileTypes1::All()),
              "VLA2200 Configuration File (*.VLA2200Config);;Windows VLA2200 Config File (*.VLA2200Config)");
}
