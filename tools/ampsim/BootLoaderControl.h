#pragma once
// The boot loader's control commands for a person at vla2200-sim's
// standard input: its faults and timing, the power switch, and what it
// received (flash dump, frames, bytes).

#include <QString>

namespace ampsim {

class Simulator;

// One command line; "" when it is no boot-loader command. Commands:
//   boot-letter U|P|D|V silent|nack N|always   boot-letter-clear
//   boot-block K|end silent|nack|corrupt|a|an|hang once|always
//   boot-block K|end drop N once|always        boot-x before-d|only|off
//   ignore-ld on|off   quick-resync on|off      restart-version NN.NN|off
//   boot-timing HANDOVER_MS RESTART_MS ERASE_MS boot-clear
//   power-cycle        flash-dump FILE          frames        bytes [N]
QString ApplyBootLoaderCommand(Simulator& sim, const QString& line);

// The commands above, for "help".
QString BootLoaderCommandHelp();

} // namespace ampsim
