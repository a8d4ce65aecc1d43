#pragma once
// Where the tests find the desktop's accessibility programs (the registry,
// the accessibility bus's launcher): one place, so that every desktop test
// looks in the same folders in the same order.

#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// The path of an accessibility program by its file name
// ("at-spi2-registryd"), or an empty text where none is found: first in
// the copy `scripts/deps.sh test` unpacks into the build tree (never
// installed: its package starts services of every user's session), then
// where the machine's own package puts it.
QString AccessibilityProgram(const QString& name);
// The desktop's own service file by which an accessibility bus starts the
// service `name` ("org.a11y.atspi.Registry") on demand, as its package
// ships it, with its program's path made the one AccessibilityProgram
// finds (its arguments kept); an empty text where none is found.
QByteArray AccessibilityServiceFile(const QString& name);
// The environment an accessibility program runs in, made from `env`: one
// place for a registry a test starts itself and for one a bus starts on
// demand (the bus passes its own environment on). The libraries unpacked
// beside the unpacked copy come before the machine's; no desktop's
// settings store: its settings are kept in memory.
QProcessEnvironment AccessibilityEnvironment(QProcessEnvironment env);

// The desktop's screen reader (orca's start script), as `scripts/deps.sh
// test` unpacks it into the build tree (never installed: its package starts
// it in every user's session), or an empty text where it is not unpacked.
QString ScreenReaderScript();
// The environment it runs in, made from `env`: its Python modules, the
// bindings it reads the desktop's tree and GTK through, and the libraries
// unpacked beside it before the machine's; settings kept in memory.
QProcessEnvironment ScreenReaderEnvironment(QProcessEnvironment env);

} // namespace testsupport
