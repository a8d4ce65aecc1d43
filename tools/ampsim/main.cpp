// vla2200-sim: stands in for the amplifier on a pseudo-terminal and on a
// loopback TCP port until SIGINT or SIGTERM.

#include "ampsim/FaultControl.h"
#include "ampsim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns the command line into a simulator, starts it, prints its endpoints and runs the Qt event
// loop until SIGINT or SIGTERM. Signals reach the loop through this socket pair: the handler
// writes a byte to end 1, and a notifier on end 0 reads it and quits. A second notifier collects
// standard input into lines and applies them to the running simulator. Option errors exit with 2
// before a transport is opened, and a failed socket pair or start exits with 1.
int g_signalPipe[2] = {-1, -1};

// A signal can interrupt the program in the middle of any Qt or library call, so the handler does
// only what is async-signal-safe: one write(). Quitting is left to the notifier in main(), which
// runs as ordinary event loop code.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// Adjacent literals join into one string, so each line of the help needs its own \n. main()
// converts it with fromLatin1(), so characters outside Latin-1 would come out wrong.
const char* kDescription =
    "Simulates the VLA2200 amplifier for the VLA2200 Utility.\n"
    "\n"
    "On start it prints its endpoints on standard output, one per line, then\n"
    "serves both until SIGINT or SIGTERM:\n"
    "  pty: <path of the pseudo-terminal's slave side>\n"
    "  tcp: <port on 127.0.0.1>\n"
    "\n"
    "Serial: it answers only when the program has set the port to the\n"
    "simulator's speed (--speed; the boot loader always runs at 38400 bit/s)\n"
    "and otherwise stays silent (or sends noise, --garbage-at-wrong-speed).\n"
    "TCP: one client at a time; a new connection replaces the old one.\n"
    "\n"
    "Protocol: \";\" answers \";\"; \"^I;\" answers \"^VLA2200;\" (boot loader:\n"
    "\"^vla2200;\"); every poll query answers its reply from the live state;\n"
    "set commands and front-panel keys (\"^on1;\", \"^bpt09;\", \"^cr81;\" ...)\n"
    "change the state and answer nothing; \"^er\"/\"^EW\" read and write a 256 KiB\n"
    "configuration memory (a wrong checksum gets no reply; \"^EW\" answers\n"
    "\"^EW\" + address + count + checksum + \";\"); \"^cc;\" reads the clock;\n"
    "configuration settings answer \"^\" + their word in upper case + value.\n"
    "Unknown commands get no reply. \"^ld;\" hands over to the boot loader.\n"
    "\n"
    "Boot loader (38400 bit/s only): \";\" and \"^I;\" as above; \"U\" unlocks (\"A\"),\n"
    "\"P\" erases the 512 KiB flash (\"A\"; \"N\" when locked), \"D\" echoes and enters\n"
    "download mode, \"V;\" answers its version text, \"R\" restarts (into the main\n"
    "firmware only after an erase and a whole download, which then reports the\n"
    "\"VER=MM.mm\" its flash names). In download mode every 517 bytes are a frame:\n"
    "a wrong sum \"N\", the end block 8FFFFFFF + 512 x FF \"B\", a block at a\n"
    "512-aligned address 1D000000-1D07FE00 programmed and \"A\". After a refused or\n"
    "unanswered frame the first filler byte (AA) is answered at once.\n"
    "Its faults, the power switch and what it received (\"flash-dump FILE\",\n"
    "\"frames\", \"bytes\") are control commands on standard input (\"help\").\n"
    "\n"
    "Faults: the options below switch them on at the start; while it runs,\n"
    "commands typed on standard input switch them on and off (\"help\" lists\n"
    "them; for example \"silent on\", \"split on 40\", \"garbage off\", \"drop\").";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vla2200-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    // Defaults are given as text, so an absent option goes through the same conversion and range
    // check below as a typed one.
    const QCommandLineOption speedOpt(QStringLiteral("speed"),
        QStringLiteral("Serial speed the amplifier answers at, bit/s (default 38400)."),
        QStringLiteral("bps"), QStringLiteral("38400"));
    const QCommandLineOption portOpt(QStringLiteral("port"),
        QStringLiteral("TCP port on 127.0.0.1 (default 0: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption noPtyOpt(QStringLiteral("no-pty"), QStringLiteral("No pseudo-terminal."));
    const QCommandLineOption noTcpOpt(QStringLiteral("no-tcp"), QStringLiteral("No TCP server."));
    const QCommandLineOption pacingOpt(QStringLiteral("pacing"),
        QStringLiteral("Send on the pseudo-terminal at speed/10 bytes per second."));
    const QCommandLineOption latencyOpt(QStringLiteral("latency"),
        QStringLiteral("Processing time per command, ms (default 0)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption garbageOpt(QStringLiteral("garbage-at-wrong-speed"),
        QStringLiteral("Answer bytes sent at a wrong serial speed with noise instead of silence."));
    const QCommandLineOption bootOpt(QStringLiteral("boot-loader"),
        QStringLiteral("Start in the boot loader instead of the main firmware."));
    const QCommandLineOption versionOpt(QStringLiteral("firmware-version"),
        QStringLiteral("Firmware version the amplifier reports (default 01.60)."),
        QStringLiteral("NN.NN"), QStringLiteral("01.60"));
    const QCommandLineOption serialOpt(QStringLiteral("serial-number"),
        QStringLiteral("Serial number the amplifier reports (default 12345)."),
        QStringLiteral("number"), QStringLiteral("12345"));
    const QCommandLineOption linkOpt(QStringLiteral("link"),
        QStringLiteral("A symbolic link that names the pseudo-terminal: the serial port's one name when it is "
                       "unplugged and plugged in again (\"unplug\", \"plug\" on standard input)."),
        QStringLiteral("path"));
    parser.addOptions({speedOpt, portOpt, noPtyOpt, noTcpOpt, pacingOpt, latencyOpt, garbageOpt,
                       bootOpt, versionOpt, serialOpt, linkOpt});
    parser.addOptions(ampsim::FaultOptions());
    parser.addOption(ampsim::SettingOption());
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // a command line that parsed. Options must be added before this call.
    parser.process(app);

    ampsim::Faults faults;
    QString faultError;
    if (!ampsim::FaultsFromOptions(parser, faults, faultError)) {
        std::fprintf(stderr, "vla2200-sim: %s (see --help)\n", qPrintable(faultError));
        return 2;
    }

    ampsim::Options options;
    bool ok = true;
    options.speed = parser.value(speedOpt).toInt(&ok);
    bool portOk = true;
    // toUInt() refuses a negative number. The upper limit is checked below, before the value is
    // narrowed to 16 bits; without that check 70000 would silently become port 4464.
    const uint port = parser.value(portOpt).toUInt(&portOk);
    bool latencyOk = true;
    options.latencyMs = parser.value(latencyOpt).toInt(&latencyOk);
    bool serialOk = true;
    const int serial = parser.value(serialOpt).toInt(&serialOk);
    const QByteArray version = parser.value(versionOpt).toLatin1();
    // A failed conversion yields 0, which is a valid port, latency and serial number, so the flags
    // are needed to tell "abc" from "0". The version must have exactly five characters, as "01.60"
    // has.
    if (!ok || options.speed <= 0 || !portOk || port > 65535 || !latencyOk || options.latencyMs < 0
        || !serialOk || serial < 0 || serial > 99999 || version.size() != 5) {
        std::fprintf(stderr, "vla2200-sim: invalid option value (see --help)\n");
        return 2;
    }
    options.tcpPort = quint16(port);
    options.pty = !parser.isSet(noPtyOpt);
    options.tcp = !parser.isSet(noTcpOpt);
    options.pacing = parser.isSet(pacingOpt);
    // Empty when --link is not given; the endpoint output below relies on that.
    options.ptyLink = parser.value(linkOpt);
    options.garbageAtWrongSpeed = parser.isSet(garbageOpt);
    options.mode = parser.isSet(bootOpt) ? ampsim::FirmwareMode::BootLoader : ampsim::FirmwareMode::Main;

    // Must come before the handlers are installed, so that OnSignal() has a valid descriptor from
    // its first call.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        std::perror("vla2200-sim: socketpair");
        return 1;
    }
    // A signal that arrives during start-up is not lost: its byte waits in the socket, and the
    // notifier fires once app.exec() runs.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        // Takes the byte out; while it stayed unread the descriptor would remain readable and the
        // notifier would keep firing.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Lets an interrupted system call such as read() resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    QMap<QByteArray, QByteArray> held;
    for (const QString& text : parser.values(ampsim::SettingOption())) {
        QByteArray word;
        QByteArray value;
        if (!ampsim::HeldSetting(text, word, value)) {
            std::fprintf(stderr, "vla2200-sim: invalid --setting %s (see --help)\n", qPrintable(text));
            return 2;
        }
        // A word given twice keeps its last value.
        held[word] = value;
    }

    ampsim::Simulator sim(options);
    // State and faults are set before start(), so the first client already meets them. Inserting
    // the map replaces the settings named on the command line and leaves the others as they were.
    sim.updateState([&](ampsim::AmpState& s) {
        s.version = version;
        s.serialNumber = serial;
        s.settings.insert(held);
    });
    sim.setFaults(faults);
    if (!sim.start()) {
        std::fprintf(stderr, "vla2200-sim: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // The link is printed in preference to the path because it still names the port after an
    // unplug and plug, when the path is new.
    if (options.pty)
        std::printf("pty: %s\n", qPrintable(options.ptyLink.isEmpty() ? sim.ptyPath() : options.ptyLink));
    // Asks the simulator, not the options, since port 0 means the system picks one.
    if (options.tcp)
        std::printf("tcp: %u\n", unsigned(sim.tcpPort()));
    // Standard output is fully buffered when it is a pipe, so a program waiting for the endpoints
    // would otherwise see nothing.
    std::fflush(stdout);

    // Control commands, one a line, on standard input; each is answered on
    // standard output. At the end of the input the simulator serves on.
    QByteArray typed;
    QSocketNotifier control(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At the end of the input the descriptor stays readable, so a notifier left on would
            // fire without pause.
            control.setEnabled(false);
            return;
        }
        typed.append(buffer, n);
        // One read may hold several lines or part of one. With "silent on\nsplit" the newline is
        // at 9: the first 9 bytes become the command, 10 are removed, and "split" waits for the
        // next read.
        for (qsizetype end = typed.indexOf('\n'); end >= 0; end = typed.indexOf('\n')) {
            const QString line = QString::fromLocal8Bit(typed.left(end));
            typed.remove(0, end + 1);
            const QString answer = ampsim::ApplyControlCommand(sim, line);
            if (!answer.isEmpty()) {
                std::printf("%s\n", qPrintable(answer));
                std::fflush(stdout);
            }
        }
        // Only an unfinished line is left here, so this bounds the memory that input without a
        // newline can take.
        if (typed.size() > 4096)
            typed.clear(); // no command is that long
    });

    const int rc = app.exec();
    // Closes the transports on the thread that opened them, while the application object still
    // exists.
    sim.stop();
    return rc;
}
