// A desktop's platform theme for the tests, on any platform plugin: Qt's own
// theme for an X11 session (the one a desktop without a theme of its own
// gets), which asks the session bus for a global menu when a menu bar is
// made. It also says on standard output which top-level widgets are shown
// ("shown Window1"), so that a test can see a program's window appear on
// the offscreen platform from outside the program.

#include <QtGui/private/qgenericunixthemes_p.h>
#include <qpa/qplatformthemeplugin.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class ShownReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            std::printf("shown %s\n", watched->metaObject()->className());
            std::fflush(stdout);
        }
        return false;
    }
};

} // namespace

class DesktopThemePlugin : public QPlatformThemePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformThemeFactoryInterface_iid FILE "DesktopTheme.json")
public:
    QPlatformTheme* create(const QString&, const QStringList&) override
    {
        // The application object is being made: it takes the reporter.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(new ShownReporter(app));
        return new QGenericUnixTheme;
    }
};

#include "DesktopTheme.moc"
