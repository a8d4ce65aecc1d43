// A desktop switching between its light and its dark palette while the
// Command Tester holds a long history: how long the window is busy with
// the switch, against a plain text area holding the same text.
//
// For each history (--lines, 100, 1000 and 5000 sent by default) the
// program's main window is made, N commands are sent from the Command
// Tester as a user sends them (each echoed in its colour) and N replies
// shown, and the window shown; then the application's palette is switched
// to a dark one and back, --rounds times (5 by default), as a platform
// theme switches it. Each switch is timed until the window has handled it
// and painted again. The terminal keeps its newest 32,000 characters or
// so (it trims itself past them): a row is labelled with the lines it
// holds, which are fewer than those sent once the terminal is full. The
// peer is a QTextEdit of the same size holding as many lines, its echoes
// in a colour of their own, switched the same way; the program's own text
// area (the terminal's kind, its echoes coloured as the terminal colours
// them) is timed alone beside it, holding as many.
//
//   lines H sent N to_dark_ms A to_light_ms B undo_added U area_ms T peer_ms C
//       ratio R window_ratio W
//     H: the lines (a command and its reply) the terminal holds after N
//     were sent; A, B: the window's slowest switch of the rounds each way (all its
//     controls, a few hundred, pick their colours again); U: undo steps
//     the switches left in the Command Tester (0: none); T: the program's
//     text area alone, slowest either way; C: the peer's; R: T / C;
//     W: max(A, B) / C.
//
// No amplifier is asked: the history is made in the window itself, the
// replies as the simulator words them.

#include "mainwindow/Window1.h"
#include "operate/ReceiveEvents.h"
#include "platform/Controls.h"
#include "platform/Prompts.h"
#include "support/Readability.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

// The switch to `palette`, until the window has handled it and drawn
// itself again; in milliseconds.
double SwitchMs(QWidget& window, const QPalette& palette)
{
    QElapsedTimer timer;
    timer.start();
    QApplication::setPalette(palette);
    QApplication::processEvents();
    window.repaint();
    return timer.nsecsElapsed() / 1e6;
}

void Settle()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Figures {
    double toDark = 0;
    double toLight = 0;
    int undoAdded = 0;
    int held = 0; // the lines the terminal holds
};

Figures Program(int lines, int rounds, const QPalette& light, const QPalette& dark)
{
    Window1 w;
    w.show();
    w.TabPanel1()->SetValue(4);
    w.TesterField()->setEnabled(true);
    for (int line = 0; line < lines; ++line) {
        w.TesterField()->setText(QStringLiteral("^fw"));
        w.TesterField_KeyDown(w.TesterField(), QStringLiteral(";"));
        Operate::AppendTesterReply(*w.TesterTermField()->document(), "^FW1;");
    }
    Settle();
    const int undo = w.TesterTermField()->document()->availableUndoSteps();
    Figures f;
    f.held = int(w.TesterTermField()->toPlainText().count(QStringLiteral("^fw;")));
    for (int round = 0; round < rounds; ++round) {
        f.toDark = std::max(f.toDark, SwitchMs(w, dark));
        f.toLight = std::max(f.toLight, SwitchMs(w, light));
    }
    f.undoAdded = w.TesterTermField()->document()->availableUndoSteps() - undo;
    return f;
}

// The same text in a text area: each echo in a colour of its own (the
// design's green; in the program's area, picked for its base and carrying
// its design), each reply in the area's.
template <class Area>
double AreaMs(int lines, int rounds, const QPalette& light, const QPalette& dark, QSize size)
{
    Area area;
    area.resize(size);
    area.setReadOnly(true);
    QTextCharFormat echo;
    echo.setForeground(QColor(0, 136, 0));
    if constexpr (std::is_same_v<Area, platform::TextArea>)
        echo = area.DesignFormat(QColor(0, 136, 0));
    QTextCursor end(area.document());
    for (int line = 0; line < lines; ++line) {
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("\n^fw;"), echo);
        end.insertText(QStringLiteral("^FW1;"), QTextCharFormat());
    }
    area.show();
    Settle();
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        slowest = std::max(slowest, SwitchMs(area, dark));
        slowest = std::max(slowest, SwitchMs(area, light));
    }
    return slowest;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    testsupport::UseHomeIn(home.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    platform::SetPrompts(std::make_unique<platform::ScriptedPrompts>());

    QList<int> histories = {100, 1000, 5000};
    int rounds = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--lines")) {
            histories.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                histories << n.toInt();
        } else if (args[i] == QLatin1String("--rounds")) {
            rounds = args[i + 1].toInt();
        }
    }
    if (rounds <= 0 || histories.isEmpty() || *std::min_element(histories.begin(), histories.end()) <= 0) {
        std::fprintf(stderr, "usage: bench_palette_switch [--lines N,N,...] [--rounds R]\n");
        return 2;
    }

    const QPalette light = QApplication::palette();
    const QPalette dark = testsupport::DarkPalette();
    for (const int lines : histories) {
        const Figures f = Program(lines, rounds, light, dark);
        const QSize size(568, 298);
        const double own = AreaMs<platform::TextArea>(f.held, rounds, light, dark, size);
        const double peer = std::max(AreaMs<QTextEdit>(f.held, rounds, light, dark, size), 0.001);
        std::printf("lines %d sent %d to_dark_ms %.1f to_light_ms %.1f undo_added %d area_ms %.1f peer_ms %.1f "
                    "ratio %.2f window_ratio %.2f\n",
                    f.held, lines, f.toDark, f.toLight, f.undoAdded, own, peer, own / peer,
                    std::max(f.toDark, f.toLight) / peer);
        std::fflush(stdout);
    }
    return 0;
}
