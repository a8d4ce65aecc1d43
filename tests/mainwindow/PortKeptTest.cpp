// The serial port, once the program holds it, is the program's until it
// closes it: as the serial programs do, it looks for holders at the open
// and watches nothing afterwards, so a file any account may write takes
// nothing from it.

#include "OperateFixture.h"

#include "link/PortHolders.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <unistd.h>

using namespace optabtest;

namespace {

constexpr uid_t kDaemon = 1;

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// /tmp is a lock folder the serial programs look in, and every account may
// write there: a lock under the device's name naming process 1, written by
// the account daemon while the Operate tab polls, leaves the port the
// program's, the poll going on, and the file as it was.
TEST(PortKept, ALockAnyAccountWritesWhileThePortIsHeldTakesNothing)
{
    OperateRig rig;
    ASSERT_TRUE(rig.Open(Path::Pty)) << rig.sim.error().toStdString();
    ASSERT_TRUE(rig.EnterOperateAndSweep());
    DataIO& io = *rig.w.DataIO1();
    const QString lock =
        QStringLiteral("/tmp/") + devlink::LockFileName(QFileInfo(rig.sim.ptyPath()).canonicalFilePath());
    const QByteArray processOne = QByteArray("1").rightJustified(10, ' ') + '\n';
    {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::NewOnly)) << lock.toStdString() << " stands already";
        ASSERT_EQ(file.write(processOne), processOne.size());
    }
    const auto removeIt = qScopeGuard([&lock] { QFile::remove(lock); });
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), kDaemon, kDaemon), 0);
    }

    // Four sweeps more (seven batches each); the bound only ends a hang.
    const qsizetype asked = rig.sim.receivedRecords().size() + 4 * 7;
    ASSERT_TRUE(WaitFor([&] { return rig.sim.receivedRecords().size() >= asked; }, 60000))
        << "the poll stopped: " << devlink::PortFaultAdvice(io.OpenFault()).toStdString();
    EXPECT_TRUE(io.LinkOpen());
    EXPECT_FALSE(io.ClosedByFailure());
    EXPECT_EQ(io.OpenFault().kind, devlink::PortFaultKind::None)
        << devlink::PortFaultAdvice(io.OpenFault()).toStdString();
    EXPECT_EQ(FileBytes(lock), processOne);
}
