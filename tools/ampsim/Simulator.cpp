/*
 * Runs the simulated amplifier on a pseudo-terminal and a local TCP port. Bytes read from either
 * side go through handleInput(), which logs them, feeds the protocol engine under the mutex and
 * queues its replies with a due time; pump() sends what is due and sets a one-shot timer for the
 * rest. The mutex guards the engine, options, log and status values, so the accessors may be
 * called from other threads. The output queues, descriptors and socket have no lock and belong to
 * the object's thread, which is why calls that touch them pass through OnThreadOf(). start() and
 * stop() make no such hop and have to run on that thread.
 */
#include "ampsim/Simulator.h"

#include "ampsim/MemoryCommands.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ampsim {

namespace {

// Bounds of the received-bytes log, so that a simulator left running by hand
// does not grow without end: the oldest reads go first.
constexpr qsizetype kMaxLogBytes = 16 * 1024 * 1024;
// Bound of the replies waiting to be sent on one channel.
constexpr qsizetype kMaxQueuedBytes = 1024 * 1024;

// Gives -1 for a rate not in the table, the same value onPtyReadable() uses when the settings
// cannot be read; handleInput() then finds no match with a real line speed. B0 is the hang-up
// setting of termios, hence 0.
int BitsPerSecond(speed_t s)
{
    switch (s) {
    case B0: return 0;
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B500000: return 500000;
    case B576000: return 576000;
    case B921600: return 921600;
    case B1000000: return 1000000;
    default: return -1;
    }
}

// Runs `work` on the object's thread; waits for it when `wait` is set and
// the caller is on another thread.
void OnThreadOf(QObject* object, std::function<void()> work, bool wait)
{
    // A blocking queued call to the caller's own thread would wait for itself for ever, so the
    // work runs directly there.
    if (QThread::currentThread() == object->thread()) {
        work();
        return;
    }
    // A waiting caller needs the object's thread to be running its event loop, and must not hold
    // m_mutex, because the work may lock it. Waiting also lets the work use references to the
    // caller's local variables, as plugSerial() does.
    QMetaObject::invokeMethod(object, std::move(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace

// Opens nothing yet; that is left to start(). The clock starts once, here, so times stay on one
// scale through later stop() and start() calls.
Simulator::Simulator(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    m_engine.setMode(options.mode);
    m_clock.start();
}

Simulator::~Simulator()
{
    stop();
}

// Microseconds, fine enough to pace single bytes; the engine gets the same clock divided down to
// milliseconds.
qint64 Simulator::nowUs() const
{
    return m_clock.nsecsElapsed() / 1000;
}

// Returns false with the reason in error() when the terminal or the server cannot be opened.
// Starting again while running is a restart, since stop() comes first.
bool Simulator::start()
{
    stop();
    // A timer belongs to the thread that creates it, so it is made here and not in the
    // constructor.
    m_pumpTimer = std::make_unique<QTimer>();
    m_pumpTimer->setSingleShot(true);
    m_pumpTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pumpTimer.get(), &QTimer::timeout, this, [this] { pump(); });

    // The options are copied under the lock because setters may change them from other threads,
    // and the lock must be gone before openPty(), which takes it too.
    Options opt;
    {
        QMutexLocker lock(&m_mutex);
        opt = m_options;
        m_error.clear();
    }

    if (opt.pty && !openPty())
        return false;

    if (opt.tcp) {
        m_server = std::make_unique<QTcpServer>();
        if (!m_server->listen(QHostAddress::LocalHost, opt.tcpPort)) {
            const QString why = m_server->errorString();
            m_server.reset();
            closePty();
            QMutexLocker lock(&m_mutex);
            m_error = QStringLiteral("TCP server on 127.0.0.1:%1 failed: %2").arg(opt.tcpPort).arg(why);
            return false;
        }
        connect(m_server.get(), &QTcpServer::newConnection, this, [this] { onNewConnection(); });
        QMutexLocker lock(&m_mutex);
        // Asked of the server rather than taken from the options: with port 0 the system picks a
        // free one, and only the server knows which.
        m_tcpPort = m_server->serverPort();
    }
    return true;
}

// Used by start() and plugSerial(). The device path can differ at each opening, so a program that
// must find the port again should use the link.
bool Simulator::openPty()
{
    closePty();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        QMutexLocker lock(&m_mutex);
        m_error = QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_master = master;
    // The simulator keeps the slave open too, so that the master never
    // sees a hang-up while no program has the port open. Raw, so that
    // nothing is echoed or translated before a program sets its own mode.
    m_slave = slave;
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B38400);
        ::cfsetospeed(&tio, B38400);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_ptyNotifier = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
    connect(m_ptyNotifier.get(), &QSocketNotifier::activated, this, [this] { onPtyReadable(); });
    const QString path = QString::fromLocal8Bit(name);
    QString link;
    {
        // The lock ends with this block because pointLink() takes the same mutex to report an
        // error.
        QMutexLocker lock(&m_mutex);
        m_ptyPath = path;
        link = m_options.ptyLink;
    }
    return link.isEmpty() || pointLink(link, path);
}

bool Simulator::pointLink(const QString& link, const QString& target)
{
    // A new link beside the old one, renamed over it: the name is never
    // missing while it is repointed.
    const QByteArray linkPath = QFile::encodeName(link);
    // symlink() fails on an existing name, so a leftover from an interrupted run is removed first.
    // Both names lie in the same directory, which lets rename() replace the old link in one step.
    const QByteArray fresh = linkPath + ".new";
    ::unlink(fresh.constData());
    if (::symlink(QFile::encodeName(target).constData(), fresh.constData()) != 0 ||
        ::rename(fresh.constData(), linkPath.constData()) != 0) {
        QMutexLocker lock(&m_mutex);
        m_error = QStringLiteral("cannot point %1 at %2: %3").arg(link, target, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

// Can be called at any time, also twice or before start(): each step copes with what is already
// closed. The destructor and start() rely on that.
void Simulator::stop()
{
    if (m_pumpTimer)
        m_pumpTimer->stop();
    m_pumpTimer.reset();
    closePty();
    // Aborting a connected socket emits disconnected at once, and that handler locks m_mutex; so
    // this comes before the lock below.
    if (m_socket)
        m_socket->abort();
    m_socket.clear();
    m_server.reset();   // deletes the connection it handed out
    for (auto& q : m_out)
        q.clear();
    m_queuedBytes = {};
    QMutexLocker lock(&m_mutex);
    m_tcpConnected = false;
    // start() passes here too, so a link left at this name by an earlier run is gone before the
    // new one is made.
    if (!m_options.ptyLink.isEmpty())
        ::unlink(QFile::encodeName(m_options.ptyLink).constData());
}

void Simulator::closePty()
{
    // The notifier goes before its descriptor is closed, or it would watch a number the system may
    // already have given to another file.
    m_ptyNotifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // -1 makes a second call harmless and tells writeOut() that the serial side is gone.
    m_master = m_slave = -1;
}

QString Simulator::ptyPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_ptyPath;
}

quint16 Simulator::tcpPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_tcpPort;
}

QString Simulator::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

bool Simulator::tcpConnected() const
{
    QMutexLocker lock(&m_mutex);
    return m_tcpConnected;
}

void Simulator::onPtyReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;   // EAGAIN: all read; errors: nothing to read now
        // On Linux the master reports the settings of the slave side, so this is the speed the
        // connected program has set. It is read anew after each block because a program may change
        // speed between writes.
        termios tio{};
        const int speed = ::tcgetattr(m_master, &tio) == 0 ? BitsPerSecond(::cfgetospeed(&tio)) : -1;
        handleInput(Channel::Pty, QByteArray(buffer, n), speed);
    }
}

void Simulator::onNewConnection()
{
    // When several connections wait, each replaces the one before, so the last one stays.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        // One client at a time, like the amplifier: a new connection
        // replaces the old one.
        if (m_socket) {
            // The old socket's disconnected handler runs inside this call and clears
            // m_tcpConnected, so the flag is set to true only further down, and the mutex is not
            // held here.
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_socket = socket;
        // Replies meant for the old client must not reach the new one, nor may half a command from
        // the old one join the new one's first bytes.
        m_out[size_t(Channel::Tcp)].clear();
        m_queuedBytes[size_t(Channel::Tcp)] = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_engine.resetInput(Channel::Tcp);
            m_tcpConnected = true;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this] { onTcpReadable(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // An earlier socket may report its end after another has taken its place; the
            // comparison keeps it from marking the new client as gone.
            if (m_socket == socket) {
                QMutexLocker lock(&m_mutex);
                m_tcpConnected = false;
            }
            socket->deleteLater();
        });
    }
}

void Simulator::onTcpReadable()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    // A network connection has no line speed; the 0 is only logged, as the speed check applies to
    // the serial side alone.
    if (!bytes.isEmpty())
        handleInput(Channel::Tcp, bytes, 0);
}

// Works in two parts: under the mutex it logs, interprets and copies what sending needs; after
// releasing it, it queues and sends. dropNow() locks the mutex itself, so it can only be called
// from the second part.
void Simulator::handleInput(Channel channel, const QByteArray& bytes, int speed)
{
    const qint64 now = nowUs();
    QList<QByteArray> replies;
    bool drop = false;
    int latencyMs = 0;
    Faults f;
    qint64 byteUs = 0;
    qint64 arrivedUs = now;
    QList<int> delays;
    QByteArray noise;
    QList<ProtocolEngine::ReplyTiming> timings;
    {
        QMutexLocker lock(&m_mutex);
        // Logged before the speed check, so the log also holds bytes the amplifier never
        // understood.
        m_log.append(ReceivedRecord{now, speed, channel, bytes});
        m_logBytes += bytes.size();
        // The newest record stays even if it alone exceeds the bound.
        while (m_logBytes > kMaxLogBytes && m_log.size() > 1) {
            m_logBytes -= m_log.front().bytes.size();
            m_log.removeFirst();
        }

        // Finishes a due hand-over or restart first, because the mode decides which line speed
        // counts for these bytes.
        m_engine.advance(now / 1000);
        // The boot loader runs at 38400 bit/s whatever the main firmware's speed.
        const int ownSpeed = m_engine.mode() == FirmwareMode::BootLoader ? 38400 : m_options.speed;
        if (channel == Channel::Pty && speed != ownSpeed) {
            if (!m_options.garbageAtWrongSpeed)
                return;
            // What a UART makes of bytes at the wrong speed: framing noise,
            // never a clean terminator.
            noise.resize(bytes.size());
            for (char& c : noise) {
                // A simple generator whose state carries over, so the noise varies from call to
                // call. Setting the top bit gives values from 0x80 to 0xFF, which can never be ";"
                // (0x3B).
                m_noise = m_noise * 1664525u + 1013904223u;
                c = char(0x80 | ((m_noise >> 24) & 0x7F));
            }
        } else {
            replies = m_engine.feed(channel, bytes, now / 1000);
            // Timings, delays and the drop request describe the last feed() only, so they are
            // collected under the same lock, before another call can replace them.
            timings = m_engine.takeTimings();
            delays = m_engine.takeReplyDelays();
            drop = m_engine.takeDropRequest();
        }
        latencyMs = m_options.latencyMs;
        f = m_engine.faults();
        if (channel == Channel::Pty && m_options.pacing && ownSpeed > 0) {
            // Ten bit times per byte: start bit, eight data bits and stop bit. At 38400 bit/s this
            // gives 260 microseconds. A speed of 0 leaves pacing off and avoids a division by
            // zero.
            byteUs = 10'000'000 / ownSpeed;
            // Paced both ways: what the program wrote has arrived only after
            // its wire time, and is answered no sooner.
            m_lineInFreeUs = std::max(m_lineInFreeUs, now) + bytes.size() * byteUs;
            arrivedUs = m_lineInFreeUs;
        }
    }

    if (!noise.isEmpty()) {
        enqueue(channel, noise, now, byteUs);
        pump();
        return;
    }
    if (drop && channel == Channel::Tcp) {
        dropNow();
        return;
    }
    // Only a network link can be dropped; on the serial line the triggering
    // command goes unanswered and the rest of the read is answered as usual.
    qint64 due = arrivedUs + qint64(f.delayMs) * 1000;
    // The due time accumulates over the replies: with 5 ms latency and no other delay, the first
    // is due 5 ms after arrival and the second after 10 ms. The general fault delay counts once
    // per read. value(i) gives zero delays where a list is shorter than the replies.
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const QByteArray& reply = replies[i];
        const ProtocolEngine::ReplyTiming timing = timings.value(i);
        due += qint64(latencyMs) * 1000 + qint64(delays.value(i)) * 1000 + qint64(timing.delayMs) * 1000;
        if ((f.splitReplies || timing.split) && reply.size() > 1) {
            // A reply of 9 bytes goes out as 4 and then 5. The gap is added to the running due
            // time, so later replies move back with it.
            const qsizetype half = reply.size() / 2;
            enqueue(channel, reply.left(half), due, byteUs);
            due += qint64(f.splitGapMs) * 1000;
            enqueue(channel, reply.mid(half), due, byteUs);
        } else {
            enqueue(channel, reply, due, byteUs);
        }
    }
    pump();
}

// A byteUs of 0 means unpaced: the whole block may leave at once when due. A block that does not
// fit is dropped whole, never cut.
void Simulator::enqueue(Channel channel, const QByteArray& bytes, qint64 dueUs, qint64 byteUs)
{
    auto& q = m_out[size_t(channel)];
    // Nobody reads: like a UART's overrun, what does not fit is lost rather
    // than piling up without bound.
    qsizetype& queued = m_queuedBytes[size_t(channel)];
    if (queued + bytes.size() > kMaxQueuedBytes)
        return;
    queued += bytes.size();
    // Replies leave in order: never before the one queued ahead of them.
    if (!q.empty())
        dueUs = std::max(dueUs, q.back().dueUs);
    q.push_back(Outgoing{bytes, dueUs, byteUs});
}

// Sends all that is due on both channels, then sets the timer for the earliest time anything else
// can go. It can be called at any moment, because it works from the clock and not from who called
// it.
void Simulator::pump()
{
    const qint64 now = nowUs();
    qint64 next = -1;
    const auto wakeAt = [&next](qint64 t) { next = next < 0 ? t : std::min(next, t); };
    for (size_t ch = 0; ch < m_out.size(); ++ch) {
        auto& q = m_out[ch];
        while (!q.empty()) {
            Outgoing& o = q.front();
            // The queue may have run empty while its last byte still occupied the line; a paced
            // block waits until that byte's time is over.
            if (o.byteUs > 0)
                o.dueUs = std::max(o.dueUs, m_lineFreeUs[ch]);
            if (now < o.dueUs) {
                wakeAt(o.dueUs);
                break;
            }
            // For a paced block, only the bytes whose start time has come: at 260 microseconds a
            // byte and 600 past due, 600 / 260 + 1 = 3 bytes. The due time then moves on by 780,
            // so the fourth byte is due 180 microseconds from now.
            qsizetype n = o.bytes.size();
            if (o.byteUs > 0)
                n = std::min<qsizetype>(n, (now - o.dueUs) / o.byteUs + 1);
            QByteArray part = o.bytes.left(n);
            if (!writeOut(Channel(ch), part)) {
                q.clear();   // the channel is gone
                m_queuedBytes[ch] = 0;
                break;
            }
            // writeOut() has removed from part what it wrote, so the difference is what was really
            // sent. Only that much leaves the queue and uses up line time.
            const qsizetype written = n - part.size();
            o.bytes.remove(0, written);
            m_queuedBytes[ch] -= written;
            if (o.byteUs > 0) {
                o.dueUs += written * o.byteUs;
                m_lineFreeUs[ch] = o.dueUs;
            }
            if (!part.isEmpty()) {
                wakeAt(now + 5000);   // the port's buffer is full: try again soon
                break;
            }
            if (o.bytes.isEmpty())
                q.pop_front();
        }
    }
    // Rounded up to whole milliseconds: 180 microseconds become 1 ms. Rounding down would wake the
    // timer too early, again and again, until the time came. Starting the timer replaces an
    // earlier wake-up, which is fine because both channels were just examined.
    if (next >= 0 && m_pumpTimer)
        m_pumpTimer->start(int(std::max<qint64>(0, (next - now + 999) / 1000)));
}

// Removes the bytes it wrote from `bytes`. True with bytes left over means try again later; false
// means the channel is gone, and pump() then empties its queue.
bool Simulator::writeOut(Channel channel, QByteArray& bytes)
{
    if (channel == Channel::Pty) {
        if (m_master < 0)
            return false;
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        bytes.remove(0, n);
        return true;
    }
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;   // no client: replies are lost, as on a real link
    if (m_socket->bytesToWrite() > kMaxQueuedBytes)
        return true;    // the client does not read: wait
    const qint64 n = m_socket->write(bytes);
    if (n < 0)
        return false;
    bytes.remove(0, n);
    return true;
}

// Must be called without the mutex: abort() runs the disconnected handler, which locks it.
// Clearing the engine's input keeps half a command from carrying over to the next connection.
void Simulator::dropNow()
{
    m_out[size_t(Channel::Tcp)].clear();
    m_queuedBytes[size_t(Channel::Tcp)] = 0;
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
        m_socket.clear();
    }
    QMutexLocker lock(&m_mutex);
    m_engine.resetInput(Channel::Tcp);
    m_tcpConnected = false;
}

QList<ReceivedRecord> Simulator::receivedRecords() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

// Both channels joined in order of arrival, as far as the bounded log still reaches back.
QByteArray Simulator::received() const
{
    QMutexLocker lock(&m_mutex);
    QByteArray all;
    for (const ReceivedRecord& r : m_log)
        all += r.bytes;
    return all;
}

QByteArray Simulator::received(Channel channel) const
{
    QMutexLocker lock(&m_mutex);
    QByteArray all;
    for (const ReceivedRecord& r : m_log)
        if (r.channel == channel)
            all += r.bytes;
    return all;
}

void Simulator::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
    m_logBytes = 0;
}

// Sends bytes the engine did not produce. They are unpaced but still wait behind replies already
// queued on that channel, and the call returns after the first attempt to send them.
void Simulator::inject(const QByteArray& bytes, Channel channel)
{
    OnThreadOf(this, [this, bytes, channel] {
        enqueue(channel, bytes, nowUs(), 0);
        pump();
    }, true);
}

void Simulator::dropConnection()
{
    OnThreadOf(this, [this] { dropNow(); }, true);
}

void Simulator::unplugSerial()
{
    OnThreadOf(this, [this] {
        closePty();
        // The device's name goes with it, as an adapter's does: the freed
        // pseudo-terminal's number may soon name another one.
        QMutexLocker lock(&m_mutex);
        if (!m_options.ptyLink.isEmpty())
            ::unlink(QFile::encodeName(m_options.ptyLink).constData());
    }, true);
}

// False when the terminal or its link could not be made; error() then tells why.
bool Simulator::plugSerial()
{
    bool ok = false;
    OnThreadOf(this, [this, &ok] { ok = openPty(); }, true);
    return ok;
}

void Simulator::endExclusiveMode()
{
    OnThreadOf(this, [this] {
        // Exclusive mode belongs to the terminal and not to one descriptor, so it can be lifted
        // through the simulator's own slave. As that slave stays open, the mode would otherwise
        // outlast the program that set it.
        if (m_slave >= 0)
            ::ioctl(m_slave, TIOCNXCL);
    }, true);
}

AmpState Simulator::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.state();
}

void Simulator::setState(const AmpState& state)
{
    QMutexLocker lock(&m_mutex);
    m_engine.state() = state;
}

// The change runs with the mutex held, so no input is interpreted between its reading and writing;
// state() followed by setState() could overwrite what a command changed in between.
void Simulator::updateState(const std::function<void(AmpState&)>& change)
{
    QMutexLocker lock(&m_mutex);
    change(m_engine.state());
}

Faults Simulator::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.faults();
}

void Simulator::setFaults(const Faults& faults)
{
    QMutexLocker lock(&m_mutex);
    m_engine.setFaults(faults);
}

// The main firmware's speed; handleInput() uses a fixed one for the boot loader.
int Simulator::speed() const
{
    QMutexLocker lock(&m_mutex);
    return m_options.speed;
}

void Simulator::setSpeed(int bitsPerSecond)
{
    QMutexLocker lock(&m_mutex);
    m_options.speed = bitsPerSecond;
}

void Simulator::setGarbageAtWrongSpeed(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_options.garbageAtWrongSpeed = on;
}

void Simulator::setPacing(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_options.pacing = on;
}

void Simulator::setLatencyMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    // A negative latency would make replies due before their command had arrived.
    m_options.latencyMs = std::max(0, ms);
}

FirmwareMode Simulator::mode() const
{
    QMutexLocker lock(&m_mutex);
    // advance() is called only when input arrives, so the engine's stored mode can lag; modeAt()
    // counts a hand-over whose time has passed in silence.
    return m_engine.modeAt(nowUs() / 1000);
}

QByteArray Simulator::flash() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.bootLoader().flash();
}

void Simulator::setFlash(const QByteArray& image)
{
    QMutexLocker lock(&m_mutex);
    m_engine.bootLoader().setFlash(image);
}

QList<FrameRecord> Simulator::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.bootLoader().frames();
}

void Simulator::clearFrames()
{
    QMutexLocker lock(&m_mutex);
    m_engine.bootLoader().clearFrames();
}

BootLoaderFaults Simulator::bootFaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.bootLoader().faults;
}

void Simulator::setBootFaults(const BootLoaderFaults& faults)
{
    QMutexLocker lock(&m_mutex);
    m_engine.bootLoader().faults = faults;
}

BootLoaderTiming Simulator::bootTiming() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.bootLoader().timing;
}

void Simulator::setBootTiming(const BootLoaderTiming& timing)
{
    QMutexLocker lock(&m_mutex);
    m_engine.bootLoader().timing = timing;
}

void Simulator::powerCycle()
{
    QMutexLocker lock(&m_mutex);
    m_engine.powerCycle();
}

void Simulator::setMode(FirmwareMode mode)
{
    QMutexLocker lock(&m_mutex);
    m_engine.setMode(mode);
}

QByteArray Simulator::memory() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine.memory();
}

void Simulator::writeMemory(quint32 address, const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    QByteArray& mem = m_engine.memory();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Added in 64 bits so that an address near the top of the 32-bit range does not wrap round
        // to 0: 0xFFFFFFFF plus 1 stays past the end and is skipped. Bytes before the end are
        // still written.
        const quint64 a = quint64(address) + quint64(i);
        if (a < kMemorySize)
            mem[qsizetype(a)] = bytes[i];
    }
}

// Stored low byte first: slot 300 is 0x012C and becomes 0x2C, 0x01.
void Simulator::setFaultIndex(int slot)
{
    const quint16 v = quint16(slot);
    writeMemory(kFaultIndexAddress, QByteArray(1, char(v & 0xFF)) + char(v >> 8));
}

void Simulator::setFaultEntry(int slot, const QByteArray& entry)
{
    if (slot < 0 || slot >= kFaultSlots)
        return;
    // Cut to one entry's size so that it cannot run into the next slot; a shorter entry leaves the
    // rest of the old one in place.
    writeMemory(kFaultRingAddress + quint32(slot) * kFaultEntrySize, entry.left(kFaultEntrySize));
}

} // namespace ampsim
