#pragma once
// The configuration tools against the simulator: the link's stand-in main
// window, a plain widget as the window the sheets and dialogs sit on, a
// fixed clock, a temporary folder and the simulator's memory seeded.

#include "link/SimLink.h"

#include "ampsim/MemoryCommands.h"

#include "config/ConfigFile.h"
#include "dialogs/ProgressWin.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace configtest {

using ampsim::Channel;
using linktest::ChannelName;
using testsupport::SimHarness;

// A memory image whose every byte depends on its address and `seed`.
inline QByteArray Pattern(int seed)
{
    QByteArray m(qsizetype(SaveRestoreConfig::kMemorySize), '\0');
    for (qsizetype a = 0; a < m.size(); ++a)
        m[a] = char((a * 31 + (a >> 8) * 7 + seed) & 0xFF);
    return m;
}

// Commands of one kind in the simulator's log, in order ("^er", "^EW").
inline QList<QByteArray> Commands(const QByteArray& log, const QByteArray& prefix)
{
    QList<QByteArray> found;
    for (const QByteArray& part : log.split(';'))
        if (const qsizetype at = part.indexOf(prefix); at >= 0)
            found.append(part.mid(at) + ';');
    return found;
}

// The lines of a configuration file as the save writes them, before the
// CRC line: for the whole memory image, or only the blocks listed; a
// negative serial number leaves its line out.
inline QStringList FileLines(const QByteArray& memory, int serialNumber, const QList<quint32>& blocks = {})
{
    using namespace SaveRestoreConfig;
    QStringList lines = {QStringLiteral("*VLA2200 Configuration saved on 2024-03-02 at 14:05:09"),
                         QLatin1String(kDoNotEditLine), QLatin1String(kMakeChangesLine),
                         UtilityRevisionLine(QStringLiteral("1.0.0")), FirmwareRevisionLine(QStringLiteral("01.60"))};
    if (serialNumber >= 0)
        lines << SerialNumberLine(serialNumber);
    const auto addLine = [&](quint32 a) {
        lines << MemLine(a, QString::fromLatin1(memory.mid(a, kBlockSize).toHex().toUpper()));
    };
    if (blocks.isEmpty())
        for (quint32 a = 0; a < kMemorySize; a += kBlockSize)
            addLine(a);
    for (quint32 a : blocks)
        addLine(a);
    return lines;
}

// The file of `lines` with CR LF line ends and, when asked, the CRC line
// computed over them; `after` is added behind the CRC line.
inline QByteArray Assemble(const QStringList& lines, bool withCrc = true, const QStringList& after = {})
{
    quint32 crc = 0;
    QByteArray file;
    for (const QString& line : lines) {
        crc = SaveRestoreConfig::CalcCrc32(crc, line.toLatin1());
        file += line.toLatin1() + "\r\n";
    }
    if (withCrc)
        file += SaveRestoreConfig::CrcLine(crc).toLatin1() + "\r\n";
    for (const QString& line : after)
        file += line.toLatin1() + "\r\n";
    return file;
}

class ConfigTest : public linktest::SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        mainWindow.setGeometry(100, 120, 641, 480);
        m_previousClock = platform::SetClock(
            std::make_unique<platform::FixedClock>(QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9))));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        platform::SetClock(std::move(m_previousClock));
        SimLinkTest::TearDown();
    }

    // Attached and identified as main firmware, as after start-up.
    bool Connect(SimHarness& sim, Channel channel)
    {
        if (!attach(sim, channel))
            return false;
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_strMcuVersion = QStringLiteral("01.60");
        Globals::m_SerialNumber = sim.state().serialNumber;
        return true;
    }

    static platform::ScriptedPrompts& prompts() { return testsupport::Prompts(); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // The activity log's lines without their time stamps.
    QStringList StatusLines() const
    {
        QStringList lines;
        for (const QString& l : host->activity)
            lines << l.mid(9).trimmed();
        return lines;
    }

    // Presses the progress sheet's Cancel once `when` holds (checked while
    // the tool's waits run the event loop).
    void CancelWhen(std::function<bool()> when)
    {
        auto* timer = new QTimer(&mainWindow);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, when] {
            dialogs::ProgressWin* sheet = dialogs::ProgressWin::Current();
            if (sheet && when()) {
                sheet->CancelButton()->click();
                timer->deleteLater();
            }
        });
        timer->start(2);
    }

    QWidget mainWindow;
    QTemporaryDir dir;

private:
    std::unique_ptr<platform::Clock> m_previousClock;
};

} // namespace configtest
