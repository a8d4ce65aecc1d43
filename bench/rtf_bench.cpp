// The RTF reader on generated documents whose formatting changes every few
// characters: load time per KB at 10, 100 and 1000 KB, into the document of
// a text area as the document viewer does (a laid-out document: every
// change outside one edit block costs a layout pass). A reader that takes
// linear time shows about the same figure at every size.
//
//   bench_rtf [repeats per size, default 3]

#include "platform/RtfReader.h"
#include "support/RtfSamples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The best of `repeats` loads, in milliseconds.
double LoadMs(const QByteArray& rtf, int repeats)
{
    double best = 1e12;
    for (int i = 0; i < repeats; ++i) {
        QTextEdit view;
        view.resize(800, 600);
        QElapsedTimer t;
        t.start();
        platform::ReadRtf(rtf, *view.document());
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    double perKb10 = 0;
    double perKb1000 = 0;
    for (const int kb : {10, 100, 1000}) {
        const QByteArray rtf = testsupport::FormattedRtf(kb).rtf;
        const double ms = LoadMs(rtf, kb >= 1000 ? 1 : repeats);
        const double perKb = ms / (double(rtf.size()) / 1024.0);
        std::printf("rtf_load_%dkb %.3f ms/KB\n", kb, perKb);
        std::printf("rtf_load_%dkb_total %.1f ms\n", kb, ms);
        if (kb == 10)
            perKb10 = perKb;
        if (kb == 1000)
            perKb1000 = perKb;
    }
    // Linear time: the figure per KB at 1000 KB stays within 3 times the
    // figure at 10 KB, and a 200 KB document loads in well under a second
    // (5 ms per KB at most).
    const double growth = perKb10 > 0 ? perKb1000 / perKb10 : 0;
    std::printf("limit per-KB growth 10->1000 KB <= 3.0 and <= 5 ms/KB: growth %.2f, ratio %.2f\n", growth,
                perKb1000 / 5.0);
    return 0;
}
