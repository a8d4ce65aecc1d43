// `cmake --install` after the run command's build, which makes the program
// and its bundle only (no simulator, no tools): into a user's own prefix,
// as the README says. The tree is configured as scripts/build.sh does;
// the program is this build's own (the same sources, flags and toolkit),
// so nothing is compiled twice.

#include "BusPeers.h"
#include "app/DesktopLookProtocol.h"
#include "helppics/HelpPictures.h"
#include "support/ProcessSignal.h"
#include "support/ProgramKill.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Ran {
    int code = -1;
    QString said;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    // The bound only ends a hang: a configure takes seconds.
    if (!process.waitForStarted(30000) || !process.waitForFinished(600000))
        return {-1, program + ": " + process.errorString()};
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.said = QString::fromLocal8Bit(process.readAll());
    return ran;
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    return files;
}

// Everything below `folder`, folders too, one path a line; empty when
// nothing is left there (or the folder is gone).
QString leftUnder(const QString& folder)
{
    QStringList left;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << root.relativeFilePath(it.next());
    left.sort();
    return left.join('\n');
}

// The folders the install shares with every other program's (bin/, lib/,
// share/applications/, the icon theme's): those holding the files it
// lays down (`installed`, below the prefix) outside its own folder,
// lib/vla2200-utility/, and lib/; with the folders named in `folders`. One
// path a line.
QString sharedFolders(const QStringList& installed, QStringList folders = {})
{
    folders << QStringLiteral("lib");
    for (const QString& file : installed) {
        if (file.startsWith(QLatin1String("lib/vla2200-utility/")))
            continue;
        for (QString folder = QFileInfo(file).path(); folder != "."; folder = QFileInfo(folder).path())
            if (!folders.contains(folder))
                folders << folder;
    }
    folders.sort();
    return folders.join('\n');
}

// A desktop entry's value of `key` in its [Desktop Entry] group, as written.
QString entryValue(const QString& entryFile, const QString& key)
{
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = key + '=';
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// The program an entry's Exec value starts when it is one quoted argument,
// read as the desktop entry format says: the value's own escapes first
// (\s, \n, \t, \r, \\), then inside the quotes a backslash takes the
// next character as it is, and "%%" is a percent sign. Empty when the
// value is not one quoted argument.
QString execProgram(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t')
              : next == 'r' ? QChar('\r') : next;
    }
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return {};
    QString program;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"')
            return {}; // a quote left bare ends the argument early
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        program += text[i];
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Removes what the tree's install_manifest.txt lists, with the README's
// line, from the folder holding the tree.
Ran removeInstalled(const QString& tree)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QFileInfo(tree).path());
    const QString manifest = QFileInfo(tree).fileName() + "/install_manifest.txt";
    process.start("sh", {"-c", "xargs -d '\\n' rm -d < \"$0\"", manifest});
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000))
        return {-1, process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The window's _NET_WM_ICON as xprop reads it: width, height and the
// pixels (ARGB) of each picture in turn; empty when the window has none.
std::vector<quint32> windowIcon(const QString& display, const QString& window)
{
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), {"-id", window, "-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON"});
    std::vector<quint32> values;
    if (!xprop.waitForFinished(30000) || xprop.exitCode() != 0)
        return values;
    const QString said = QString::fromLatin1(xprop.readAllStandardOutput());
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"));
    // After the property's name: "_NET_WM_ICON 48, 48, 4278190080, ..."
    for (auto it = number.globalMatch(said.section(' ', 1)); it.hasNext();)
        values.push_back(it.next().captured().toUInt());
    return values;
}

// The picture of `size` among the pictures of a _NET_WM_ICON.
QImage iconOfSize(const std::vector<quint32>& icon, int size)
{
    for (size_t at = 0; at + 2 <= icon.size();) {
        const quint32 w = icon[at], h = icon[at + 1];
        if (at + 2 + size_t(w) * h > icon.size())
            break;
        if (int(w) == size && int(h) == size) {
            QImage image(size, size, QImage::Format_ARGB32);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    image.setPixel(x, y, icon[at + 2 + size_t(y) * w + x]);
            return image;
        }
        at += 2 + size_t(w) * h;
    }
    return {};
}

} // namespace

TEST(Install, AfterTheRunCommandsBuildInstallsAProgramThatStartsFromTheMenuWithItsIcon)
{
    const QString tree = testsupport::TempRoot() + "/build";
    const QString source = QStringLiteral(VLA_SOURCE_ROOT);
    // As scripts/build.sh configures for the run command.
    const Ran configured = run("cmake", {"-S", source, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                                         "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DVLA_BUILD_TESTS=OFF"});
    ASSERT_EQ(configured.code, 0) << configured.said.toStdString();

    // Nothing built yet: the install says so and copies nothing.
    const QString early = testsupport::TempRoot() + "/early";
    const Ran refused = run("cmake", {"--install", tree, "--prefix", early});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.said.contains("build it first (bash scripts/build.sh)")) << refused.said.toStdString();
    EXPECT_EQ(filesUnder(early), QStringList()) << refused.said.toStdString();

    // The run command's two targets.
    const Ran bundle = run("cmake", {"--build", tree, "--target", "vla_bundle"});
    ASSERT_EQ(bundle.code, 0) << bundle.said.toStdString();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLA_BUILD_TREE "/vla2200-utility"), tree + "/vla2200-utility"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLA_BUILD_TREE "/") + QLatin1String(app::kDesktopLookProgram),
                            tree + "/" + QLatin1String(app::kDesktopLookProgram)));
    ASSERT_FALSE(QFileInfo::exists(tree + "/tools/ampsim/vla2200-sim"));

    // For the user's menu, as the README says.
    const QString home = testsupport::TempRoot() + "/home";
    const QString prefix = home + "/.local";
    const Ran installed = run("cmake", {"--install", tree, "--prefix", prefix});
    ASSERT_EQ(installed.code, 0) << installed.said.toStdString();
    const QDir to(prefix);
    const QString installedBundle = to.filePath("lib/vla2200-utility/Vantorel VLA2200 Utility.app");
    EXPECT_TRUE(QFileInfo(installedBundle + "/Contents/Resources/Help").isDir());
    // The start-up's look at the desktop, beside the program.
    EXPECT_TRUE(QFileInfo(to.filePath(QStringLiteral("lib/vla2200-utility/") + QLatin1String(app::kDesktopLookProgram)))
                    .isExecutable());
    EXPECT_FALSE(QFileInfo::exists(to.filePath("bin/vla2200-sim")));

    // The menu entry: valid, starting the installed program, with the
    // program's icon in every size of the icon theme.
    const QString entry = to.filePath("share/applications/vla2200-utility.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry)) << installed.said.toStdString();
    const Ran validated = run("desktop-file-validate", {entry});
    EXPECT_EQ(validated.code, 0) << validated.said.toStdString();
    EXPECT_EQ(validated.said.trimmed(), QString()) << "desktop-file-validate warns";
    QString exec = entryValue(entry, "Exec");
    ASSERT_TRUE(exec.startsWith('"') && exec.endsWith('"')) << exec.toStdString();
    exec = exec.mid(1, exec.size() - 2);
    EXPECT_EQ(QFileInfo(exec).canonicalFilePath(),
              QFileInfo(to.filePath("lib/vla2200-utility/vla2200-utility")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(exec).isExecutable()) << exec.toStdString();
    const QString iconName = entryValue(entry, "Icon");
    for (const int size : helppics::kAppIconSizes) {
        const QString file = to.filePath(QStringLiteral("share/icons/") + helppics::AppIconPath(size));
        EXPECT_EQ(QFileInfo(file).completeBaseName(), iconName);
        EXPECT_EQ(QImage(file).size(), QSize(size, size)) << file.toStdString();
    }
    const QImage icon48(to.filePath(QStringLiteral("share/icons/") + helppics::AppIconPath(48)));

    // The install's record lists every file it laid down, the link and the
    // menu entry too, and the program's own folder with every folder in it.
    QStringList recorded;
    {
        QFile manifest(tree + "/install_manifest.txt");
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(manifest.readAll()).split('\n', Qt::SkipEmptyParts))
            recorded << to.relativeFilePath(line);
    }
    QStringList laid = filesUnder(prefix);
    laid << QStringLiteral("lib/vla2200-utility");
    for (QDirIterator it(to.filePath("lib/vla2200-utility"), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        laid << to.relativeFilePath(it.next());
    recorded.sort();
    laid.sort();
    EXPECT_EQ(recorded.join('\n').toStdString(), laid.join('\n').toStdString());

    // Started from the menu entry on an X display: the main window shows
    // (the program found its bundle), with the program's icon.
    busdesk::XServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    busdesk::SessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"VLA2200_EXTRA_PORTS", "QT_QPA_PLATFORMTHEME", "QT_PLUGIN_PATH", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display());
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(exec, {});
    ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
    const QString mainWindow = QStringLiteral("^Vantorel VLA2200 Utility (Revision|v)");
    QStringList windows;
    // A start takes a second or two; the bound only ends a hang.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            windows = x.Windows(mainWindow);
            return !windows.isEmpty() || program.state() == QProcess::NotRunning;
        },
        60000));
    const std::vector<quint32> shown = windows.isEmpty() ? std::vector<quint32>() : windowIcon(x.Display(), windows[0]);
    testsupport::KillProgram(program);
    ASSERT_FALSE(windows.isEmpty()) << "no main window; the program said: "
                                    << QString::fromLocal8Bit(program.readAll()).toStdString();
    const QImage fromWindow = iconOfSize(shown, 48);
    ASSERT_FALSE(fromWindow.isNull()) << "the main window carries no 48-pixel icon (" << shown.size() << " values)";
    // As the screen shows them: the colour under a see-through pixel is
    // not kept.
    const QImage expected = icon48.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage got = fromWindow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(got == expected) << "the main window's icon is not the program's";

    // Removed as the README says: nothing of it is left, its own folders
    // neither. The folders every program's install shares stay, and so
    // does what the user keeps: the folders for firmware and configuration
    // files the program made at its start (empty here).
    const Ran removed = removeInstalled(tree);
    EXPECT_EQ(removed.code, 0) << removed.said.toStdString();
    EXPECT_EQ(leftUnder(prefix).toStdString(),
              sharedFolders(recorded, {"share/Vantorel", "share/Vantorel/VLA2200 Configuration",
                                       "share/Vantorel/VLA2200 Firmware"})
                  .toStdString());

    // Into prefixes holding what the entry's Exec must escape: each entry
    // valid, its Exec starting the program, and removed whole. cmake's
    // copying takes a backslash for a slash: the install refuses such a
    // prefix before it lays anything down anywhere.
    for (const QString odd : {" ", "\"", "`", "$", "\\", "%", "$HOME `x` \"%%u"}) {
        SCOPED_TRACE(odd.toStdString());
        const QString oddPrefix = testsupport::TempRoot() + "/odd/a" + odd + "b";
        const Ran oddInstalled = run("cmake", {"--install", tree, "--prefix", oddPrefix});
        if (odd.contains('\\')) {
            EXPECT_NE(oddInstalled.code, 0);
            EXPECT_TRUE(oddInstalled.said.contains("holds a backslash")) << oddInstalled.said.toStdString();
            EXPECT_EQ(filesUnder(testsupport::TempRoot() + "/odd").join('\n').toStdString(), "");
            continue;
        }
        ASSERT_EQ(oddInstalled.code, 0) << oddInstalled.said.toStdString();
        const QString oddEntry = oddPrefix + "/share/applications/vla2200-utility.desktop";
        const Ran oddValidated = run("desktop-file-validate", {oddEntry});
        EXPECT_EQ(oddValidated.code, 0) << oddValidated.said.toStdString();
        EXPECT_EQ(oddValidated.said.trimmed(), QString()) << "desktop-file-validate warns";
        const QString program = execProgram(entryValue(oddEntry, "Exec"));
        EXPECT_EQ(program, oddPrefix + "/bin/vla2200-utility") << entryValue(oddEntry, "Exec").toStdString();
        EXPECT_EQ(QFileInfo(program).canonicalFilePath(),
                  QFileInfo(oddPrefix + "/lib/vla2200-utility/vla2200-utility").canonicalFilePath());
        const Ran oddRemoved = removeInstalled(tree);
        EXPECT_EQ(oddRemoved.code, 0) << oddRemoved.said.toStdString();
        EXPECT_EQ(leftUnder(oddPrefix).toStdString(), sharedFolders(recorded).toStdString());
    }
}
