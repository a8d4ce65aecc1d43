// The serial road back from a silent amplifier: the look-out's question is
// asked at the speed the amplifier last answered at, the identification
// that follows starts at the speed it was just heard at, and a speed that
// no longer answers is not kept for ever. An adapter pulled out and
// plugged in again is opened again, by Test Communications or by the
// look-out.

#include "TesterFixture.h"

#include "clock/SetTime.h"
#include "dialogs/MyMsgBoxWin.h"
#include "link/DataIO.h"
#include "link/Identification.h"
#include "support/Identify.h"
#include "link/LinkWatch.h"
#include "link/Protocol.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace testertab;

namespace {

constexpr int kPortTab = 0;
constexpr int kConfigurationTab = 3;
constexpr int kCommandTesterTab = 4;

// The questions the program writes, from its making on, in order, as their
// letters and the speed the port was at as each went ("I@38400",
// "cc@38400"): the program's own record, as the simulator reads the port
// when its thread gets to it, maybe after the next change of speed. The
// speed probes carry no letters and are left out of the questions; every
// write, probes too, is kept whole with its speed (";;;@9600").
class QuestionLog : public QObject {
public:
    explicit QuestionLog(DataIO& io)
    {
        connect(&io, &DataIO::RequestWritten, this, [this, &io](const QByteArray& request) {
            const QString at = QLatin1Char('@') + QString::number(io.serialPort()->baudRate());
            m_written << QString::fromLatin1(request) + at;
            for (qsizetype from = request.indexOf('^'); from >= 0; from = request.indexOf('^', from + 1))
                if (const qsizetype end = request.indexOf(';', from); end > from)
                    m_asked << QString::fromLatin1(request.mid(from + 1, end - from - 1)) + at;
        });
    }
    const QStringList& Asked() const { return m_asked; }
    const QStringList& Written() const { return m_written; }
    // Each write split into what went and the speed it went at.
    static std::pair<QString, int> Split(const QString& written)
    {
        const qsizetype at = written.lastIndexOf(QLatin1Char('@'));
        return {written.left(at), written.mid(at + 1).toInt()};
    }

    // The speeds one question went at ("38400"), in order, from the
    // question at `from` in Asked() on.
    QStringList SpeedsAsked(QLatin1String letters, qsizetype from = 0) const
    {
        const QString prefix = letters + QLatin1Char('@');
        QStringList speeds;
        for (const QString& asked : m_asked.mid(from))
            if (asked.startsWith(prefix))
                speeds << asked.mid(prefix.size());
        return speeds;
    }

private:
    QStringList m_asked;
    QStringList m_written;
};

// The Clock window shows a time the amplifier gave ("YY-MM-DD hh:mm:ss"),
// not its placeholder nor "-- ::" (nothing answered).
bool ShowsATime(const clockwin::SetTime& clock)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    return time.match(clock.VLATime()->text()).hasMatch();
}

// A wall-clock bound that only stops a test that would hang: each wait
// under it ends on a count of the program's own events first.
constexpr int kSafetyNetMs = 180000;

// Whether `done` comes within `ticks` of the Clock's own ticks.
bool WithinClockTicks(const clockwin::SetTime& clock, const std::function<bool()>& done, int ticks)
{
    int seen = 0;
    const QMetaObject::Connection counting =
        QObject::connect(clock.Timer1(), &QTimer::timeout, [&seen] { ++seen; });
    const bool came = QTest::qWaitFor([&] { return done() || seen >= ticks; }, kSafetyNetMs) && done();
    QObject::disconnect(counting);
    return came;
}

class SerialRoadBack : public TesterTab {
protected:
    // Identified over the pseudo-terminal at the simulator's speed, then
    // lost: the amplifier falls silent and a version check finds nothing.
    Window1& IdentifyThenLose(testsupport::SimHarness& sim)
    {
        Window1& win = Open(sim, Channel::Pty, kPortTab);
        EXPECT_TRUE(testsupport::CheckVersion());
        identified = win.windowTitle();
        EXPECT_TRUE(identified.contains(QStringLiteral("S/N 12345"))) << identified.toStdString();
        ampsim::Faults silent;
        silent.silent = true;
        sim.setFaults(silent);
        EXPECT_FALSE(testsupport::CheckVersion());
        EXPECT_TRUE(Globals::IsUnknown());
        return win;
    }

    bool BackWithin(const Window1& win, int ms) const
    {
        return QTest::qWaitFor(
            [&] { return Globals::IsMain() && win.windowTitle().contains(QStringLiteral("S/N 12345")); }, ms);
    }

    QString identified;
};

TEST_F(SerialRoadBack, AnAmplifierBackAtItsSpeedIsIdentifiedThereWithoutProbingOthers)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    ASSERT_EQ(RadioState::LastAnsweredRate(), 38400);

    const QuestionLog log(*win.DataIO1());
    sim.setFaults({});
    ASSERT_TRUE(BackWithin(win, 10000)) << win.windowTitle().toStdString();
    EXPECT_EQ(win.windowTitle(), identified);
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    platform::DoEvents(50);
    QStringList elsewhere;
    for (const QString& written : log.Written())
        if (!written.endsWith(QLatin1String("@38400")))
            elsewhere << written;
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(QStringLiteral(" | ")).toStdString();
}

// The pass over the other speeds listens at each as long as the name takes
// there: its bytes on the wire plus what the amplifier was measured to take
// to answer. An amplifier that takes its time (here 60 ms a command, more
// than the name's bytes and a few steps of the listening) is heard all the
// same.
TEST_F(SerialRoadBack, ALookOutLeftAtASpeedThatNoLongerAnswersFindsTheAmplifierAgain)
{
    for (const int latencyMs : {0, 60}) {
        SCOPED_TRACE(latencyMs);
        // Identified at 115200 bit/s; it comes back at 38400 (set to another
        // speed, or 115200 taken wrongly in the first place).
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        sim.setSpeed(115200);
        sim.setLatencyMs(latencyMs);
        Window1& win = IdentifyThenLose(sim);
        ASSERT_EQ(RadioState::LastAnsweredRate(), 115200);

        sim.setSpeed(38400);
        sim.setFaults({});
        // One unheard question, one pass over the speeds, one
        // identification (some 2 s), with room for a loaded machine:
        // without the pass over the speeds, or with a pass that does not
        // wait for the amplifier's answering time, it never comes back.
        const int bound = 4 * ((devlink::LinkWatch::kUnheardBeforeSensing + 2) * devlink::LinkWatch::kIntervalMs +
                               int(std::size(devlink::kSensedRates)) * devlink::LinkWatch::kAnswerMs + 2000);
        ASSERT_TRUE(BackWithin(win, bound)) << win.windowTitle().toStdString();
        EXPECT_EQ(Globals::m_dwBaudRate, 38400);
        EXPECT_EQ(RadioState::LastAnsweredRate(), 38400);
        EXPECT_TRUE(win.windowTitle().contains(QStringLiteral("38400"))) << win.windowTitle().toStdString();
        testsupport::CloseBothPaths(*w->DataIO1());
        w.reset();
    }
}

// Replies in the protocol's form at the last answered speed are the
// amplifier talking there, whether they come later than the look-out
// waits (a slow line) or within its listening time without its name (here
// a device that names itself otherwise): the look-out asks at no other
// speed while they do. A reply can only be heard once it has come (and a
// question asked before the amplifier talked is unheard): a pass over the
// other speeds may go before it, none after.
TEST_F(SerialRoadBack, RepliesAtTheLastAnsweredSpeedKeepTheLookOutThere)
{
    // Late: the amplifier's name comes after the look-out stopped listening,
    // between two rounds, at the last answered speed. The test sends it
    // itself once each round is over rather than delaying the amplifier's
    // answers by a fixed time: where a delayed answer lands (in the pass
    // over the other speeds, or after it) would turn on the machine's speed.
    const struct {
        const char* name;
        bool late;
    } cases[] = {
        {"late", true},
        {"within the listening time", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        Window1& win = IdentifyThenLose(sim);
        if (!c.late) {
            // A device that names itself otherwise, at once.
            ampsim::Faults talking;
            talking.wrongIdentity = true;
            sim.setFaults(talking);
        }
        const QuestionLog log(*win.DataIO1());
        // The speeds of the look-out's questions, in order.
        const auto asked = [&] { return log.SpeedsAsked(QLatin1String("I")); };
        // Once a round is over, the late name, once a round.
        qsizetype answeredUpTo = 0;
        const auto talkLate = [&] {
            if (!c.late)
                return;
            const qsizetype questions = asked().size();
            if (questions > answeredUpTo && !win.LinkWatch().InRound()) {
                answeredUpTo = questions;
                sim.inject(QByteArrayLiteral("^VLA2200;"));
            }
        };
        // Three questions in a row at 38400 bit/s, nothing elsewhere between
        // them, and none elsewhere after.
        constexpr int kInARow = 3;
        const auto settled = [&] {
            talkLate();
            const QStringList speeds = asked();
            qsizetype inARow = 0;
            for (qsizetype i = speeds.size() - 1; i >= 0 && speeds.at(i) == QLatin1String("38400"); --i)
                ++inARow;
            return inARow >= kInARow;
        };
        const int bound = 4 * 6 * (devlink::LinkWatch::kIntervalMs + devlink::LinkWatch::kAnswerMs);
        ASSERT_TRUE(QTest::qWaitFor(settled, bound)) << asked().join(QLatin1Char(' ')).toStdString();
        // Talking, it stays there.
        const qsizetype before = asked().size();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                talkLate();
                return asked().size() >= before + kInARow;
            },
            bound));
        const QStringList after = asked().mid(before);
        EXPECT_EQ(after.count(QStringLiteral("38400")), after.size()) << after.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Globals::IsUnknown());
        testsupport::CloseBothPaths(*w->DataIO1());
        w.reset();
    }
}

// A silent amplifier: the first round after the loss asks at every speed
// at once, the last answered first; each round after it asks there once,
// and that one question unheard, every other speed at once. After the last
// of a pass the port goes back to the last answered speed at once, so that
// a tool opened before the next question finds the amplifier there.
TEST_F(SerialRoadBack, EveryRoundOneUnheardQuestionThenEveryOtherSpeedThenThePortBackAtTheLastAnswered)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    const QuestionLog log(*win.DataIO1());
    const QString round = QStringLiteral("I@38400 I@230400 I@115200 I@57600 I@19200 I@9600 I@4800");
    const qsizetype perRound = round.count(QLatin1Char('@'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Asked().size() >= 2 * perRound; }, 30000))
        << log.Asked().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(log.Asked().mid(0, 2 * perRound).join(QLatin1Char(' ')).toStdString(),
              (round + QLatin1Char(' ') + round).toStdString());
    // The question at 4800 bit/s was the last of a pass: once it is over,
    // the port is at 38400 bit/s again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !win.LinkWatch().Asking(); }, 5000));
    EXPECT_EQ(win.DataIO1()->Baud, devlink::BaudCodeForRate(38400));
}

// Under the Clock window the Clock's reading concludes the loss (its
// reading unanswered, the name asked once and unheard): the look-out's
// first round goes at once, before the Clock's next reading. A reading
// unheard after that is a question at the last answered speed: every other
// speed follows it at once; the rounds' own question there still goes.
//
// The Clock reads on a tick that finds the look-out between rounds. Its
// ticks and the look-out's rounds both keep to the wall clock, and on a
// busy machine the rounds run end to end: a tick seldom falls between two.
// So where a pass that followed the round's own question has just ended
// (the port back at the last answered speed) the test gives the Clock a
// tick of its own, and counts its waits in the Clock's ticks and the
// look-out's passes.
TEST_F(SerialRoadBack, UnderTheClockTheFirstRoundGoesAtOnceAndAnUnheardReadingAsksTheOtherSpeeds)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = Open(sim, Channel::Pty, kConfigurationTab);
    ASSERT_TRUE(testsupport::CheckVersion());
    DataIO& io = *win.DataIO1();
    const QString others = QStringLiteral("I@230400 I@115200 I@57600 I@19200 I@9600 I@4800");
    // Where each reading stood, once the first round had gone.
    const auto readingsAfterFirstRound = [](const QStringList& asked) {
        QList<qsizetype> at;
        const qsizetype name = asked.indexOf(QStringLiteral("I@38400"));
        for (qsizetype i = name + 8; name >= 0 && i < asked.size(); ++i)
            if (asked.at(i).startsWith(QLatin1String("cc@")))
                at << i;
        return at;
    };
    // Three readings after the first round, each followed by a question of
    // the look-out's, and the rounds' own question at 38400 bit/s.
    const auto enoughAsked = [&](const QStringList& asked) {
        const QList<qsizetype> readings = readingsAfterFirstRound(asked);
        return readings.size() >= 3 && asked.size() > readings.last() + 1 &&
               asked.mid(readings.first()).contains(QStringLiteral("I@38400"));
    };
    // The last question at 38400 bit/s was the look-out's own.
    const auto lastThereWasTheName = [](const QStringList& asked) {
        for (qsizetype i = asked.size() - 1; i >= 0; --i)
            if (asked.at(i).endsWith(QLatin1String("@38400")))
                return asked.at(i) == QLatin1String("I@38400");
        return false;
    };
    constexpr int kPassesAtMost = 20;
    bool read = false, lost = false, enough = false;
    int passes = 0;
    std::unique_ptr<QuestionLog> log;
    QStringList asked;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto& clock = static_cast<clockwin::SetTime&>(dialog);
        read = WithinClockTicks(clock, [&] { return ShowsATime(clock); }, 10);
        log = std::make_unique<QuestionLog>(io);
        ampsim::Faults silent;
        silent.silent = true;
        sim.setFaults(silent);
        lost = WithinClockTicks(clock, [] { return Globals::IsUnknown(); }, 10);
        const QMetaObject::Connection passEnds =
            QObject::connect(io.serialPort(), &QSerialPort::baudRateChanged, &clock, [&](qint32 rate) {
                if (rate != 38400 || !Globals::IsUnknown())
                    return;
                ++passes;
                if (readingsAfterFirstRound(log->Asked()).size() < 3 && lastThereWasTheName(log->Asked()))
                    QMetaObject::invokeMethod(&clock, &clockwin::SetTime::Timer1_Action, Qt::QueuedConnection);
            });
        enough =
            QTest::qWaitFor([&] { return enoughAsked(log->Asked()) || passes >= kPassesAtMost; }, kSafetyNetMs) &&
            enoughAsked(log->Asked());
        QObject::disconnect(passEnds);
        asked = log->Asked();
        dialog.close();
    });
    win.SetDateTimeButton()->click();
    platform::DoEvents(50);

    ASSERT_TRUE(read);
    ASSERT_TRUE(lost);
    ASSERT_TRUE(enough) << passes << " passes: " << asked.join(QLatin1Char(' ')).toStdString();
    // Readings until the loss is concluded: its name question, then at once
    // the first round.
    const qsizetype name = asked.indexOf(QStringLiteral("I@38400"));
    ASSERT_GE(name, 1);
    for (qsizetype i = 0; i < name; ++i)
        EXPECT_EQ(asked.at(i).toStdString(), "cc@38400") << i;
    EXPECT_EQ(asked.mid(name, 8).join(QLatin1Char(' ')).toStdString(), ("I@38400 I@38400 " + others).toStdString())
        << asked.join(QLatin1Char(' ')).toStdString();
    // Each reading after it, unheard at 38400 bit/s, asks for the others.
    for (const qsizetype at : readingsAfterFirstRound(asked)) {
        EXPECT_EQ(asked.at(at).toStdString(), "cc@38400");
        if (at + 1 < asked.size()) {
            EXPECT_EQ(asked.at(at + 1).toStdString(), "I@230400") << asked.join(QLatin1Char(' ')).toStdString();
        }
    }
}

// The amplifier was heard at the port's speed and is silent again (or a
// late reply spoils the probe there): the identification gives up at that
// speed and sends nothing at any other, where it would both hold the window
// for seconds and command an amplifier that answers at this one. The
// look-out asks at the other speeds by itself.
TEST_F(SerialRoadBack, TheRoadBackIdentifiesAtTheSpeedTheAmplifierWasHeardAtAlone)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    win.LinkWatch().Disarm();
    win.DataIO1()->Baud = devlink::BaudCodeForRate(38400);
    win.DataIO1()->Reset();
    const QuestionLog log(*win.DataIO1());

    EXPECT_FALSE(devlink::FindAgain());
    EXPECT_TRUE(Globals::IsUnknown());
    QStringList speeds;
    for (const QString& written : log.Written())
        speeds << QString::number(QuestionLog::Split(written).second);
    speeds.removeDuplicates();
    EXPECT_EQ(speeds.join(QLatin1Char(' ')).toStdString(), "38400");
}

} // namespace

namespace {

// A serial adapter pulled out and plugged in again: the simulator's
// pseudo-terminal goes away and a new one comes, and the port's one name
// (a link, as the system gives an adapter the same device name again)
// names it again. The window's port is that name.
class SerialReplug : public TesterTab, public testing::WithParamInterface<int> {
protected:
    // Identified on the port's name, then the adapter pulled out: the port
    // fails, and with no tool under way the window concludes at once that
    // the amplifier is lost and says why.
    Window1& IdentifyThenUnplug()
    {
        sim = std::make_unique<testsupport::SimHarness>(LinkedPty(link));
        EXPECT_TRUE(sim->isRunning()) << sim->error().toStdString();
        Window1& win = Open(*sim, Channel::Pty, kPortTab);
        EXPECT_TRUE(IdentifyOnPortName(win, link));
        EXPECT_TRUE(win.windowTitle().contains(TitleAt(38400))) << win.windowTitle().toStdString();
        sim->sim().unplugSerial();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Globals::IsUnknown(); }, 5000));
        EXPECT_FALSE(win.DataIO1()->LinkOpen());
        EXPECT_FALSE(win.windowTitle().contains(QStringLiteral("S/N"))) << win.windowTitle().toStdString();
        platform::DoEvents(20);
        EXPECT_EQ(win.ConfigLinkReason()->text(), devlink::SerialPortLostAdvice(link));
        return win;
    }

    // Plugged in again under the same name, at the speed of the test.
    bool PlugBack()
    {
        sim->setSpeed(GetParam());
        return sim->sim().plugSerial();
    }

    static QString TitleAt(int speed)
    {
        return QStringLiteral("S/N 12345 on USB at ") + QString::number(speed) + QStringLiteral(" bps");
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyVLA%1").arg(QCoreApplication::applicationPid()));
    std::unique_ptr<testsupport::SimHarness> sim;
};

TEST_P(SerialReplug, TestCommunicationsOpensThePortAgainOnceItsDeviceIsBack)
{
    Window1& win = IdentifyThenUnplug();
    testsupport::Prompts().Clear();

    // Still gone: the press says the port cannot be opened, and the reason
    // line stays.
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    const QString cannot = QStringLiteral("Unable to open serial port ") + link;
    auto* box = dialogs::MyMsgBoxWin::Current();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->MyMsgBoxText()->text(),
              cannot + "\nUnplugged: it is opened again by itself once it is back.");
    EXPECT_TRUE(win.StatusField()->toPlainText().contains(cannot));
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_EQ(win.ConfigLinkReason()->text(), devlink::SerialPortLostAdvice(link));

    // Back under the same name, at the same or another speed: one press.
    ASSERT_TRUE(PlugBack()) << sim->error().toStdString();
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    EXPECT_TRUE(Globals::IsMain());
    EXPECT_TRUE(win.windowTitle().contains(TitleAt(GetParam()))) << win.windowTitle().toStdString();
    EXPECT_TRUE(win.DataIO1()->LinkOpen());
}

TEST_P(SerialReplug, TheLookOutOpensThePortAgainAndFindsTheAmplifierByItself)
{
    Window1& win = IdentifyThenUnplug();
    // Gone for a few of the look-out's tries.
    platform::DoEvents(2 * devlink::LinkWatch::kIntervalMs + 200);
    EXPECT_TRUE(Globals::IsUnknown());
    EXPECT_EQ(win.ConfigLinkReason()->text(), devlink::SerialPortLostAdvice(link));

    const QuestionLog log(*win.DataIO1());
    ASSERT_TRUE(PlugBack()) << sim->error().toStdString();
    // Opened within an interval; at another speed one unheard question and
    // the other speeds first (some 3 s), with room for a loaded machine.
    const int bound = 4 * (3 * devlink::LinkWatch::kIntervalMs +
                           int(std::size(devlink::kSensedRates)) * devlink::LinkWatch::kAnswerMs + 2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return win.windowTitle().contains(TitleAt(GetParam())); }, bound))
        << win.windowTitle().toStdString();
    EXPECT_TRUE(Globals::IsMain());
    // A device that was away may be back at any speed: the port opened
    // again, one question at the speed it last answered at, then the
    // others, not the questions of a silent spell first.
    int beforeOthers = 0;
    for (const QString& written : log.Written()) {
        const auto [bytes, speed] = QuestionLog::Split(written);
        if (speed != 38400)
            break;
        beforeOthers += int(bytes.count(QLatin1String("^I;")));
    }
    if (GetParam() != 38400) {
        EXPECT_EQ(beforeOthers, 1);
    }
    EXPECT_FALSE(win.ConfigLinkReason()->isVisible());
    EXPECT_TRUE(win.StatusField()->toPlainText().contains(QStringLiteral("The VLA2200 is answering again.")));
}

// The Test Communications box left open says what is so: lost, that the
// amplifier is not responding; found again at another speed, that speed.
TEST_P(SerialReplug, TheTestCommunicationsBoxShowsTheSpeedInForce)
{
    sim = std::make_unique<testsupport::SimHarness>(LinkedPty(link));
    ASSERT_TRUE(sim->isRunning()) << sim->error().toStdString();
    Window1& win = Open(*sim, Channel::Pty, kPortTab);
    ASSERT_TRUE(IdentifyOnPortName(win, link));
    QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
    auto* box = dialogs::MyMsgBoxWin::Current();
    ASSERT_TRUE(box && box->isVisible());
    const auto says = [&] { return box->MyMsgBoxText()->text(); };
    const auto speedLine = [](int speed) {
        return QStringLiteral("Serial port speed  ") + devlink::WholeNumber(speed) + QStringLiteral(" bps.");
    };
    ASSERT_TRUE(says().endsWith(speedLine(38400))) << says().toStdString();

    sim->sim().unplugSerial();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Globals::IsUnknown(); }, 5000));
    EXPECT_EQ(says(), QStringLiteral("VLA2200 is not responding."));
    ASSERT_TRUE(PlugBack()) << sim->error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return win.windowTitle().contains(TitleAt(GetParam())); }, 10000))
        << win.windowTitle().toStdString();
    EXPECT_EQ(dialogs::MyMsgBoxWin::Current(), box);
    EXPECT_TRUE(says().endsWith(speedLine(GetParam()))) << says().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SameAndOtherSpeed, SerialReplug, testing::Values(38400, 115200, 4800),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// The look-out that was part-way through its pass over the speeds when
// another road found the amplifier starts afresh on the next loss: at the
// speed the amplifier last answered at, not where the old pass stopped.
TEST_F(SerialRoadBack, ANewLossIsLookedForFromTheLastAnsweredSpeed)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    const QuestionLog log(*win.DataIO1());
    const auto askedElsewhere = [&] {
        const QStringList speeds = log.SpeedsAsked(QLatin1String("I"));
        return speeds.count(QStringLiteral("38400")) < speeds.size();
    };
    const int bound = 4 * ((devlink::LinkWatch::kUnheardBeforeSensing + 2) * devlink::LinkWatch::kIntervalMs);
    ASSERT_TRUE(QTest::qWaitFor(askedElsewhere, bound));
    // Found by the version check while the pass is under way, then lost
    // again.
    sim.setFaults({});
    ASSERT_TRUE(testsupport::CheckVersion());
    platform::DoEvents(devlink::LinkWatch::kIntervalMs + 100);
    EXPECT_FALSE(win.LinkWatch().Armed());
    ampsim::Faults silent;
    silent.silent = true;
    sim.setFaults(silent);
    ASSERT_FALSE(testsupport::CheckVersion());
    const qsizetype lost = log.Asked().size();
    // The first question of the new look goes at 38400 bit/s, and the pass
    // over the others starts afresh after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.SpeedsAsked(QLatin1String("I"), lost).size() >= 2; },
                                4 * 3 * devlink::LinkWatch::kIntervalMs));
    EXPECT_EQ(log.SpeedsAsked(QLatin1String("I"), lost).mid(0, 2).join(QLatin1Char(' ')).toStdString(),
              "38400 230400");
}

} // namespace

namespace {

// Found again by Test Communications part-way through the look-out's pass
// over the speeds, without its serial number read whole: the look-out asks
// for the number, and its pass is over with the loss, so the Clock, which
// reads nothing while a pass is under way, reads the amplifier's time.
TEST_F(SerialRoadBack, FoundPartWayThroughAPassWithoutItsSerialNumberTheClockReads)
{
    testsupport::SimHarness sim;
    ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
    Window1& win = IdentifyThenLose(sim);
    // The first question at another speed: the pass is under way. The
    // amplifier answers again, its serial number garbled every time, and
    // the user presses Test Communications.
    bool pressed = false;
    const QMetaObject::Connection asking =
        QObject::connect(win.DataIO1(), &DataIO::RequestWritten, &win, [&](const QByteArray& request) {
            if (pressed || !request.contains("^I;") || win.DataIO1()->serialPort()->baudRate() == 38400)
                return;
            pressed = true;
            QTimer::singleShot(0, &win, [&] {
                ampsim::Faults garbled;
                garbled.replyFaults["sn"].garbleAt = 2;
                garbled.replyFaults["sn"].times = 1000;
                sim.setFaults(garbled);
                QTest::mouseClick(win.TestCommunications(), Qt::LeftButton);
            });
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed && Globals::IsMain(); }, kSafetyNetMs));
    QObject::disconnect(asking);
    EXPECT_FALSE(win.windowTitle().contains(QStringLiteral("S/N"))) << win.windowTitle().toStdString();
    EXPECT_TRUE(win.LinkWatch().SerialNumberWanted());
    EXPECT_FALSE(win.LinkWatch().InRound());
    if (auto* box = dialogs::MyMsgBoxWin::Current())
        box->close();

    win.TabPanel1()->SetValue(kConfigurationTab);
    bool read = false;
    testsupport::Prompts().QueueModalAction([&](QDialog& dialog) {
        auto& clock = static_cast<clockwin::SetTime&>(dialog);
        // Read on one of its first ticks: ten are room enough.
        read = WithinClockTicks(clock, [&] { return ShowsATime(clock); }, 10);
        dialog.close();
    });
    win.SetDateTimeButton()->click();
    platform::DoEvents(50);
    EXPECT_TRUE(read);
    EXPECT_TRUE(Globals::IsMain());
}

} // namespace

namespace {

// Identified while the serial number never reads whole (cut, garbled,
// another question's reply): the title shows none, and the look-out asks
// for it again while the link is up and quiet, until it comes whole; the
// title then shows it. Nothing is asked aside on the Command Tester tab
// (the terminal reads the replies there); leaving it, it is.
TEST_F(SerialRoadBack, ASerialNumberNeverReadWholeIsAskedAgainWhileTheLinkIsUp)
{
    const struct {
        const char* name;
        ampsim::ReplyFault fault;
    } cases[] = {
        {"garbled", [] {
             ampsim::ReplyFault f;
             f.garbleAt = 2;
             return f;
         }()},
        {"cut", [] {
             ampsim::ReplyFault f;
             f.shortBy = 2;
             return f;
         }()},
        {"another question's", [] {
             ampsim::ReplyFault f;
             f.replyWord = "RV";
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimHarness sim;
        ASSERT_TRUE(sim.isRunning()) << sim.error().toStdString();
        Window1& win = Open(sim, Channel::Pty, kPortTab);
        // The first three replies: as many as the identification asks for.
        ampsim::Faults faults;
        faults.replyFaults["sn"] = c.fault;
        faults.replyFaults["sn"].times = 3;
        sim.setFaults(faults);
        ASSERT_TRUE(testsupport::CheckVersion());
        ASSERT_TRUE(Globals::IsMain());
        EXPECT_FALSE(win.windowTitle().contains(QStringLiteral("S/N"))) << win.windowTitle().toStdString();
        EXPECT_TRUE(win.LinkWatch().SerialNumberWanted());
        win.TabPanel1()->SetValue(kCommandTesterTab);
        const qsizetype asked = sim.received().count("^sn;");
        ASSERT_GE(asked, 2);
        // What the user types in the terminal goes out after anything the
        // look-out could have asked before it: the order is the witness.
        platform::DoEvents(2 * devlink::LinkWatch::kIntervalMs);
        win.DataIO1()->Write(QStringLiteral("^zz;"));
        ASSERT_TRUE(sim.waitForReceived("^zz;", 30000));
        EXPECT_EQ(sim.received().count("^sn;"), asked) << sim.received().toStdString();
        // Another tab: asked again, and the whole number is shown.
        win.TabPanel1()->SetValue(kConfigurationTab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return win.windowTitle().contains(QStringLiteral("S/N 12345")); },
                                    4 * devlink::LinkWatch::kSerialAgainMs))
            << win.windowTitle().toStdString();
        EXPECT_EQ(Globals::m_SerialNumber, 12345);
        EXPECT_FALSE(win.LinkWatch().SerialNumberWanted());
        testsupport::CloseBothPaths(*w->DataIO1());
        w.reset();
    }
}

} // namespace
