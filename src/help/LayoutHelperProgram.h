#pragma once
// The program in its page-layout mode: a help window's helper, which lays
// out each page the window asks about and tells how much processor time
// its layout took (LayoutProtocol.h says how the two speak).
//
// Every program that can open a help window calls PageLayoutMode first in
// its main(), so that the helper is always this very executable.

#include "help/LayoutProtocol.h"

#include <optional>

class QTextEdit;

namespace help {

// Pauses a helper takes, for tests of its start and of a helper ended
// while it has a page: the test program's main sets them from its
// environment; the program never does. Before it is ready asleep, using
// no processor time (a hung start), or busy, using it (a slow start on a
// busy machine); once it has a page, asleep; and busy, using processor
// time, within its first page's layout (a cold helper's or a busy
// moment's figure). Stopped (SIGSTOP) as each layout's clock is about to
// start, and as the layout's bound ends it, so that a test that continues
// it knows the processor time it had used at each: what the helper spends
// before the clock and on its own end is not the layout's.
struct HelperPauses {
    int asleepBeforeReadyMs = 0;
    int busyBeforeReadyMs = 0;
    int afterGotMs = 0;
    int busyInFirstPageMs = 0;
    bool stopAtTheClock = false;
};

// When argv asks for the page-layout mode, runs this process as a helper
// until its input ends and returns its exit code; otherwise returns
// nothing (the window's process keeps its heap as it asks for its first
// page, PageLayoutHelper).
std::optional<int> PageLayoutMode(int argc, char** argv, const HelperPauses& pauses = {});

// Gives `browser` the fonts, the size and the style of `view`: the
// helper's own view, and a bare text browser measured beside it
// (bench_help). The style is the application's: `browser` is the only
// window of its process. False when the style is one this process cannot
// create (it keeps the one it has).
bool TakeViewSetting(QTextEdit& browser, const ViewSetting& view);

} // namespace help
