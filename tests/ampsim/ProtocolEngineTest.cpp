// The simulator's command interpreter, without transports.

#include "ampsim/MemoryCommands.h"
#include "ampsim/ProtocolEngine.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <ctime>
#include <functional>

using namespace ampsim;

namespace {

// Drives the ProtocolEngine directly: bytes go in through feed with a channel and a time in
// milliseconds, and replies come back as a list, which Talk joins. Time passes only as the tests
// state it, so tuning, restart and hand-over are checked without waiting; only the clock tests
// depend on the host's time. Input is collected per channel until a terminator, and state,
// settings, memory and faults live in the engine, so tests that need a clean start build a new one
// for each case. In boot loader mode the same feed takes single letters and binary frames instead.
QByteArray Talk(ProtocolEngine& engine, const QByteArray& bytes, qint64 nowMs = 0)
{
    return engine.feed(Channel::Tcp, bytes, nowMs).join();
}

} // namespace

TEST(ProtocolEngine, PollQueriesAnswerInTheFormTheParserReads)
{
    ProtocolEngine engine;
    // The values are written straight into the state, so the cases below test the formatting of
    // replies alone. The replies have fixed widths: 45 becomes "0045", 53125 becomes "053125", and
    // the masks are two hex digits.
    AmpState& s = engine.state();
    s.antenna = 2;
    s.atuInline = 0;
    s.atuMode = 'B';
    s.band = 7;
    s.capacitor = 0xA5;
    s.fault = 0x1C;
    s.frequencyKHz = 7100;
    s.inductor = 0x7F;
    s.mode = '1';
    s.overdrive = 3;
    s.paCurrentA = 12;
    s.paVoltageMv = 53125;
    s.powerDissipated = 350;
    s.powerForward = 1500;
    s.powerInput = 45;
    s.powerReflected = 7;
    s.power = 1;
    s.side = 'A';
    s.swr = 15;
    s.swrBypass = 23;
    s.temperatureC = 41;
    s.display = "LINE ONE\nLINE TWO";

    const struct {
        const char* query;
        const char* reply;
    } cases[] = {
        {"^an;", "^AN2;"},          {"^ai;", "^AI0;"},          {"^am;", "^AMB;"},
        {"^bn;", "^BN07;"},         {"^cr;", "^CRA5;"},         {"^fl;", "^FL1C;"},
        {"^fq;", "^FQ07100;"},      {"^lr;", "^LR7F;"},         {"^os;", "^OS1;"},
        {"^oc;", "^OC03;"},         {"^pc;", "^PC012;"},        {"^vmh;", "^VMH053125;"},
        {"^pwd;", "^PWD0350;"},     {"^pwf;", "^PWF1500;"},     {"^pwi;", "^PWI0045;"},
        {"^pwr;", "^PWR0007;"},     {"^on;", "^ON1;"},          {"^si;", "^SIA;"},
        {"^sw;", "^SW015;"},        {"^sb;", "^SB023;"},        {"^tm;", "^TM041;"},
        {"^tp;", "^TP0;"},          {"^ds;", "^DSLINE ONE\nLINE TWO;"},
        {"^I;", "^VLA2200;"},       {"^rv;", "^RV01.60;"},      {"^sn;", "^SN12345;"},
        {";", ";"},                 {"^AN;", "^AN2;"},          {"\r\n^an;", "^AN2;"},
    };
    // One engine serves all the cases because none of these queries alters a value that another
    // one reports. The last two show that capital letters are accepted and that a line end ahead
    // of the caret is skipped.
    for (const auto& c : cases)
        EXPECT_EQ(Talk(engine, c.query), QByteArray(c.reply)) << c.query;

    // A batch is answered query by query, in order.
    EXPECT_EQ(engine.feed(Channel::Pty, "^sw;^sb;^tm;^tp;^ds;", 0),
              (QList<QByteArray>{"^SW015;", "^SB023;", "^TM041;", "^TP0;", "^DSLINE ONE\nLINE TWO;"}));
}

TEST(ProtocolEngine, SetCommandsAndKeysChangeTheStateAndAnswerNothing)
{
    // Each case pairs commands with a condition on the state. Pressing a key twice shows which
    // keys toggle: a second bpt18 returns to standby mode '0', a second bph09 puts the ATU inline
    // again. A mask that is not hex, as in "^crZZ;", sets 0, and "^ecplank;" shows that only the
    // exact word resets.
    const struct {
        const char* commands;
        std::function<bool(const AmpState&)> holds;
    } cases[] = {
        {"^on0;", [](const AmpState& s) { return s.power == 0 && s.mode == '0'; }},
        {"^on0;^on1;^on1;", [](const AmpState& s) { return s.power == 1; }},
        {"^sia;", [](const AmpState& s) { return s.side == 'A'; }},
        {"^sia;^sit;", [](const AmpState& s) { return s.side == 'T'; }},
        {"^cr81;", [](const AmpState& s) { return s.capacitor == 0x81; }},
        {"^lr41;", [](const AmpState& s) { return s.inductor == 0x41; }},
        {"^lrFF;", [](const AmpState& s) { return s.inductor == 0x7F; }},   // seven relays
        {"^crZZ;", [](const AmpState& s) { return s.capacitor == 0; }},
        {"^bpt18;", [](const AmpState& s) { return s.mode == '1' && s.lastKey == "bpt18"; }},
        {"^bpt18;^bpt18;", [](const AmpState& s) { return s.mode == '0'; }},
        {"^bpt01;", [](const AmpState& s) { return s.antenna == 2; }},
        {"^bpt07;", [](const AmpState& s) { return s.band == 0 && s.frequencyKHz == 1830; }},
        {"^bpt12;", [](const AmpState& s) { return s.band == 10 && s.frequencyKHz == 50150; }},
        {"^bpt20;", [](const AmpState& s) { return s.band == kAuxBand; }},
        {"^bph09;", [](const AmpState& s) { return s.atuMode == 'B' && s.atuInline == 0; }},
        {"^bph09;^bph09;", [](const AmpState& s) { return s.atuMode == 'I' && s.atuInline == 1; }},
        {"^bph18;", [](const AmpState& s) { return s.lastKey == "bph18"; }},
        {"^sm;^sm;", [](const AmpState& s) { return s.atuStoreCount == 2; }},
        {"^ecplonk;^ecplank;", [](const AmpState& s) { return s.factoryResetCount == 1; }},
    };
    for (const auto& c : cases) {
        ProtocolEngine engine;
        // Sets and keys are silent even when they take effect, so the state is the only evidence.
        EXPECT_EQ(Talk(engine, c.commands), QByteArray()) << c.commands;
        EXPECT_TRUE(c.holds(engine.state())) << c.commands;
    }
}

TEST(ProtocolEngine, TuneKeyShowsTuningForItsDuration)
{
    ProtocolEngine engine;
    engine.state().tuneDurationMs = 500;
    // With the ATU bypassed beforehand, the "^AI1;" below can only come from the tune key.
    Talk(engine, "^bph09;", 0);   // bypass first
    Talk(engine, "^bpt09;", 1000);
    EXPECT_EQ(Talk(engine, "^tp;^ai;", 1200), "^TP1;^AI1;");
    // The tune started at 1000 for 500 ms. At 1200 it still runs; at exactly 1500 it is over, so
    // the end time itself no longer counts.
    EXPECT_EQ(Talk(engine, "^tp;", 1500), "^TP0;");
}

TEST(ProtocolEngine, RelayCommandsReportTheNewMaskBack)
{
    ProtocolEngine engine;
    // Only the query is answered, so a single reply comes back for the two commands.
    EXPECT_EQ(Talk(engine, "^cr81;^cr;"), "^CR81;");
    EXPECT_EQ(Talk(engine, "^lr05;^lr;"), "^LR05;");
}

TEST(ProtocolEngine, MemoryWriteThenReadReturnsTheBytes)
{
    ProtocolEngine engine;
    // The worked example of the command format.
    EXPECT_EQ(FormatReadRequest(0x0A, 2), "^er0000000A02F4;");
    // The checksum is the low byte of the negated sum of the bytes. Address and count, 0A + 02 =
    // 0C, give F4 for the read; with the data 34 and 12 the sum is 52 and the checksum AE.
    EXPECT_EQ(FormatWriteRequest(0x0A, QByteArray("\x34\x12")), "^EW0000000A023412AE;");
    EXPECT_EQ(FormatReadRequest(0, 64), "^er0000000040C0;");

    // A write is acknowledged with address and count but not the data, so its checksum is F4 again
    // and not AE.
    EXPECT_EQ(Talk(engine, "^EW0000000A023412AE;"), "^EW0000000A02F4;");
    EXPECT_EQ(Talk(engine, "^er0000000A02F4;"), "^ER0000000A023412AE;");

    QByteArray block(64, '\0');
    // The products pass 255 and wrap around in the char, which fills the block with varied bytes.
    for (int i = 0; i < 64; ++i)
        block[i] = char(i * 7);
    // 0x3FFC0 + 64 is 0x40000, the size of the memory, so this is the last block that fits.
    Talk(engine, FormatWriteRequest(0x3FFC0, block));
    EXPECT_EQ(Talk(engine, FormatReadRequest(0x3FFC0, 64)), FormatReadReply(0x3FFC0, block));
    EXPECT_EQ(engine.memory().mid(0x3FFC0), block);
    // Lower-case hex digits are read too.
    EXPECT_EQ(Talk(engine, "^er0000000a02f4;"), "^ER0000000A023412AE;");
}

TEST(ProtocolEngine, MalformedMemoryCommandsGetNoReplyAndChangeNothing)
{
    ProtocolEngine engine;
    const QByteArray before = engine.memory();
    // The count cases carry correct checksums (0A + 00 gives F6, 41 gives BF, 0A + 03 + 34 + 12
    // gives AD), so it is the count that gets them refused and not the sum.
    const char* bad[] = {
        "^er0000000A02F5;",                 // checksum one off
        "^er0000000A02;",                   // no checksum
        "^er0000000A00F6;",                 // count 0
        "^er0000000041BF;",                 // count 65
        "^er0000000G02F4;",                 // not hex
        "^EW0000000A023412AF;",             // write, checksum one off
        "^EW0000000A033412AD;",             // count says 3, two bytes sent
        "^EW0000000A0234;",                 // truncated
    };
    for (const char* cmd : bad)
        EXPECT_EQ(Talk(engine, cmd), QByteArray()) << cmd;
    // Comparing the whole memory also catches a write that landed at some other address.
    EXPECT_EQ(engine.memory(), before);
}

TEST(ProtocolEngine, ReadsPastTheEndOfMemoryGetNoReply)
{
    ProtocolEngine engine;
    // Slot 1200 of the fault ring lies beyond the 256 KiB memory; the last
    // block ends exactly at it and is answered.
    EXPECT_EQ(Talk(engine, FormatReadRequest(kFaultRingAddress + 32 * 1200, 32)), QByteArray());
    // Starts inside the memory but ends two bytes past it: the read is refused as a whole, not cut
    // short.
    EXPECT_EQ(Talk(engine, FormatReadRequest(kMemorySize - 2, 4)), QByteArray());
    EXPECT_EQ(Talk(engine, FormatReadRequest(kMemorySize - 64, 64)),
              FormatReadReply(kMemorySize - 64, QByteArray(64, char(0xFF))));
}

TEST(ProtocolEngine, FreshMemoryHoldsAnEmptyFaultLog)
{
    ProtocolEngine engine;
    EXPECT_EQ(engine.memory().size(), qsizetype(kMemorySize));
    // The index is two zero bytes while the ring itself begins with 0xFF, the value of unwritten
    // memory.
    EXPECT_EQ(Talk(engine, FormatReadRequest(kFaultIndexAddress, 2)),
              FormatReadReply(kFaultIndexAddress, QByteArray(2, '\0')));
    EXPECT_EQ(quint8(engine.memory().at(kFaultRingAddress)), 0xFF);
}

TEST(ProtocolEngine, ClockSetThenReadKeepsTheTimeSet)
{
    ProtocolEngine engine;
    Talk(engine, "^cc18-05-17T13:45:09;");
    const QByteArray reply = Talk(engine, "^cc;");
    // Three characters of prefix, 17 of date and time and the terminator make 21.
    ASSERT_EQ(reply.size(), 21) << reply.constData();
    // Seconds may have ticked on, minutes hardly.
    EXPECT_TRUE(reply.startsWith("^CC18-05-17T13:45:")) << reply.constData();
    EXPECT_TRUE(reply.endsWith(";"));

    // The clock is kept as an offset in seconds, so an unchanged offset proves that the impossible
    // date below was dropped entirely.
    const qint64 offset = engine.state().clockOffsetSecs;
    Talk(engine, "^cc18-13-45T99:99:99;");   // nonsense is ignored
    EXPECT_EQ(engine.state().clockOffsetSecs, offset);

    // A time that does not exist in the host's local time (the spring
    // daylight-saving gap) is kept as set.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library rereads TZ on this call; without it the old zone could stay in use.
    tzset();
    // On this date Berlin's clocks go from 02:00 straight to 03:00, so 02:30 falls in the gap. A
    // conversion through local time would move it by an hour.
    Talk(engine, "^cc24-03-31T02:30:00;");
    const QByteArray gap = Talk(engine, "^cc;");
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    // Only the tens digit of the minutes is compared, which leaves room for the clock to tick on.
    EXPECT_TRUE(gap.startsWith("^CC24-03-31T02:3")) << gap.constData();
}

TEST(ProtocolEngine, TheShortClockFaultDropsTheLastDigit)
{
    ProtocolEngine engine;
    Faults f;
    f.shortClockReply = true;
    engine.setFaults(f);
    Talk(engine, "^cc18-05-17T13:45:09;");
    const QByteArray reply = Talk(engine, "^cc;");
    // One less than the 21 characters of a complete reply; the terminator is still there, so the
    // reply looks whole to code that only waits for the semicolon.
    EXPECT_EQ(reply.size(), 20) << reply.constData();
    EXPECT_TRUE(reply.startsWith("^CC18-05-17T13:45:")) << reply.constData();
    EXPECT_TRUE(reply.endsWith(";"));
}

TEST(ProtocolEngine, SettingsAreStoredAndReportedBack)
{
    ProtocolEngine engine;
    // Most of the sets read back as written. The exceptions are the banner's typed \n, which
    // returns as a real line feed, the abab blanks, which are put into reply form, and the MAC
    // address, which ignores the set.
    const struct {
        const char* write;
        const char* reply;
    } cases[] = {
        {"^aeab01201201201;^aeab;", "^AEAB01201201201;"},
        {"^hsab11111100000;^hsab;", "^HSAB11111100000;"},
        {"^xk1;^xk;", "^XK1;"},
        {"^btHELLO\\nWORLD;^bt;", "^BTHELLO\nWORLD;"},
        {"^staab 015 016 017 018 019 020 021 022 023 024 025;^staab;",
         "^STAAB 015 016 017 018 019 020 021 022 023 024 025;"},
        {"^abab08 08 08 12 08 08 08 08 08 08 04 ;^abab;", "^ABAB 08 08 08 12 08 08 08 08 08 08 04;"},
        {"^ip 192.0.2.5;^ip;", "^IP 192.0.2.5;"},   // a setting's text, never contacted
        {"^cp 4000;^cp;", "^CP 4000;"},
        {"^dh1;^dh;", "^DH1;"},
        {"^pf1^bpt09,^bph09;^pf1;", "^PF1^bpt09,^bph09;"},   // a key's commands hold carets
        {"^ma11:22:33:44:55:66;^ma;", "^MA00:1E:C0:12:34:56;"},   // read-only
    };
    // The set adds no reply of its own, so the expected text is the query's answer alone.
    for (const auto& c : cases)
        EXPECT_EQ(Talk(engine, c.write), QByteArray(c.reply)) << c.write;

    // The factory reset brings back the defaults of settings changed above, not only the memory.
    Talk(engine, "^ecplonk;");
    EXPECT_EQ(Talk(engine, "^xk;^ip;"), "^XK0;^IP 192.0.2.10;");
}

TEST(ProtocolEngine, UnknownCommandsGetNoReply)
{
    ProtocolEngine engine;
    // A known query with something added, such as "^an5;" or "^rvx;", counts as unknown too; it is
    // not answered as the shorter command.
    for (const char* cmd : {"^zz;", "^an5;", "^rvx;", "hello;", "^;", "^^^;"})
        EXPECT_EQ(Talk(engine, cmd), QByteArray()) << cmd;
    // ... and the engine goes on answering.
    EXPECT_EQ(Talk(engine, "^an;"), "^AN1;");
}

TEST(ProtocolEngine, CommandsArriveInPiecesPerChannel)
{
    ProtocolEngine engine;
    // Without a terminator the bytes are kept and nothing is answered.
    EXPECT_TRUE(engine.feed(Channel::Pty, "^a", 0).isEmpty());
    // The other channel has its own buffer, so the unfinished "^a" does not get in the way.
    EXPECT_EQ(engine.feed(Channel::Tcp, "^rv;", 0), QList<QByteArray>{"^RV01.60;"});
    // "n;" completes the "^an;" begun two feeds earlier, and "^d" stays behind in the buffer.
    EXPECT_EQ(engine.feed(Channel::Pty, "n;^d", 0), QList<QByteArray>{"^AN1;"});
    engine.resetInput(Channel::Pty);   // a new connection starts clean
    // The leftover "^d" is gone: otherwise "s;" would have completed "^ds;" and brought a display
    // reply. As it is, the lone "s;" is ignored.
    EXPECT_EQ(engine.feed(Channel::Pty, "s;^sn;", 0), QList<QByteArray>{"^SN12345;"});
}

TEST(ProtocolEngine, OversizedInputIsDiscardedUpToTheNextTerminator)
{
    ProtocolEngine engine;
    const QByteArray flood(ProtocolEngine::kMaxCommand * 3, 'x');
    // The oversized command is dropped together with its terminator, and the "^an;" behind it in
    // the same feed is answered.
    EXPECT_EQ(Talk(engine, "^an" + flood + ";^an;"), "^AN1;");
    EXPECT_EQ(Talk(engine, "^rv" + flood), QByteArray());
    // The semicolon here ends the oversized command, so this query is lost along with it and only
    // the next one is answered.
    EXPECT_EQ(Talk(engine, "^rv;"), QByteArray());   // still inside the oversized command
    EXPECT_EQ(Talk(engine, "^rv;"), "^RV01.60;");
}

TEST(ProtocolEngine, RandomBytesNeverBreakIt)
{
    ProtocolEngine engine;
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator rng(20261212);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk(int(rng.bounded(1, 20000)), '\0');
        for (char& c : junk) {
            // Mostly protocol characters, so that the command paths are exercised.
            const quint32 r = rng.bounded(10);
            // In ten draws, on average two give a terminator, two a caret, two a letter or digit
            // of the commands and four a random byte. The literal has 23 characters, so
            // bounded(23) never picks its closing null.
            c = r < 2 ? ';' : r < 4 ? '^' : r < 6 ? "erEWcan0123456789ABCDEF"[rng.bounded(23)]
                                               : char(rng.bounded(256));
        }
        // Rounds alternate between the two channels, with the round number as a slowly rising
        // time.
        engine.feed(Channel(round % 2), junk, round);
    }
    // The noise may have held "^ld;", the hand-over to the boot loader.
    engine.setMode(FirmwareMode::Main);
    // Whatever the noise set, the engine still frames and answers.
    EXPECT_EQ(engine.feed(Channel::Tcp, ";^I;", 0), (QList<QByteArray>{";", "^VLA2200;"}));
}

TEST(ProtocolEngine, BootLoaderCommandsBlocksAndRestart)
{
    ProtocolEngine engine;
    engine.setMode(FirmwareMode::BootLoader);
    // The boot loader answers each semicolon by itself, as the main firmware does.
    EXPECT_EQ(Talk(engine, ";;;"), ";;;");
    // The name in lower case tells the boot loader from the main firmware, which answers
    // "^VLA2200;".
    EXPECT_EQ(Talk(engine, "^I;"), "^vla2200;");
    // Queries of the main firmware and stray letters get no answer in this mode.
    EXPECT_EQ(Talk(engine, "^rv;^an;xyz"), QByteArray());
    EXPECT_EQ(Talk(engine, "P"), "N");   // locked
    // U unlocks: the same P that was refused with N just before is accepted after it.
    EXPECT_EQ(Talk(engine, "U"), "A");
    EXPECT_EQ(Talk(engine, "P"), "A");
    EXPECT_TRUE(Talk(engine, "V;").endsWith(';'));
    EXPECT_EQ(Talk(engine, "D"), "D");

    // Frames: a block, one with a wrong sum, one at an address outside the
    // flash, then the end block.
    const auto frame = [](quint32 address, char fill, int sumDelta = 0) {
        // Builds four address bytes, highest first, then 512 data bytes and a checksum that brings
        // the sum of the whole frame to 0 modulo 256. For 0x1D000200 the address sums to 1F and
        // the 512 equal bytes to a multiple of 256, so the checksum is E1. A sumDelta other than 0
        // spoils it.
        QByteArray f;
        for (int shift : {24, 16, 8, 0})
            f.append(char(address >> shift));
        f.append(QByteArray(512, fill));
        quint8 sum = 0;
        for (char c : f)
            sum = quint8(sum + quint8(c));
        f.append(char(quint8(0 - sum + sumDelta)));
        return f;
    };
    EXPECT_EQ(Talk(engine, frame(0x1D000200, 0x12)), "A");
    EXPECT_EQ(Talk(engine, frame(0x1D000400, 0x34, 1)), "N");
    // The first address behind the flash: offset 0x80000 from the start at 0x1D000000. Its
    // checksum is right, so the address alone causes the refusal.
    EXPECT_EQ(Talk(engine, frame(0x1D080000, 0x34)), "N");
    EXPECT_EQ(Talk(engine, frame(0x8FFFFFFF, char(0xFF))), "B");
    // Address 0x1D000200 lands at offset 0x200 of the flash image.
    EXPECT_EQ(engine.bootLoader().flash().mid(0x200, 512), QByteArray(512, 0x12));
    // Refused frames and the end block are recorded as well as the good one.
    EXPECT_EQ(engine.bootLoader().frames().size(), 4);

    // "R": nobody listens until the restart is over, then the main firmware.
    EXPECT_EQ(Talk(engine, "R", 1000), QByteArray());
    EXPECT_EQ(Talk(engine, ";", 1001), QByteArray());
    // From exactly this time on the main firmware is back; a millisecond after the R, the query
    // above went unheard.
    EXPECT_EQ(engine.modeAt(1000 + engine.bootLoader().timing.restartMs), FirmwareMode::Main);
    EXPECT_EQ(Talk(engine, "^I;", 1000 + engine.bootLoader().timing.restartMs), "^VLA2200;");

    // "^ld;" hands over after its time.
    EXPECT_EQ(Talk(engine, "^ld;^I;", 5000), QByteArray());
    EXPECT_EQ(Talk(engine, "^I;", 5000 + engine.bootLoader().timing.handOverMs), "^vla2200;");

    // Power off and on without a whole download: the boot loader stays.
    EXPECT_EQ(Talk(engine, "UP"), "AA");
    engine.powerCycle();
    EXPECT_EQ(engine.mode(), FirmwareMode::BootLoader);
}

TEST(ProtocolEngine, Faults)
{
    {   // silent after three displays: the third is answered, nothing after it
        ProtocolEngine engine;
        engine.state().display = "D";
        Faults f;
        // Only "ds" commands count towards the trigger; the "^an;" between them are answered and
        // do not move it on. Once the third display is out, silence covers all commands.
        f.silentAfter = Trigger{"ds", 3};
        engine.setFaults(f);
        EXPECT_EQ(Talk(engine, "^an;^ds;^ds;^an;^ds;"), "^AN1;^DSD;^DSD;^AN1;^DSD;");
        EXPECT_EQ(Talk(engine, "^an;^ds;^rv;"), QByteArray());
    }
    {
        ProtocolEngine engine;
        Faults f;
        f.silent = true;
        engine.setFaults(f);
        EXPECT_EQ(Talk(engine, ";^I;^an;"), QByteArray());
        // The set is fed while the engine is silent, so only the state can show that it was
        // carried out.
        Talk(engine, "^on0;");
        EXPECT_EQ(engine.state().power, 0);   // it still acts on what it hears
    }
    {
        ProtocolEngine engine;
        Faults f;
        f.wrongChecksum = true;
        f.wrongIdentity = true;
        engine.setFaults(f);
        // Two zero bytes at 0x0A would give the checksum F4; the fault sends one more, F5.
        EXPECT_EQ(Talk(engine, "^er0000000A02F4;"), "^ER0000000A020000F5;");
        const QByteArray id = Talk(engine, "^I;");
        EXPECT_FALSE(id.contains("VLA2200") || id.contains("vla2200")) << id.constData();
    }
    {
        ProtocolEngine engine;
        Faults f;
        f.garbage = true;
        engine.setFaults(f);
        const QByteArray reply = Talk(engine, "^rv;");
        // As long as the real "^RV01.60;".
        EXPECT_EQ(reply.size(), 9);
        EXPECT_TRUE(reply.endsWith(';'));
        EXPECT_FALSE(reply.startsWith("^RV"));
        // The noise itself holds no semicolon, so a reader still sees exactly one reply.
        EXPECT_EQ(reply.count(';'), 1);
    }
    {   // dropped connection on the second "^rv;": no reply to it, once
        ProtocolEngine engine;
        Faults f;
        f.dropAfter = Trigger{"rv", 2};
        engine.setFaults(f);
        EXPECT_EQ(Talk(engine, "^rv;"), "^RV01.60;");
        EXPECT_FALSE(engine.takeDropRequest());
        EXPECT_EQ(Talk(engine, "^rv;"), QByteArray());
        EXPECT_TRUE(engine.takeDropRequest());
        // Taking the request clears it, so one trigger drops the connection once.
        EXPECT_FALSE(engine.takeDropRequest());
    }
}

TEST(ProtocolEngine, SettingsOfNewerFirmwareAndMalformedSetsAreIgnored)
{
    // The first four rows test the version gates. The others send malformed sets: too few digits,
    // a digit 3 at the end, two entries instead of eleven, and a last entry that is not made of
    // digits. Each is refused as a whole, and the query shows the default untouched.
    const struct {
        const char* version;
        const char* talk;
        const char* reply;
    } cases[] = {
        {"01.52", "^wl;^pf1;^abab;", ""},
        {"01.53", "^wl;^pf2;^abab;", "^WL0;^PF2;"},
        {"01.54", "^abab;", "^ABAB 08 08 08 08 08 08 08 08 08 08 08;"},
        {"01.52", "^pf1^on1;^aeab;", "^AEAB11111111111;"},
        {"01.60", "^aeab0120;^aeab;", "^AEAB11111111111;"},
        {"01.60", "^aeab01201201203;^aeab;", "^AEAB11111111111;"},
        {"01.60", "^stnab 030 030;^stnab;", "^STNAB 050 050 050 050 050 050 050 050 050 050 050;"},
        {"01.60", "^stnab 030 030 030 030 030 030 030 030 030 030 3.0;^stnab;",
         "^STNAB 050 050 050 050 050 050 050 050 050 050 050;"},
    };
    for (const auto& c : cases) {
        ProtocolEngine engine;
        engine.state().version = c.version;
        EXPECT_EQ(Talk(engine, c.talk), QByteArray(c.reply)) << c.version << " " << c.talk;
    }
}

// A memory write refused as one whose checksum arrived wrong changes
// nothing and is answered "^EW?;"; "at" and "times" pick which writes.
TEST(ProtocolEngine, RefusedWritesLeaveTheMemoryAndAnswerWithAQuestionMark)
{
    ProtocolEngine engine;
    Faults f;
    f.replyFaults["ew"].refuse = true;
    // With at 2 and times 1, the second write alone is refused; the first and third go through.
    f.replyFaults["ew"].at = 2;
    f.replyFaults["ew"].times = 1;
    engine.setFaults(f);
    const QByteArray before = engine.memory();
    EXPECT_EQ(Talk(engine, "^EW0000000A023412AE;"), "^EW0000000A02F4;");
    EXPECT_EQ(Talk(engine, FormatWriteRequest(0x40, QByteArray(4, '\x55'))), "^EW?;");
    EXPECT_EQ(engine.memory().mid(0x40, 4), before.mid(0x40, 4));
    // The same write again now succeeds. Its address and count sum to 44, which gives the checksum
    // BC.
    EXPECT_EQ(Talk(engine, FormatWriteRequest(0x40, QByteArray(4, '\x55'))), "^EW0000004004BC;");
    EXPECT_EQ(engine.memory().mid(0x40, 4), QByteArray(4, '\x55'));

    // Another value in place of the echo; the write itself goes in.
    f.replyFaults["ew"] = {};
    f.replyFaults["ew"].value = "000000404080";
    engine.setFaults(f);
    // The write went to 0x80 but the reply names 0x40: the given text replaces everything between
    // the word and the terminator.
    EXPECT_EQ(Talk(engine, FormatWriteRequest(0x80, QByteArray(1, '\x11'))), "^EW000000404080;");
    EXPECT_EQ(engine.memory().at(0x80), '\x11');
}

TEST(ProtocolEngine, ReplyFaultsBendTheRepliesOfOneCommandWord)
{
    // Returns a fresh engine whose only fault is on "aeab", filled in by the caller. The blocks
    // below also query apab to show that other words keep their usual replies.
    const auto with = [](const std::function<void(ReplyFault&)>& set) {
        ProtocolEngine engine;
        Faults f;
        set(f.replyFaults["aeab"]);
        engine.setFaults(f);
        return engine;
    };
    {
        ProtocolEngine e = with([](ReplyFault& r) { r.silent = true; });
        EXPECT_EQ(Talk(e, "^aeab;^apab;"), "^APAB00000000000;");
    }
    {
        ProtocolEngine e = with([](ReplyFault& r) { r.silentFromHere = true; });
        // The apab ahead of the trigger is answered; from the aeab on, all words fall silent, not
        // just this one.
        EXPECT_EQ(Talk(e, "^apab;^aeab;^apab;^rv;"), "^APAB00000000000;");
    }
    {
        ProtocolEngine e = with([](ReplyFault& r) { r.answerFrom = 3; });
        // The first two queries are counted but not answered, and the count carries on into the
        // next feed.
        EXPECT_EQ(Talk(e, "^aeab;^aeab;"), "");
        EXPECT_EQ(Talk(e, "^aeab;"), "^AEAB11111111111;");
    }
    {
        ProtocolEngine e = with([](ReplyFault& r) {
            r.replyWord = "apab";
            r.shortBy = 2;
        });
        // The reply takes the other word and loses two of its eleven digits; the terminator is
        // kept.
        EXPECT_EQ(Talk(e, "^aeab;"), "^APAB111111111;");
    }
    {
        ProtocolEngine e = with([](ReplyFault& r) {
            r.unterminated = true;
            r.twice = true;
        });
        // Both copies come without a semicolon, so nothing separates them.
        EXPECT_EQ(Talk(e, "^aeab;"), "^AEAB11111111111^AEAB11111111111");
    }
    {
        // Held back, the reply comes ahead of the next command's.
        ProtocolEngine e = with([](ReplyFault& r) { r.late = true; });
        EXPECT_EQ(Talk(e, "^aeab;"), "");
        EXPECT_EQ(Talk(e, "^apab;"), "^AEAB11111111111;^APAB00000000000;");
    }
    {
        // Spent after the first reply; a late one still leads the next.
        ProtocolEngine e = with([](ReplyFault& r) {
            r.late = true;
            r.times = 1;
        });
        // This reply uses up the fault's single turn and is held back. The second query is
        // answered normally, with the held reply in front, so two equal replies arrive together.
        EXPECT_EQ(Talk(e, "^aeab;"), "");
        EXPECT_EQ(Talk(e, "^aeab;"), "^AEAB11111111111;^AEAB11111111111;");
    }
    {
        // The identification's replies are bent as well, and a late one
        // leads whatever reply comes next.
        ProtocolEngine e;
        Faults f;
        f.replyFaults["sn"].late = true;
        f.replyFaults["rv"].shortBy = 2;
        e.setFaults(f);
        EXPECT_EQ(Talk(e, "^sn;"), "");
        EXPECT_EQ(Talk(e, "^I;"), "^SN12345;^VLA2200;");
        // shortBy cuts from the end of the value, so "01.60" loses its "60" and keeps the dot.
        EXPECT_EQ(Talk(e, "^rv;"), "^RV01.;");
        // The speed probe's answer too.
        EXPECT_EQ(Talk(e, "^sn;"), "");
        EXPECT_EQ(Talk(e, ";"), "^SN12345;;");
    }
    {
        ProtocolEngine e = with([](ReplyFault& r) {
            r.delayMs = 600;
            r.split = true;
        });
        // The engine does not wait: both replies return at once, and the delay and split are
        // handed over separately for the caller to apply.
        EXPECT_EQ(e.feed(Channel::Tcp, "^apab;^aeab;", 0).size(), 2);
        const auto timings = e.takeTimings();
        ASSERT_EQ(timings.size(), 2);
        // Timings follow the order of the replies: the first belongs to apab, which has no fault,
        // the second to the delayed aeab.
        EXPECT_EQ(timings[0].delayMs, 0);
        EXPECT_EQ(timings[1].delayMs, 600);
        EXPECT_TRUE(timings[1].split);
    }
}
