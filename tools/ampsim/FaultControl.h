#pragma once
// The simulator's faults for a person at the command line: as options of
// vla2200-sim when it starts, and as commands typed on its standard input
// while it runs, so that every fault run of the tests can be repeated by
// hand against the program.

#include "ampsim/AmpState.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace ampsim {

class Simulator;

// The fault options: --silent, --silent-after KIND:N, --delay MS,
// --split-replies, --split-gap MS, --garbage, --wrong-checksum,
// --wrong-identity, --drop-after KIND:N.
QList<QCommandLineOption> FaultOptions();

// The faults the parsed options ask for. False, with `error`, when a value
// cannot be read.
bool FaultsFromOptions(const QCommandLineParser& parser, Faults& faults, QString& error);

// "KIND:N" as a trigger: N commands whose word is KIND ("ds", "er"); an
// empty KIND or "*" counts every command. False when it cannot be read.
bool ParseTrigger(const QString& text, Trigger& trigger);

// One control command, as typed on standard input; returns the line to
// answer with ("ok: ..." or "error: ..."). Commands:
//   silent on|off        silent-after KIND:N     delay MS
//   split on|off [MS]    garbage on|off          wrong-checksum on|off
//   wrong-identity on|off drop-after KIND:N      drop
//   clear (every fault off)  faults (list them)  help
//   reply WORD FAULT     the replies to one command word ("aeab", "stnab"),
//                        FAULT one of: silent, silent-from, from N, delay MS,
//                        split, short N, garble N (the value's Nth
//                        character comes as "#"), word OTHER, unterminated, late,
//                        twice, times N (only the first N replies bent),
//                        at N (the bending begins at the Nth reply),
//                        value TEXT (the reply's value replaced), refuse
//                        ("ew": the write refused, memory untouched,
//                        "^EW?;"), clear
//   ignore-set WORD on|off  set commands of one setting ("apab") are not
//                        taken: its value stays, and its query answers it
//   setting WORD [VALUE] what one setting holds, as its query answers it
//                        after the letters (HeldSetting); without VALUE it
//                        is shown
QString ApplyControlCommand(Simulator& sim, const QString& line);

// "WORD VALUE" or "WORD=VALUE": a configuration setting's word and the
// bytes it holds, as its query answers them after the letters. The value
// is written with "\n" for a line feed, "\xHH" for any byte and "\\" for
// a backslash, so a banner can hold 0xB0 ("bt=73 \xB0C\nQRV") and a
// gateway none ("gw=\x20": "^GW ;"). False when the word is no setting or
// the value cannot be read.
bool HeldSetting(const QString& text, QByteArray& word, QByteArray& value);

// The value in the form HeldSetting reads.
QString EscapedValue(const QByteArray& value);

// The option --setting WORD=VALUE, given any number of times.
QCommandLineOption SettingOption();

// The faults in force, as one line of the command forms above.
QString DescribeFaults(const Faults& faults);

} // namespace ampsim
