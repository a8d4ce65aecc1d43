#include "app/EndSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace app {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the handler; -1 while no watcher lives.
volatile sig_atomic_t gWriteEnd = -1;
// The ends asked since the watcher began.
std::atomic<int> gAsked {0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler counts without a lock");

void takeOwnAction(int signal)
{
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
}

extern "C" void saySignal(int signal)
{
    const int saved = errno;
    // The end is asked once: a second SIGINT or SIGTERM ends the program
    // at once, by their own action, whatever the event loop is doing (held
    // in a wait, or the shutdown held by work that must stay whole). Their
    // action is put back first; one that came on another thread before
    // that ran this handler a second time, and ends the program here: it
    // is taken again, with its own action, as soon as this handler
    // returns. SIGHUP keeps the handler: a session that ends sends it
    // right after its SIGTERM, and the shutdown must not be cut by it.
    takeOwnAction(SIGINT);
    takeOwnAction(SIGTERM);
    if (gAsked.fetch_add(1) > 0 && signal != SIGHUP) {
        ::raise(signal);
        errno = saved;
        return;
    }
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end: one more adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent)
    : QObject(parent)
{
    if (gWriteEnd != -1)
        return;
    std::array<int, 2> ends {-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    gWriteEnd = ends[1];
    gAsked = 0;
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EndSignals::readSignals);

    struct sigaction action {};
    action.sa_handler = saySignal;
    // Not nested on one thread: there a second signal waits until the
    // handler has put the default action back (another thread may take it
    // meanwhile; the handler counts).
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals)
        sigaddset(&action.sa_mask, signal);
    // A wait in a system call goes on after the handler.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &action, &m_before[i]);
    m_watching = true;
}

EndSignals::~EndSignals()
{
    if (!m_watching)
        return;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &m_before[i], nullptr);
    m_notifier.reset();
    ::close(gWriteEnd);
    gWriteEnd = -1;
    ::close(m_readEnd);
}

void EndSignals::readSignals()
{
    // Read to the end first: the end's handler runs the event loop, and
    // signals that came together are one request.
    unsigned char number = 0;
    int last = 0;
    while (::read(m_readEnd, &number, 1) == 1)
        last = number;
    if (last != 0)
        emit EndAsked(last);
}

} // namespace app
