/*
 * Turns a typed line into a change of the simulator's boot-loader faults or timing, or into an
 * action or report. Most commands edit a copy of the current faults, which is handed back to the
 * simulator at the end only if the whole line could be read. Timing, power cycle, dump and the
 * reports return from their own branch and leave the faults alone. An empty result tells the
 * caller that the line is not one of these commands.
 */
#include "ampsim/BootLoaderControl.h"

#include "ampsim/Simulator.h"

#include <QFile>
#include <QStringList>

namespace ampsim {

namespace {

// Leaves the flag as it was when the word is neither. The comparison is case-sensitive, and the
// callers here pass the word as typed.
bool Switch(const QString& text, bool& on)
{
    if (text != QLatin1String("on") && text != QLatin1String("off"))
        return false;
    on = text == QLatin1String("on");
    return true;
}

// Pads to eight digits so that the addresses line up: 0x200 becomes 00000200.
QString Hex8(quint32 value)
{
    return QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString Error(const QString& line)
{
    return QStringLiteral("error: cannot read \"") + line.simplified() + QStringLiteral("\"; ") +
           BootLoaderCommandHelp();
}

} // namespace

QString BootLoaderCommandHelp()
{
    return QStringLiteral(
        "boot loader: boot-letter U|P|D|V silent|nack N|always, boot-letter-clear, "
        "boot-block K|end silent|nack|corrupt|a|an|hang once|always, boot-block K|end drop N once|always, "
        "boot-x before-d|only|off, ignore-ld on|off, quick-resync on|off, restart-version NN.NN|off, "
        "boot-timing HANDOVER_MS RESTART_MS ERASE_MS, boot-clear, power-cycle, flash-dump FILE, frames, bytes [N]");
}

// The word count is part of many branch conditions. A known command with the wrong number of words
// can therefore fall through to the last branch and come back as unknown rather than as a reading
// error.
QString ApplyBootLoaderCommand(Simulator& sim, const QString& line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return {};
    const QString command = w[0].toLower();
    // A copy: whatever a failed line has already changed in it is dropped with it.
    BootLoaderFaults f = sim.bootFaults();
    bool ok = true;
    if (command == QLatin1String("boot-letter") && w.size() == 4 && w[1].size() == 1) {
        const char letter = w[1].toUpper().at(0).toLatin1();
        // Edits the letter's entry or creates it, so two commands for one letter combine: "silent
        // 2" and then "nack 1" give two silent tries and one "N".
        LetterFault& lf = f.letters[letter];
        const bool always = w[3] == QLatin1String("always");
        // "always" sets the count to 0, and a number sets the always flag to false below, so the
        // newer command replaces the older one of its kind.
        const int n = always ? 0 : w[3].toInt(&ok);
        if (w[2] == QLatin1String("silent")) {
            lf.silentAlways = always;
            lf.silentFirst = n;
        } else if (w[2] == QLatin1String("nack")) {
            lf.nackAlways = always;
            lf.nackFirst = n;
        } else {
            ok = false;
        }
    } else if (command == QLatin1String("boot-letter-clear")) {
        f.letters.clear();
    } else if (command == QLatin1String("boot-block") && w.size() >= 4) {
        BlockFault bf;
        bf.block = w[1] == QLatin1String("end") ? -1 : w[1].toInt(&ok);
        const QString kind = w[2].toLower();
        // Index of the word "once" or "always": 3 normally, 4 for "drop", which has its byte count
        // in front.
        qsizetype when = 3;
        if (kind == QLatin1String("silent"))
            bf.kind = BlockFault::Kind::Silent;
        else if (kind == QLatin1String("nack"))
            bf.kind = BlockFault::Kind::Nack;
        else if (kind == QLatin1String("corrupt"))
            bf.kind = BlockFault::Kind::Corrupt;
        else if (kind == QLatin1String("a"))
            bf.kind = BlockFault::Kind::LowerCaseA;
        else if (kind == QLatin1String("an"))
            bf.kind = BlockFault::Kind::AN;
        else if (kind == QLatin1String("hang"))
            bf.kind = BlockFault::Kind::Hang;
        else if (kind == QLatin1String("drop") && w.size() == 5) {
            bf.kind = BlockFault::Kind::Drop;
            bool n = false;
            bf.bytes = w[3].toInt(&n);
            // At most 512, the data bytes of a block.
            ok = ok && n && bf.bytes > 0 && bf.bytes <= 512;
            when = 4;
        } else
            ok = false;
        // The size test comes first: it rejects missing or surplus words and keeps w[when] within
        // the list.
        ok = ok && w.size() == when + 1 &&
             (w[when] == QLatin1String("once") || w[when] == QLatin1String("always"));
        // value() gives an empty string past the end, so this line is harmless for a line that was
        // already rejected.
        bf.always = w.value(when) == QLatin1String("always");
        // Entries pile up, and the boot loader takes the first that matches. A new fault for the
        // same block does not replace an earlier one; boot-clear empties the list.
        if (ok)
            f.blocks.append(bf);
    } else if (command == QLatin1String("boot-x") && w.size() == 2) {
        // Both flags come from the one word, so choosing one form switches the other off.
        f.xBeforeD = w[1] == QLatin1String("before-d");
        f.xInsteadOfD = w[1] == QLatin1String("only");
        ok = f.xBeforeD || f.xInsteadOfD || w[1] == QLatin1String("off");
    } else if (command == QLatin1String("ignore-ld") && w.size() == 2) {
        ok = Switch(w[1], f.ignoreHandOver);
    } else if (command == QLatin1String("quick-resync") && w.size() == 2) {
        ok = Switch(w[1], f.quickResync);
    } else if (command == QLatin1String("restart-version") && w.size() == 2) {
        f.versionAfterRestart = w[1] == QLatin1String("off") ? QByteArray() : w[1].toLatin1();
        // Five characters such as "01.53", the length that is also read from a flash image. Empty
        // lets the image decide again.
        ok = f.versionAfterRestart.isEmpty() || f.versionAfterRestart.size() == 5;
    } else if (command == QLatin1String("boot-timing") && w.size() == 4) {
        BootLoaderTiming t;
        bool a = false, b = false, c = false;
        t.handOverMs = w[1].toInt(&a);
        t.restartMs = w[2].toInt(&b);
        t.eraseMs = w[3].toInt(&c);
        // All three times must be readable and not negative before any is applied, so the timing
        // is never changed in part.
        if (!a || !b || !c || t.handOverMs < 0 || t.restartMs < 0 || t.eraseMs < 0)
            return Error(line);
        sim.setBootTiming(t);
        return QStringLiteral("ok: boot timing %1 %2 %3 ms").arg(t.handOverMs).arg(t.restartMs).arg(t.eraseMs);
    } else if (command == QLatin1String("boot-clear")) {
        // Back to the defaults, which include quick resynchronisation switched on.
        f = BootLoaderFaults();
    } else if (command == QLatin1String("power-cycle")) {
        sim.powerCycle();
        // Asked after the power cycle, so the answer names the firmware that came up.
        return sim.mode() == FirmwareMode::Main ? QStringLiteral("ok: main firmware") : QStringLiteral("ok: boot loader");
    } else if (command == QLatin1String("flash-dump") && w.size() == 2) {
        QFile file(w[1]);
        const QByteArray flash = sim.flash();
        // A write that stores fewer bytes than the flash holds counts as failed too. The line was
        // split at blanks, so a file name cannot contain one.
        if (!file.open(QIODevice::WriteOnly) || file.write(flash) != flash.size())
            return QStringLiteral("error: cannot write ") + w[1];
        return QStringLiteral("ok: %1 bytes of flash written to ").arg(flash.size()) + w[1];
    } else if (command == QLatin1String("frames")) {
        QStringList rows;
        // One row for each judged frame, for example "1D000200 A"; "-" stands for a frame left
        // unanswered.
        for (const FrameRecord& r : sim.frames())
            rows << Hex8(r.address) + QLatin1Char(' ') +
                        (r.reply.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(r.reply));
        return QStringLiteral("ok: %1 frames").arg(rows.size()) +
               (rows.isEmpty() ? QString() : QLatin1Char('\n') + rows.join(QLatin1Char('\n')));
    } else if (command == QLatin1String("bytes")) {
        const int n = w.size() > 1 ? w[1].toInt(&ok) : 64;
        if (!ok || n <= 0)
            return Error(line);
        const QByteArray all = sim.received();
        // The number is the total received, not the number shown. right() gives all the bytes when
        // fewer than n have arrived.
        return QStringLiteral("ok: %1 bytes received, the last: ").arg(all.size()) +
               QString::fromLatin1(all.right(n).toHex(' ').toUpper());
    } else {
        return {};
    }
    if (!ok)
        return Error(line);
    sim.setBootFaults(f);
    return QStringLiteral("ok: boot loader faults set");
}

} // namespace ampsim
