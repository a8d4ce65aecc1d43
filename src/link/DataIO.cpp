#include "link/DataIO.h"

#include "link/Globals.h"
#include "link/LinkHost.h"
#include "link/PortHolders.h"
#include "link/Protocol.h"
#include "link/SocketErrors.h"
#include "platform/Events.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

DataIO::DataIO(QSerialPort* serial, QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_serial(serial), m_socket(socket)
{
    if (m_socket) {
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &DataIO::onSocketError);
    }
    if (m_serial) {
        connect(m_serial, &QSerialPort::errorOccurred, this, &DataIO::onSerialError);
        // Whoever closes the port: the descriptor goes with it.
        connect(m_serial, &QIODevice::aboutToClose, this, [this] { m_hangUp.setEnabled(false); });
    }
    // A terminal that has hung up polls as failed (POLLERR): looked at
    // then as a read looks at it, a device gone while nobody reads is seen
    // too (later Qt releases' own read notifier reports nothing of it).
    connect(&m_hangUp, &QSocketNotifier::activated, this, [this] { pullSerial(); });
    m_reopen.setInterval(kReopenIntervalMs);
    connect(&m_reopen, &QTimer::timeout, this, &DataIO::tryReopen);
}

DataIO::~DataIO()
{
    // The port and its lock file go with the transport, whoever owns the
    // port object.
    if (m_serial && m_serial->isOpen())
        m_serial->close();
}

namespace {

// The link is open and in use: a failure now is a loss.
bool LinkInUse(DataIO::Outcome outcome)
{
    return outcome == DataIO::Outcome::Open || outcome == DataIO::Outcome::Asked ||
           outcome == DataIO::Outcome::Answered;
}

} // namespace

bool DataIO::networked() const
{
    return Globals::m_Networked;
}

bool DataIO::serialOpen() const
{
    return m_serial && m_serial->isOpen();
}

bool DataIO::socketConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool DataIO::socketReadable() const
{
    // What arrived before the peer closed the connection is still input.
    return m_socket && m_socket->isOpen();
}

void DataIO::pull()
{
    if (networked()) {
        if (!socketConnected())
            return;
        // A zero wait that finds nothing reports a time-out; that is no
        // fault of the link (onSocketError ignores it).
        for (int i = 0; i < 16 && socketConnected() && m_socket->waitForReadyRead(0); ++i) {
        }
        if (m_socket->bytesAvailable() > 0 && m_last.outcome == Outcome::Asked)
            record(Outcome::Answered);
        return;
    }
    if (!pullSerial())
        return;
    if (m_serial->bytesAvailable() > 0 && m_last.outcome == Outcome::Asked) {
        m_answerDelay = {int(m_askedAt.elapsed()), devlink::BaudRateForCode(Baud)};
        record(Outcome::Answered);
    }
}

bool DataIO::pullSerial()
{
    if (!serialOpen())
        return false;
    // A standing error would hide how the look below ended.
    if (m_serial->error() != QSerialPort::NoError)
        m_serial->clearError();
    bool came = true;
    for (int i = 0; i < 16 && came; ++i)
        came = m_serial->waitForReadyRead(0);
    if (!serialOpen())
        return false; // a read failed: the port is lost (onSerialError)
    // Readable, and nothing came, with nothing to write: the input has
    // ended, as a terminal's does once it has hung up (its adapter pulled
    // out, a pseudo-terminal's other end closed). Qt 6.4 reports that end
    // as a read error; later releases take it for no input and say
    // nothing, on every read from then on.
    if (!came && m_serial->error() == QSerialPort::NoError && m_serial->bytesToWrite() == 0) {
        loseHungUp(QStringLiteral("the device hung up"));
        return false;
    }
    if (m_serial->error() == QSerialPort::TimeoutError)
        m_serial->clearError();
    return true;
}

void DataIO::record(Outcome outcome)
{
    m_last.outcome = outcome;
    m_last.networked = networked();
    if (outcome == Outcome::Failed && !m_last.networked)
        reopenLater();
}

void DataIO::reopenLater()
{
    if (m_serial && !m_reopen.isActive())
        m_reopen.start();
}

void DataIO::tryReopen()
{
    // Only a serial port that failed, on the serial path: a port the
    // program closed, or the network chosen meanwhile, waits for the user.
    if (networked() || !m_serial || m_last.networked || m_last.outcome != Outcome::Failed) {
        m_reopen.stop();
        return;
    }
    // A pseudo-terminal named by its number never comes back: once its
    // other end has closed, the number goes to the next terminal opened,
    // anyone's. (One named by a link of its own, as an adapter is, does.)
    // One that is there, held by another program, is the same terminal.
    if (m_openFault.kind == devlink::PortFaultKind::Gone && !devlink::ReopenedOnceBack(portLocation())) {
        m_reopen.stop();
        return;
    }
    // Not in the middle of somebody's question and answer: its wait ends
    // first, on the port as it found it.
    if (devlink::ExchangeScope::Active())
        return;
    if (!Open())
        return;
    m_reopen.stop();
    emit PortReopened();
}

void DataIO::noteRequest(bool sent)
{
    ++m_last.requests;
    // A request to a link that is closed changes nothing of why it is
    // closed: it goes unheard all the same.
    if (sent) {
        record(Outcome::Asked);
        m_askedAt.start();
    }
}

DataIO::LastExchange DataIO::Last() const
{
    if (m_last.networked == networked())
        return m_last;
    // The fact is about the other path: of this one, only whether it is
    // open is known.
    const bool open = networked() ? socketConnected() : serialOpen();
    return {open ? Outcome::Open : Outcome::NotOpen, networked(), m_last.requests};
}

bool DataIO::LastRequestUnanswered() const
{
    switch (Last().outcome) {
    case Outcome::Open:
    case Outcome::Answered:
        return false;
    case Outcome::NotOpen:
    case Outcome::Asked:
    case Outcome::ClosedByPeer:
    case Outcome::Failed:
        break;
    }
    return true;
}

QString DataIO::SerialPortName() const
{
    return SerialPort.name.isEmpty() ? portLocation() : SerialPort.name;
}

bool DataIO::Write(const QString& data)
{
    const std::optional<QByteArray> bytes = devlink::AmpBytes(data);
    if (!bytes)
        return false;
    WriteBytes(*bytes);
    return true;
}

void DataIO::WriteBytes(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    m_asked.Note(data);
    if (networked()) {
        // A request on a closed connection goes nowhere: nothing answers it.
        const bool open = socketConnected();
        noteRequest(open);
        if (!open)
            return;
        m_socket->write(data);
        m_socket->flush();
        emit RequestWritten(data);
        return;
    }
    const bool open = serialOpen();
    noteRequest(open);
    if (!open)
        return;
    m_serial->write(data);
    // Hand the bytes to the device now: callers may sleep without running
    // the event loop while they wait for the reply.
    m_serial->flush();
    emit RequestWritten(data);
}

QString DataIO::portLocation() const
{
    return SerialPort.systemLocation.isEmpty() ? SerialPort.name : SerialPort.systemLocation;
}

void DataIO::applySerialSettings()
{
    m_serial->setBaudRate(devlink::BaudRateForCode(Baud));
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
}

bool DataIO::Open()
{
    devlink::Telling told;
    const bool open = Open(told);
    told.TellNow();
    return open;
}

bool DataIO::Open(devlink::Telling& told)
{
    if (networked())
        return openNetwork(told);
    if (!m_serial)
        return false;
    if (m_serial->isOpen())
        m_serial->close();
    const QString location = portLocation();
    m_serial->setPortName(location);
    applySerialSettings();
    if (location.isEmpty()) {
        record(Outcome::NotOpen);
        return false;
    }
    // Never beside another program that holds the port.
    const devlink::PortFault fault = devlink::OpenShared(*m_serial, location);
    if (fault.kind != devlink::PortFaultKind::None) {
        // The device is gone, refuses or is held: the port is retried, and
        // the reason lines say why it cannot be opened.
        setOpenFault(fault);
        record(Outcome::Failed);
        return false;
    }
    setOpenFault({});
    m_openedLocation = location;
    m_hangUp.setSocket(m_serial->handle());
    m_hangUp.setEnabled(true);
    record(Outcome::Open);
    // A pseudo-terminal has no modem lines: setting RTS or DTR there fails
    // harmlessly, and the port works on.
    if (!m_serial->setRequestToSend(RequestToSend))
        m_serial->clearError();
    if (!m_serial->setDataTerminalReady(false))
        m_serial->clearError();
    m_serial->clearError();
    return true;
}

bool DataIO::openNetwork(devlink::Telling& told)
{
    if (!m_socket)
        return false;
    const QString where = devlink::ServerNotFoundMessage(Globals::m_IP, Globals::m_PortNum);
    if (Globals::m_PortNum < 1 || Globals::m_PortNum > 65535) {
        told.TellInBox(where);
        return false;
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();

    m_socketFailed = false;
    m_socketError = QAbstractSocket::UnknownSocketError;
    record(Outcome::NotOpen);
    m_opening = true;
    m_socket->connectToHost(Globals::m_IP, static_cast<quint16>(Globals::m_PortNum));
    // Waiting in one call keeps the event loop out, as a connect must: no
    // handler may use the half-open link. The limit is 120 ticks (2 s).
    const qint64 started = platform::Ticks();
    while (!socketConnected() && !m_socketFailed) {
        const qint64 remainingMs = (120 - (platform::Ticks() - started)) * 1000 / 60;
        if (remainingMs <= 0)
            break;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            break;
        m_socket->waitForConnected(static_cast<int>(remainingMs));
    }
    m_opening = false;

    if (socketConnected()) {
        record(Outcome::Open);
        return true;
    }
    const bool failed = m_socketFailed;
    const int code = devlink::SocketErrorCode(m_socketError);
    m_socket->abort();
    told.TellInBox(failed ? where + QLatin1Char('\n') + QStringLiteral("Socket Error: ") + QString::number(code) : where);
    return false;
}

void DataIO::onSocketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::SocketTimeoutError)
        return; // a zero wait that found no input
    if (m_opening) {
        m_socketFailed = true;
        m_socketError = error;
        return;
    }
    // Only a connection in use is lost; one closed already (by either
    // end) reports nothing more.
    if (!m_last.networked || !LinkInUse(m_last.outcome))
        return;
    const QString where = QStringLiteral("Network connection to ") + Globals::m_IP + QLatin1Char(':') +
                          QString::number(Globals::m_PortNum);
    if (error == QAbstractSocket::RemoteHostClosedError) {
        record(Outcome::ClosedByPeer);
        reportLater(where + QStringLiteral(" was closed by the other end (the VLA2200's network server)."));
    } else {
        // Any other failure is the network's.
        record(Outcome::Failed);
        reportLater(where + QStringLiteral(" was lost: ") + devlink::SocketErrorText(error) + QLatin1Char('.'));
    }
    emit ClosedNotByProgram();
}

void DataIO::onSerialError(QSerialPort::SerialPortError error)
{
    // A port whose device has gone (an adapter pulled, a line hung up)
    // fails every read from then on, and Qt reports each one: close it, so
    // that the link reads as closed instead of raising error after error.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!m_serial || !m_serial->isOpen())
        return;
    // The system's own words go in brackets: "Inappropriate ioctl for
    // device" alone does not tell the user what happened.
    loseHungUp(m_serial->errorString());
}

void DataIO::loseHungUp(const QString& words)
{
    const QString text = QStringLiteral("The serial connection to the VLA2200 was lost (") + words + QLatin1Char(')');
    devlink::PortFault gone;
    gone.kind = devlink::PortFaultKind::Gone;
    gone.words = words;
    gone.location = portLocation();
    loseSerial(gone, text);
}

void DataIO::loseSerial(const devlink::PortFault& fault, const QString& text)
{
    setOpenFault(fault);
    m_serial->close();
    if (!networked())
        record(Outcome::Failed);
    reportLater(text);
    emit ClosedNotByProgram();
}

void DataIO::setOpenFault(const devlink::PortFault& fault)
{
    if (fault == m_openFault)
        return;
    m_openFault = fault;
    emit OpenFaultChanged();
}

void DataIO::reportLater(const QString& text)
{
    // Logged from the event loop, not from inside the read or write that
    // noticed the failure: the status log runs the event loop itself.
    QTimer::singleShot(0, this, [text] { Globals::SetStatusText(text, false); });
}

void DataIO::Close()
{
    // A close we ask for is no loss.
    record(Outcome::NotOpen);
    if (networked()) {
        if (m_socket)
            m_socket->abort();
        return;
    }
    if (m_serial && m_serial->isOpen())
        m_serial->close();
}

void DataIO::Flush()
{
    if (networked()) {
        if (socketConnected())
            m_socket->flush();
        pull();
        if (socketReadable())
            m_socket->readAll();
    } else if (serialOpen()) {
        m_serial->flush();
        pull();
        m_serial->readAll();
        if (!m_serial->clear(QSerialPort::Input))
            m_serial->clearError();
    }
    devlink::host().ClearPollBuffer();
}

QByteArray DataIO::ReadAllBytes()
{
    pull();
    if (networked()) {
        if (!socketReadable())
            return {};
        const QByteArray data = m_socket->readAll();
        if (socketConnected())
            m_socket->flush();
        return data;
    }
    return serialOpen() ? m_serial->readAll() : QByteArray();
}

QByteArray DataIO::LookAheadBytes()
{
    pull();
    if (networked())
        return socketReadable() ? m_socket->peek(m_socket->bytesAvailable()) : QByteArray();
    return serialOpen() ? m_serial->peek(m_serial->bytesAvailable()) : QByteArray();
}

QString DataIO::ReadAll()
{
    return devlink::AmpText(ReadAllBytes());
}

QString DataIO::LookAhead()
{
    return devlink::AmpText(LookAheadBytes());
}

QString DataIO::Read(int count)
{
    if (count <= 0)
        return {};
    pull();
    if (networked()) {
        if (!socketReadable())
            return {};
        const QByteArray data = m_socket->read(count);
        if (socketConnected())
            m_socket->flush();
        return devlink::AmpText(data);
    }
    return serialOpen() ? devlink::AmpText(m_serial->read(count)) : QString();
}

int DataIO::BytesAvailable()
{
    pull();
    if (networked())
        return socketReadable() ? static_cast<int>(m_socket->bytesAvailable()) : 0;
    return serialOpen() ? static_cast<int>(m_serial->bytesAvailable()) : 0;
}

bool DataIO::LinkOpen()
{
    pull();
    return networked() ? socketConnected() : serialOpen();
}

void DataIO::XmitWait()
{
    if (networked() || !serialOpen())
        return;
    // Bounded: the bytes pending at the port's speed, plus a second.
    const qint64 pending = m_serial->bytesToWrite();
    const int rate = devlink::BaudRateForCode(Baud);
    const qint64 limitMs = 1000 + pending * 10 * 1000 / rate;
    QElapsedTimer t;
    t.start();
    while (m_serial->bytesToWrite() > 0 && t.elapsed() < limitMs) {
        if (!m_serial->waitForBytesWritten(static_cast<int>(limitMs - t.elapsed())))
            break;
    }
    if (m_serial->error() == QSerialPort::TimeoutError)
        m_serial->clearError();
}

void DataIO::Reset()
{
    if (networked() || !m_serial)
        return;
    const QString wanted = portLocation();
    if (m_serial->isOpen() && !wanted.isEmpty() && wanted != m_openedLocation) {
        // Another port: reopen on it.
        Open();
        return;
    }
    if (!m_serial->isOpen()) {
        m_serial->setBaudRate(devlink::BaudRateForCode(Baud));
        return;
    }
    if (!m_serial->setRequestToSend(RequestToSend))
        m_serial->clearError();
    // On an open port the new speed takes effect at once.
    if (!m_serial->setBaudRate(devlink::BaudRateForCode(Baud)))
        m_serial->clearError();
}
