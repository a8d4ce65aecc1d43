#include "operate/ReplyParser.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using Operate::State;

namespace {

// Compares every field of the operate state, so a stray write shows up too.
void ExpectSameState(const State& want, const State& got)
{
#define SAME(field) EXPECT_EQ(want.field, got.field) << #field
    SAME(m_currentDisplay);
    SAME(m_currentPowerStatus);
    SAME(m_currentAntenna);
    SAME(m_currentBand);
    SAME(m_currentAtuInline);
    SAME(m_currentAtuMode);
    SAME(m_currentCapacitor);
    SAME(m_currentInductor);
    SAME(m_currentFault);
    SAME(m_currentFrequency);
    SAME(m_currentPAVoltage);
    SAME(m_currentSide);
    SAME(m_currentPACurrent);
    SAME(m_currentMode);
    SAME(m_currentSwr);
    SAME(m_currentSwrBypass);
    SAME(m_currentTemp);
    SAME(m_currentTuneState);
    SAME(m_currentOverdrive);
    SAME(m_currentPowerDissipated);
    SAME(m_currentPowerForward);
    SAME(m_currentPowerInput);
    SAME(m_currentPowerReflected);
#undef SAME
}

struct ParseCase {
    const char* name;
    QStringList reads;                 // what each receive event appends
    std::function<void(State&)> want;  // the state expected, from a fresh one
    QString tail;                      // left in the buffer at the end
    int displays;                      // reads that took a display reply
};

// A case by its name in the test's listing (ctest -N), not as bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Every reply the seven batches ask for, as the amplifier sends them.
const QString kAllReplies = QStringLiteral(
    "^AN2;^AI1;^AMI;^DSLine one\nLine two;"
    "^BN07;^CRA5;^FL03;^DS;"
    "^FQ03500;^LR7F;^OS1;^DS;"
    "^OC01;^PC045;^VMH053125;^DS;"
    "^PWD0800;^PWF1500;^PWI0060;^DS;"
    "^PWR0012;^ON1;^SIA;^DS;"
    "^SW015;^SB023;^TM035;^TP0;^DSReady\nPWR 1500;");

void AllRepliesState(State& s)
{
    s.m_currentAntenna = 2;
    s.m_currentAtuInline = 1;
    s.m_currentAtuMode = "I";
    s.m_currentBand = 7;
    s.m_currentCapacitor = 0xA5;
    s.m_currentFault = 3;
    s.m_currentFrequency = "03500";
    s.m_currentInductor = 0x7F;
    s.m_currentMode = "1";
    s.m_currentOverdrive = 1;
    s.m_currentPACurrent = 45;
    s.m_currentPAVoltage = 53125;
    s.m_currentPowerDissipated = 800;
    s.m_currentPowerForward = 1500;
    s.m_currentPowerInput = 60;
    s.m_currentPowerReflected = 12;
    s.m_currentPowerStatus = 1;
    s.m_currentSide = "A";
    s.m_currentSwr = 15;
    s.m_currentSwrBypass = 23;
    s.m_currentTemp = 35;
    s.m_currentTuneState = "0";
    s.m_currentDisplay = "Ready\nPWR 1500";
}

QStringList OneCharAtATime(const QString& text)
{
    QStringList reads;
    for (const QChar c : text)
        reads << QString(c);
    return reads;
}

const ParseCase kParseCases[] = {
    {"EveryReplyOfTheSevenBatches", {kAllReplies}, AllRepliesState, "", 1},
    // One display reply per batch, each taken when its ";" arrives.
    {"EveryReplySplitIntoSingleCharacters", OneCharAtATime(kAllReplies), AllRepliesState, "", 7},
    {"UnterminatedTailWaitsForItsRest", {"^AN1;^BN0"}, [](State& s) { s.m_currentAntenna = 1; }, "^BN0", 0},
    {"TailCompletedByTheNextRead", {"^AN1;^BN0", "5;"},
     [](State& s) { s.m_currentAntenna = 1; s.m_currentBand = 5; }, "", 0},
    {"LowerCasePrefixes", {"^an2;^cra5;^pwf0100;^vmh012000;^dsx;"},
     [](State& s) {
         s.m_currentAntenna = 2;
         s.m_currentCapacitor = 0xA5;
         s.m_currentPowerForward = 100;
         s.m_currentPAVoltage = 12000;
         s.m_currentDisplay = "x";
     }, "", 1},
    {"EmptyDisplayReplyStillClosesTheBatch", {"^DS;"}, [](State&) {}, "", 1},
    {"DisplayLineFeedKept", {"^DSa\nb;"}, [](State& s) { s.m_currentDisplay = "a\nb"; }, "", 1},
    {"UnknownEmptyAndCutShortRepliesStoreNothing", {";;^XX12;^C;^;^PW1234;^P;"}, [](State&) {}, "", 0},
    // A reply that does not read whole as its form is no reading: the last
    // value read stands, and no value is made up from its pieces.
    {"ValueCutShortStoresNothing", {"^PC4;^AN;^FQ035;^BN5;^TM03;"}, [](State&) {}, "", 0},
    {"AGarbledValueKeepsTheLastOneRead", {"^BN07;^PC012;^SIT;", "^BN#5;^PC#12;^BNxx;^PCabc;^CRZZ;^PC4x5;^CRAZ;^SI#;"},
     [](State& s) { s.m_currentBand = 7; s.m_currentPACurrent = 12; s.m_currentSide = "T"; }, "", 0},
    {"ValuesLongerThanTheirFormStoreNothing", {"^PC12345;^FQ035001;^AN12;^VMH0531259;^PWF15009;"},
     [](State&) {}, "", 0},
    {"OutOfRangeValuesAreStoredForThePanelToJudge", {"^BN99;^CRFF;^LRFF;^SW999;^FQ99999;"},
     [](State& s) {
         s.m_currentBand = 99;
         s.m_currentCapacitor = 255;
         s.m_currentInductor = 255;
         s.m_currentSwr = 999;
         s.m_currentFrequency = "99999";
     }, "", 0},
    {"FrequencyZerosKeptAsText", {"^FQ00000;"}, [](State& s) { s.m_currentFrequency = "00000"; }, "", 0},
    {"VoltageSkipsTheUnitLetter", {"^VMH053125;"}, [](State& s) { s.m_currentPAVoltage = 53125; }, "", 0},
    {"VoltageInAnotherUnitIsNoAnswerToTheQuery", {"^VMX053125;"}, [](State&) {}, "", 0},
    {"PowerRepliesToldApartByTheFourthLetter", {"^PWD0001;^PWF0002;^PWI0003;^PWR0004;^PWX0005;"},
     [](State& s) {
         s.m_currentPowerDissipated = 1;
         s.m_currentPowerForward = 2;
         s.m_currentPowerInput = 3;
         s.m_currentPowerReflected = 4;
     }, "", 0},
    {"TheLatestOfTwoRepliesWins", {"^AN1;^AN2;"}, [](State& s) { s.m_currentAntenna = 2; }, "", 0},
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheOperateState)
{
    const ParseCase& c = GetParam();
    State state;
    QByteArray buffer;
    int displays = 0;
    for (const QString& read : c.reads) {
        buffer += read.toUtf8();
        if (Operate::processVLAdata(buffer, state))
            ++displays;
    }
    State want;
    c.want(want);
    ExpectSameState(want, state);
    EXPECT_EQ(c.tail, QString::fromUtf8(buffer));
    EXPECT_EQ(c.displays, displays);
}

INSTANTIATE_TEST_SUITE_P(Replies, ParseTable, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each reply of the poll whole, then garbled on the line and cut short:
// only the whole one is stored. A garbled reply stores nothing, not even
// on a fresh panel ("^SW#12;" is no SWR of 0), and after a whole one the
// panel keeps what that one said.
TEST(ReplyParser, OnlyAWholeReplyOfEachPollQueryIsStored)
{
    const struct {
        const char* whole;
        quint32 field;
        const char* garbled;
        const char* cut;
    } cases[] = {
        {"^ON1;", Operate::kPowerStatus, "^ON#;", "^ON;"},
        {"^AN2;", Operate::kAntenna, "^ANx;", "^AN;"},
        {"^BN07;", Operate::kBand, "^BN#7;", "^BN7;"},
        {"^AI1;", Operate::kAtuInline, "^AI#;", "^AI;"},
        {"^AMI;", Operate::kAtuMode, "^AM#;", "^AM;"},
        {"^CRA5;", Operate::kCapacitor, "^CRG5;", "^CRA;"},
        {"^FL03;", Operate::kFault, "^FL#3;", "^FL3;"},
        {"^FQ03500;", Operate::kFrequency, "^FQ035#0;", "^FQ0350;"},
        {"^LR7F;", Operate::kInductor, "^LR#F;", "^LR7;"},
        {"^VMH053125;", Operate::kPAVoltage, "^VMH05#125;", "^VMH05312;"},
        {"^SIA;", Operate::kSide, "^SI#;", "^SI;"},
        {"^PC045;", Operate::kPACurrent, "^PC#45;", "^PC45;"},
        {"^OS1;", Operate::kMode, "^OS#;", "^OS;"},
        {"^SW015;", Operate::kSwr, "^SW#12;", "^SW15;"},
        {"^SB023;", Operate::kSwrBypass, "^SB0#3;", "^SB23;"},
        {"^TM035;", Operate::kTemp, "^TM#35;", "^TM35;"},
        {"^TP0;", Operate::kTuneState, "^TP#;", "^TP;"},
        {"^OC01;", Operate::kOverdrive, "^OC#1;", "^OC1;"},
        {"^PWD0800;", Operate::kPowerDissipated, "^PWD08#0;", "^PWD800;"},
        {"^PWF1500;", Operate::kPowerForward, "^PWF#500;", "^PWF150;"},
        {"^PWI0060;", Operate::kPowerInput, "^PWI006#;", "^PWI060;"},
        {"^PWR0012;", Operate::kPowerReflected, "^PWR#012;", "^PWR012;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        const QByteArray misread = QByteArray(c.garbled) + c.cut;

        State fresh;
        QByteArray buffer = misread;
        Operate::processVLAdata(buffer, fresh);
        EXPECT_EQ(fresh.m_received, 0u);
        ExpectSameState(State(), fresh);

        State read;
        buffer = c.whole;
        Operate::processVLAdata(buffer, read);
        EXPECT_EQ(read.m_received, c.field);
        State after = read;
        buffer = misread;
        Operate::processVLAdata(buffer, after);
        EXPECT_EQ(after.m_received, c.field);
        ExpectSameState(read, after);
    }
}

TEST(ReplyParser, TailOfAPeerThatNeverTerminatesIsBounded)
{
    State state;
    QByteArray buffer;
    for (int i = 0; i < 100; ++i) {
        buffer += QByteArray(100, 'x');
        Operate::processVLAdata(buffer, state);
        ASSERT_LE(buffer.size(), Operate::kMaxReplyTail);
    }
    // The next terminator closes the noise; the replies after it are taken.
    buffer += "yyy;^AN2;^DS;";
    EXPECT_TRUE(Operate::processVLAdata(buffer, state));
    EXPECT_EQ(2, state.m_currentAntenna);
    EXPECT_TRUE(buffer.isEmpty());
}

// Replies owed to a poll batch end with its display reply, wherever the
// reads cut the stream: the bytes after it are not taken, and nothing is
// given back while the display reply has not come whole.
TEST(ReplyParser, UntilDisplayTakesTheBatchAndGivesBackWhatFollows)
{
    const struct {
        const char* name;
        QList<QByteArray> reads;
        QByteArray after; // "-": no display reply yet
        QByteArray tail;  // what the buffer keeps
    } cases[] = {
        {"batch then a reply", {"^FQ14200;^OS0;^DSSTBY;^AN1;"}, "^AN1;", ""},
        {"display reply cut between reads", {"^FQ14200;^DSST", "BY;^RV01"}, "^RV01", ""},
        {"only the first display ends it", {"^DSa;^DSb;"}, "^DSb;", ""},
        {"no display reply yet", {"^FQ14200;^OS0;^DS"}, "-", "^DS"},
        {"nothing after the display", {"^OS1;^DS;"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        QByteArray buffer;
        std::optional<QByteArray> after;
        for (const QByteArray& read : c.reads) {
            ASSERT_FALSE(after) << "ended before the last read";
            buffer += read;
            after = Operate::processUntilDisplay(buffer, state);
        }
        EXPECT_EQ(after.value_or("-"), c.after);
        EXPECT_EQ(buffer, c.tail);
        EXPECT_EQ(state.Received(Operate::kDisplay), after.has_value());
    }
}

// A 200,000-character display reply is cut to the bound, keeping its start,
// whether it comes in one read (a network link) or in many (the serial
// line); the reply after it is taken as usual.
TEST(ReplyParser, AReplyPastTheBoundKeepsItsStartHoweverItIsRead)
{
    const QByteArray text = "STBY 20m" + QByteArray(200'000, 'a');
    const QByteArray stream = "^DS" + text + ";^AN2;";
    for (const qsizetype readSize : {stream.size(), qsizetype(65536), qsizetype(1000), qsizetype(7)}) {
        SCOPED_TRACE(testing::Message() << "reads of " << readSize);
        State state;
        QByteArray buffer;
        int displays = 0;
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            buffer += stream.mid(at, readSize);
            displays += Operate::processVLAdata(buffer, state) ? 1 : 0;
            ASSERT_LE(buffer.size(), Operate::kMaxReplyTail);
        }
        EXPECT_EQ(displays, 1);
        EXPECT_EQ(state.m_currentDisplay, QString::fromLatin1(text.first(Operate::kMaxReplyTail - 3)));
        EXPECT_EQ(state.m_currentAntenna, 2);
        EXPECT_TRUE(buffer.isEmpty());
    }
}

TEST(ReplyParser, ALongTailWithinTheBoundIsKept)
{
    State state;
    QByteArray buffer = "^DS" + QByteArray(200, 'a');
    Operate::processVLAdata(buffer, state);
    buffer += ';';
    EXPECT_TRUE(Operate::processVLAdata(buffer, state));
    EXPECT_EQ(QString(200, u'a'), state.m_currentDisplay);
}

// The stream is cut at ";" as bytes, so where a read happens to end (inside
// a character, inside a broken sequence, right before a terminator) never
// changes what is stored: every cut of the stream into two reads, and the
// stream byte by byte, give the state of the stream read at once.
TEST(ReplyParser, EveryCutOfTheStreamGivesTheSameState)
{
    const QByteArray streams[] = {
        kAllReplies.toUtf8(),
        // Valid UTF-8 of two, three and four bytes in the display text.
        "^AN1;^DS14.200 \xc2\xb5" "A\n\xe2\x84\xa6 \xf0\x9f\x93\xbb;^BN03;^DS\xc3\xa9;",
        // Broken sequences: a lead byte before the terminator, a cut
        // three-byte character, a stray continuation byte, an overlong form.
        "^AN2;^DSab\xe2;^BN05;^DS\xe2\x84;^FQ07100;^DS\x80x\xc0\xaf;^TM041;",
        "^DS\xf0\x9f;^ON1;^DS\xff\xfe;^SIT;^DS\xed\xa0\x80;",
    };
    for (const QByteArray& stream : streams) {
        State whole;
        QByteArray wholeBuffer = stream;
        Operate::processVLAdata(wholeBuffer, whole);
        ASSERT_TRUE(wholeBuffer.isEmpty());

        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "cut at byte " << cut << " of " << stream.toHex().constData());
            State state;
            QByteArray buffer = stream.first(cut);
            Operate::processVLAdata(buffer, state);
            buffer += stream.sliced(cut);
            Operate::processVLAdata(buffer, state);
            ExpectSameState(whole, state);
            EXPECT_TRUE(buffer.isEmpty());
        }
        State bytewise;
        QByteArray buffer;
        for (const char byte : stream) {
            buffer += byte;
            Operate::processVLAdata(buffer, bytewise);
        }
        ExpectSameState(whole, bytewise);
    }
}

// The display keeps one byte a sign: every byte is the sign of its code,
// none is decoded with its neighbours, and a read that ends anywhere
// loses no reply around it.
TEST(ReplyParser, DisplayBytesAreOneSignEachAndLoseNoReplyAroundThem)
{
    State state;
    QByteArray buffer = "^AN2;^DSab\xe2";
    Operate::processVLAdata(buffer, state);
    buffer += ";^BN05;^DS\xc3";
    EXPECT_TRUE(Operate::processVLAdata(buffer, state));
    EXPECT_EQ(QString("ab") + QChar(0xE2), state.m_currentDisplay);
    EXPECT_EQ(5, state.m_currentBand);
    buffer += "\xa9 73\xb0" "C;";
    EXPECT_TRUE(Operate::processVLAdata(buffer, state));
    EXPECT_EQ(QStringLiteral("\u00c3\u00a9 73\u00b0" "C"), state.m_currentDisplay);
}

TEST(ReplyParser, NumberValues)
{
    struct Case { const char* text; qint64 decimal; qint64 hex; };
    const Case cases[] = {
        {"", 0, 0}, {"0", 0, 0}, {"012", 12, 18}, {"5x", 5, 5}, {"x5", 0, 0},
        {" 7", 7, 0}, {"-3", -3, 0}, {"1.9", 1, 1}, {"A5", 0, 165}, {"ff", 0, 255},
        {"FG", 0, 15}, {"053125", 53125, 0x53125},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.decimal, Operate::DecimalValue(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(c.hex, Operate::HexValue(QString::fromLatin1(c.text))) << c.text;
    }
}

} // namespace
