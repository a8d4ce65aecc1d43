#include "mainwindow/Window1.h"

#include "dialogs/MyMsgBoxWin.h"
#include "mainwindow/MenuBar1.h"
#include "platform/DesktopFit.h"
#include "platform/KeyAccess.h"
#include "platform/OnScreen.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>

namespace {

QPointer<Window1>& instanceSlot()
{
    static QPointer<Window1> instance;
    return instance;
}

// The transport object is a kind of its own that raises no events.
void registerTransportKind()
{
    if (!platform::FindKind(QStringLiteral("DataIO")))
        platform::RegisterKind(QStringLiteral("DataIO"), platform::KindSpec{});
}

} // namespace

Window1::Window1()
    : Window1(DeferConstruction{})
{
    Construct();
}

Window1::Window1(DeferConstruction)
{
}

Window1::~Window1()
{
    if (m_linkWatch)
        m_linkWatch->Disarm();
    dialogs::SetYesWindowResponse(nullptr);
    UninstallLinkHost();
}

Window1* Window1::Instance()
{
    static bool created = false;
    if (!created) {
        created = true;
        auto* window = new Window1;
        window->setAttribute(Qt::WA_DeleteOnClose);
        instanceSlot() = window;
        window->Open();
    }
    return instanceSlot().data();
}

void Window1::Construct()
{
    registerTransportKind();
    Layout();
    m_built = CreateControls();
    if (m_built) {
        m_builder->ApplyTabOrder();
        // The log and the terminal are read at their ends: a resize keeps
        // the last lines in view.
        for (platform::TextArea* area : {StatusField(), TesterTermField()})
            area->SetFollowsEnd(true);
    }
    AddMenuHandlers();
    InstallLinkHost();
    // The yes/cancel question leaves its answer here for the asking code.
    dialogs::SetYesWindowResponse(&m_MyYesWindowResponse);
    AttachOperatePoll();
    m_linkWatch = std::make_unique<devlink::LinkWatch>([this] { return MayIdentify(); }, [this] { LinkFound(); },
                                                       [this] { return LinkQuiet(); });
    m_lossMet.setInterval(devlink::LinkWatch::kBusyRetryMs);
    connect(&m_lossMet, &QTimer::timeout, this, [this] { ConcludeLossMet(); });
}

void Window1::Layout()
{
    setMenuBar(MenuBar1(this));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    PlaceContent();
    m_content->setMaximumSize(32000, 32000);
    setWindowTitle(QStringLiteral("Vantorel VLA2200 Utility"));
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    platform::KeepOnScreenWhenShown(*this);
    const int bar = menuBar()->sizeHint().height();
    resize(platform::WindowSizeFor(this, QSize(kDesignWidth, kDesignHeight), bar) + QSize(0, bar));

    m_builder = new platform::WindowBuilder(m_content, this, QSize(kDesignWidth, kDesignHeight));
    m_builder->SetObjectSource([this](const platform::ControlRow& row) { return MakeNonVisual(row); });
}

void Window1::PlaceContent()
{
    // The user cannot make the window smaller than its design size, but
    // where the screen is smaller than that the content scrolls instead of
    // leaving controls beyond the screen's edge.
    const QSize design = platform::ToDesktop(QSize(kDesignWidth, kDesignHeight));
    if (platform::FitsScreen(this, design, menuBar()->sizeHint().height())) {
        m_content->setMinimumSize(design);
        setCentralWidget(m_content);
    } else {
        setCentralWidget(platform::ScrollingSheet(m_content, design));
    }
}

bool Window1::CreateControls()
{
    // A failure ends the building at once; the steps after it do not run.
    return CreateControls0() && CreateControls1() && CreateControls2() && CreateControls3() && CreateControls4()
           && CreateControls5();
}

QObject* Window1::MakeNonVisual(const platform::ControlRow& row)
{
    const QString& name = row.name;
    if (name == QLatin1String("MyShell"))
        return new QProcess(this);
    if (name == QLatin1String("Serial1")) {
        // 38400 bit/s, 8 data bits, no parity, one stop bit, no flow
        // control; the transport sets the speed it needs before each open.
        auto* serial = new QSerialPort(this);
        serial->setBaudRate(QSerialPort::Baud38400);
        serial->setDataBits(QSerialPort::Data8);
        serial->setParity(QSerialPort::NoParity);
        serial->setStopBits(QSerialPort::OneStop);
        serial->setFlowControl(QSerialPort::NoFlowControl);
        return serial;
    }
    if (name == QLatin1String("KillTimer") || name == QLatin1String("OperatePollTimer")) {
        auto* timer = new QTimer(this);
        timer->setInterval(name == QLatin1String("KillTimer") ? 250 : 50);
        return timer;
    }
    if (name == QLatin1String("OperatePollThread"))
        return new platform::CoopThread(this);
    if (name == QLatin1String("DataIO1") || name == QLatin1String("NetworkSocket")) {
        // Address and port are set by the transport before every connect.
        if (!m_socket)
            m_socket = new QTcpSocket(this);
        if (name == QLatin1String("NetworkSocket"))
            return m_socket;
        // RequestToSend off and speed code 0 until the speed sensing sets one.
        auto* io = new DataIO(Serial1(), m_socket, this);
        // A link closed by the other end or by a failure: the amplifier is
        // lost, and the tabs say why, also when it was lost before.
        connect(io, &DataIO::ClosedNotByProgram, this, [this] { OnLinkClosed(); }, Qt::QueuedConnection);
        connect(io, &DataIO::PortReopened, this, [this] {
            if (m_linkWatch)
                OnPortReopened();
        });
        // The reason lines follow the fact as the port is tried again: a
        // holder that ended, another that took the port, a lock file left.
        connect(io, &DataIO::OpenFaultChanged, this, [this] { ShowLinkReasons(); });
        return io;
    }
    return nullptr;
}

void Window1::AddMenuHandlers()
{
    // Item name -> command. Three commands have no item in the bar; they
    // stay registered for whoever adds one.
    static const char* const kCommands[] = {
        "HelpAboutVLA2200Util", "HelpReleaseNotes", "HelpVLA2200UtilHelp", "FileExit", "EditCommandMacros",
        "ViewTraceMenu",        "FileSaveAs",       "BrowserHelp",         "WindowMinimize", "WindowZoom",
        "WindowSettodefaultposition", "ViewAdvancedMode", "ViewVerboseLogging",
    };
    for (const char* item : kCommands)
        m_menuHandlers.insert(QString::fromLatin1(item), QString::fromLatin1(item) + QStringLiteral("_Action"));

    QMenuBar* bar = menuBar();
    for (QAction* top : bar->actions()) {
        if (QMenu* menu = top->menu()) {
            connect(menu, &QMenu::aboutToShow, this, [this] { CallMember("Event_EnableMenuItems"); });
            // Menu shortcuts work while the menu is closed, too.
            addActions(menu->actions());
            for (QAction* item : menu->actions()) {
                const auto handler = m_menuHandlers.constFind(item->objectName());
                if (handler == m_menuHandlers.constEnd())
                    continue;
                const QByteArray member = handler.value().toLatin1();
                connect(item, &QAction::triggered, this, [this, member] { CallMember(member.constData()); });
            }
        }
    }
    // Quit ends the program the standard way: by closing the main window.
    if (QAction* quit = FileQuit())
        connect(quit, &QAction::triggered, this, &QWidget::close);
}

QAction* Window1::MenuItem(const QString& name) const
{
    return FindMenuItem(menuBar(), name);
}

void Window1::Open()
{
    if (m_opened || !m_built)
        return;
    m_opened = true;
    m_builder->RaiseOpen();
    CallMember("Event_Open");
}

bool Window1::CallMember(const char* name, bool* result, const QVariantList& args)
{
    if (result)
        *result = false;
    // From the most derived class down, so that a derived window's member
    // takes the place of one of the same name here.
    const QMetaObject* mo = metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.name() != name || m.parameterCount() != args.size())
            continue;
        bool fits = true;
        for (int p = 0; fits && p < args.size(); ++p)
            fits = m.parameterMetaType(p) == args[p].metaType();
        const bool returnsBool = m.returnMetaType() == QMetaType::fromType<bool>();
        if (!fits || !(returnsBool || m.returnMetaType() == QMetaType::fromType<void>()))
            continue;
        QVariantList values = args;
        bool answer = false;
        void* argv[4] = {returnsBool ? static_cast<void*>(&answer) : nullptr, nullptr, nullptr, nullptr};
        for (int p = 0; p < values.size() && p < 3; ++p)
            argv[p + 1] = values[p].data();
        QMetaObject::metacall(this, QMetaObject::InvokeMetaMethod, m.methodIndex(), argv);
        if (result)
            *result = answer;
        return true;
    }
    return false;
}

void Window1::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->ignore();
        return;
    }
    bool cancel = false;
    CallMember("Event_CancelClose", &cancel, {QVariant(m_endAsked)});
    if (cancel) {
        event->ignore();
        return;
    }
    m_closing = true;
    // The controls store their own settings (port, network address and
    // port) in their Close events; the window's Close event writes the
    // preferences, so it must come after them or those settings are lost.
    m_builder->RaiseClose();
    CallMember("Event_Close");
    m_closing = false;
    m_closed = true;
    // Closed under a handler that waits: the window goes once the last
    // holder returns (KeepAlive), not at the close. The deletion is put
    // off here, before it is asked for: a deferred deletion that reached
    // the window and was refused would be its last (from Qt 6.7 on, a
    // later deleteLater does nothing).
    if (m_keepAlive > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteWhenReleased = true;
    }
    event->accept();
}

Window1::KeepAlive::KeepAlive(Window1& window)
    : m_window(window)
{
    ++m_window.m_keepAlive;
}

Window1::KeepAlive::~KeepAlive()
{
    if (--m_window.m_keepAlive == 0 && m_window.m_deleteWhenReleased) {
        m_window.m_deleteWhenReleased = false;
        m_window.deleteLater();
    }
}

bool Window1::event(QEvent* event)
{
    // By its first show the window has its menus and the macros' captions.
    if (event->type() == QEvent::Show)
        platform::GiveWindowMnemonics(this);
    return QMainWindow::event(event);
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    bool consumed = false;
    CallMember("Event_KeyDown", &consumed, {platform::KeyText(event)});
    if (!consumed)
        QMainWindow::keyPressEvent(event);
}

Operate::OperatePanel Window1::OperatePanelControls()
{
    Operate::OperatePanel p;
    p.OperateForwardPower = OperateForwardPower();
    p.OperateForwardPowerLabel = OperateForwardPowerLabel();
    p.OperateReflectedPower = OperateReflectedPower();
    p.OperateReflectedPowerLabel = OperateReflectedPowerLabel();
    p.OperateSWR = OperateSWR();
    p.OperateSWRLabel = OperateSWRLabel();
    p.OperateBypassSWR = OperateBypassSWR();
    p.OperateBypassSWRLabel = OperateBypassSWRLabel();
    p.OperateFrequency = OperateFrequency();
    p.OperateFrequencyLabel = OperateFrequencyLabel();
    p.OperateInputPower = OperateInputPower();
    p.OperateInputPowerLabel = OperateInputPowerLabel();
    p.OperatePACurrent = OperatePACurrent();
    p.OperatePACurrentLabel = OperatePACurrentLabel();
    p.OperatePAVoltage = OperatePAVoltage();
    p.OperatePAVoltageLabel = OperatePAVoltageLabel();
    p.OperateTemperature = OperateTemperature();
    p.OperateTempLabel = OperateTempLabel();
    p.OperateDissPower = OperateDissPower();
    p.OperateDissPwrLabel = OperateDissPwrLabel();
    p.OperateEfficiency = OperateEfficiency();
    p.OperateEfficiencyLabel = OperateEfficiencyLabel();
    p.OperateDisplay = OperateDisplay();
    p.OperateStatusButton = OperateStatusButton();
    p.OperateMenuButton = OperateMenuButton();
    p.OperateEditButton = OperateEditButton();
    p.OperateUpButton = OperateUpButton();
    p.OperateDnButton = OperateDnButton();
    p.OperateResetButton = OperateResetButton();
    p.OperateInfoButton = OperateInfoButton();
    p.OperateModeButton = OperateModeButton();
    p.OperatePF1Button = OperatePF1Button();
    p.OperateAntennaButton = OperateAntennaButton();
    p.OperatePF2Button = OperatePF2Button();
    p.OperateATUModeButton = OperateATUModeButton();
    p.OperateCBPower = OperateCBPower();
    p.OperateStoreButton = OperateStoreButton();
    p.OperateATUGroup = OperateATUGroup();
    p.OperateATUTuneButton = OperateATUTuneButton();
    p.OperateATUBypassButton = OperateATUBypassButton();
    p.OperateATUInButton = OperateATUInButton();
    p.OperateCBTXSide = OperateCBTXSide();
    p.OperateCapacitanceGroup = OperateCapacitanceGroup();
    p.OperateTFCapacitance = OperateTFCapacitance();
    p.OperateUDCapacitance = OperateUDCapacitance();
    for (int i = 0; i < 8; ++i)
        p.OperateCBCapacitor[static_cast<size_t>(i)] = OperateCBCapacitor(i);
    p.OperateInductanceGroup = OperateInductanceGroup();
    p.OperateTFInductance = OperateTFInductance();
    p.OperateUDInductance = OperateUDInductance();
    for (int i = 0; i < 7; ++i)
        p.OperateCBInductor[static_cast<size_t>(i)] = OperateCBInductor(i);
    p.OperateStandbyButton = OperateStandbyButton();
    p.OperateButton = OperateButton();
    p.OperateOvrButton = OperateOvrButton();
    p.OperateAnt2Button = OperateAnt2Button();
    p.OperateAnt1Button = OperateAnt1Button();
    p.OperateFaultButton = OperateFaultButton();
    p.OperateBandGroup = OperateBandGroup();
    for (int i = 0; i < 12; ++i)
        p.OperateBand[static_cast<size_t>(i)] = OperateBand(i);
    p.mStartup = &mStartup;
    p.m_fEditCapacitorHasFocus = &m_fEditCapacitorHasFocus;
    p.m_fEditInductorHasFocus = &m_fEditInductorHasFocus;
    return p;
}
