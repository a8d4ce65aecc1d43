#pragma once
// The application object and the program's start-up: the application
// bundle beside the program (its Help folder is the help book), the main
// window with its own start-up, the help engine.

#include "app/DesktopLook.h"

#include <QApplication>
#include <QString>

#include <vector>

namespace app {

// The bundle's name and, inside it, the help book's folder.
inline constexpr const char* kBundleName = "Vantorel VLA2200 Utility.app";
inline constexpr const char* kHelpInBundle = "Contents/Resources/Help";

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // Finds the application bundle in `programFolder` (the folder that
    // holds the program) and takes its Help folder as the help folder.
    // A missing bundle is reported ("... not found!") and gives false: the
    // program must end.
    static bool Event_Open(const QString& programFolder);

    // Makes the one help engine; the help windows open relative to where
    // the main window stands at that moment.
    static void CreateHelpEngine(QPoint mainWindowTopLeft);

    // The whole start-up and the event loop, the program being in
    // `programFolder`, with `leftOut` of the desktop's services left out
    // before (the Activity Log says so, and `lookNote` where it is not
    // empty); the process's exit code (not 0 when the bundle is missing).
    static int Run(const QString& programFolder, const std::vector<LeftOut>& leftOut = {},
                   const QString& lookNote = {});
};

} // namespace app
