#pragma once
// The program told to say what it shows, for the tests that start it as a
// user does.

#include <QProcessEnvironment>
#include <QString>

namespace busdesk {

// The program started with `env` says what it shows on its standard
// output (tests/app/desktop/DesktopReport.cpp), on the platform theme
// `theme`: by default Qt's own for an X11 session (the one a desktop
// without a theme of its own gets), which asks the session bus for a
// global menu when a menu bar is made.
inline void Reporting(QProcessEnvironment& env, const QString& theme = QStringLiteral("generic"))
{
    env.insert("QT_QPA_PLATFORMTHEME", theme);
    env.insert("LD_PRELOAD", VLA_TEST_DESKTOP_REPORT);
    // Preloaded, the reporter comes before the address sanitizer's runtime
    // in a program built with it, which the runtime otherwise refuses.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + "verify_asan_link_order=0");
}

} // namespace busdesk
