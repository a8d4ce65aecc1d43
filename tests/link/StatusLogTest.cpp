/*
 * Checks what Globals::SetStatusText passes on to the activity log and, during a firmware load, to
 * the load window. Each test hands it a text and a flag that marks the line as verbose, then reads
 * what the fake host collected in activity and loadLog. The clock is pinned where whole lines are
 * compared, because a log line starts with the local time.
 */
#include "FakeHost.h"

#include "platform/Clock.h"

#include <QTimer>

using namespace linktest;

namespace {

// Fix local time at 09:05:03 for the duration of a test.
class FixedTime {
public:
    FixedTime()
    {
        // Built as local time and handed over as UTC, so the stamp reads 09:05:03 in whatever time
        // zone the test runs.
        const QDateTime local(QDate(2024, 3, 2), QTime(9, 5, 3));
        m_old = platform::SetClock(std::make_unique<platform::FixedClock>(local.toUTC()));
    }
    ~FixedTime() { platform::SetClock(std::move(m_old)); }

private:
    std::unique_ptr<platform::Clock> m_old;
};

} // namespace

class StatusLog : public LinkTest {};

TEST_F(StatusLog, LineIsTimeStampTextAndLineBreak)
{
    FixedTime at;
    Globals::SetStatusText(QStringLiteral("VLA2200 is not responding."), false);
    ASSERT_EQ(host->activity.size(), 1);
    EXPECT_EQ(host->activity[0], QStringLiteral("09:05:03 VLA2200 is not responding.\n"));
    EXPECT_EQ(Globals::mTIMESTAMP, QStringLiteral("09:05:03 "));
    // Logged unchanged: nothing escaped, line breaks inside kept.
    Globals::SetStatusText(QStringLiteral("two\nlines \"quoted\""), false);
    EXPECT_EQ(host->activity[1], QStringLiteral("09:05:03 two\nlines \"quoted\"\n"));
}

TEST_F(StatusLog, VerboseLinesFollowTheVerboseFlagAndTheEventLoopRunsEitherWay)
{
    Globals::SetStatusText(QStringLiteral("first"), false);
    bool ran = false;
    // A zero timer fires only when events are processed, so ran turning true proves that even the
    // suppressed verbose line ran the event loop.
    QTimer::singleShot(0, [&] { ran = true; });
    Globals::SetStatusText(QStringLiteral("Send \"^rv;\""), true);
    EXPECT_EQ(host->activity.size(), 1);
    EXPECT_EQ(Globals::m_StatusMsg, QStringLiteral("first"));
    EXPECT_TRUE(Globals::m_ifVerbose);
    EXPECT_TRUE(ran);

    Globals::m_Verbose = true;
    Globals::SetStatusText(QStringLiteral("Send \"^rv;\""), true);
    ASSERT_EQ(host->activity.size(), 2);
    EXPECT_TRUE(host->activity[1].endsWith(QStringLiteral("Send \"^rv;\"\n")));
}

TEST_F(StatusLog, DuringAFirmwareLoadLinesAlsoGoToTheLoadWindow)
{
    FixedTime at;
    Globals::m_Verbose = true;
    Globals::m_loadingfirmware = true;
    Globals::SetStatusText(QStringLiteral("normal"), false);
    Globals::SetStatusText(QStringLiteral("trace"), true);
    EXPECT_EQ(host->activity, QStringList{QStringLiteral("09:05:03 normal\n")});
    EXPECT_EQ(host->loadLog, (QStringList{QStringLiteral("normal\n"), QStringLiteral("trace\n")}));
}
