#pragma once
// Writing a saved configuration file back into the amplifier.

class QWidget;

namespace SaveRestoreConfig {

// Asks for a file and reads it once into memory. A verify pass over that
// copy checks the serial number against the amplifier's and the CRC line,
// sending nothing; only then "^cf;" and one EW per block from 0x10 up to
// the fault-log ring (0x38000), and the amplifier is restarted. A file
// that is cut off, altered, or holds a malformed memory line is refused
// with a message. A block counts as written only when the amplifier
// echoes its write or reads it back as the file has it; one it does not
// hold after a few writes, or an amplifier that falls silent, stops the
// restore (no restart) with a message naming the block's address, told
// once the exchange is over. One status line tells the outcome. The
// restore is busy (IsBusy) only while it asks the amplifier: under its
// file chooser, its refusals and its serial-number question the link is
// free, and a question answered Yes after the amplifier was lost meanwhile
// writes nothing.
bool Restore(QWidget* mainWindow);

} // namespace SaveRestoreConfig
