// The Port tab's handlers: choosing and refreshing serial ports against
// simulators on pseudo-terminals, the network check box, the key filters,
// the validity labels and the settings stored when the window closes.

#include "PortTabFixture.h"

#include "platform/Events.h"

#include <QClipboard>
#include <QGuiApplication>

using porttab::PortTabTest;
using porttab::PtyOnly;
using porttab::ScopedEnv;
using testsupport::SimHarness;

namespace {

// The device the window's serial port is set to.
QString SerialPath(const Window1& w)
{
    // Qt keeps a device under /dev by its name there ("pts/3").
    const QString name = w.Serial1()->portName();
    // Makes the name comparable with ptyPath(): \"pts/3\" becomes \"/dev/pts/3\", while a name
    // that starts with a slash is already a full path and stays as it is.
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

// Bytes sent through the window's transport reach exactly one simulator,
// at the speed the port was opened with.
void ExpectLinkGoesTo(Window1& w, SimHarness& target, const QList<SimHarness*>& others)
{
    // Sends one query and looks for it at each simulator. The others must have received nothing at
    // all, so a caller that talked to one of them earlier has to clear its log first.
    w.DataIO1()->Write(QStringLiteral("^fq;"));
    ASSERT_TRUE(target.waitForReceived("^fq;"));
    const auto records = target.receivedRecords();
    ASSERT_FALSE(records.isEmpty());
    // The speed is taken from the last record, since an earlier one may still stand in the log.
    EXPECT_EQ(records.last().speed, 38400);
    for (SimHarness* other : others)
        EXPECT_TRUE(other->received().isEmpty());
}

} // namespace

TEST_F(PortTabTest, ChoosingAPortClosesTheOldLinkAndOpensTheChosenOne)
{
    SimHarness a(PtyOnly()), b(PtyOnly()), c(PtyOnly());
    ASSERT_TRUE(a.isRunning() && b.isRunning() && c.isRunning());
    // The variable takes several device paths separated by colons. It is set before the menu is
    // filled, because the list is read then.
    ScopedEnv ports("VLA2200_EXTRA_PORTS", (a.ptyPath() + ':' + b.ptyPath() + ':' + c.ptyPath()).toLocal8Bit());
    Window1& win = Open();
    win.FillSerialPortMenu();
    EXPECT_EQ(win.SerialPortMenu()->currentIndex(), -1);
    EXPECT_FALSE(win.Serial1()->isOpen()); // filling the list opens nothing

    win.SerialPortMenu()->setCurrentIndex(RowOf(a.ptyPath()));
    ExpectLinkGoesTo(win, a, {&b, &c});
    // This simulator counts among the silent ones in the next check, so its first query must be
    // forgotten.
    a.clearLog();

    // The row is looked up by path instead of assumed, because the machine's own ports may stand
    // in the list too.
    const int second = RowOf(b.ptyPath());
    win.SerialPortMenu()->setCurrentIndex(second);
    // m_Port holds the row in the list and m_portName the device path; both must move together
    // with the port that is really open.
    EXPECT_EQ(win.m_Port, second);
    EXPECT_EQ(win.m_portName, b.ptyPath());
    EXPECT_EQ(SerialPath(win), b.ptyPath());
    ExpectLinkGoesTo(win, b, {&a, &c});
    // No identification, no status line.
    EXPECT_TRUE(win.StatusField()->toPlainText().isEmpty());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(PortTabTest, APortThatCannotBeOpenedGivesOneMessageAndIsStillTheChoice)
{
    const QString missing = QStringLiteral("/nonexistent/ttyVLA");
    ScopedEnv ports("VLA2200_EXTRA_PORTS", missing.toLocal8Bit());
    Window1& win = Open();
    win.FillSerialPortMenu();
    win.SerialPortMenu()->setCurrentIndex(RowOf(missing));

    // The whole list of prompts is compared, so a second message for the same failure would fail
    // the test as well.
    EXPECT_EQ(testsupport::Prompts().Texts(), QStringList{QStringLiteral("Unable to open serial port ") + missing});
    EXPECT_EQ(testsupport::Prompts().Records().at(0).explanation,
              "Unplugged: it is opened again by itself once it is back.");
    EXPECT_FALSE(win.Serial1()->isOpen());
    // The failed port remains the recorded choice, which fits the explanation shown to the user
    // that it is opened again once it is back.
    EXPECT_EQ(win.m_Port, RowOf(missing));
    EXPECT_EQ(win.m_portName, missing);
    EXPECT_TRUE(win.StatusField()->toPlainText().isEmpty());
}

TEST_F(PortTabTest, RefreshReopensThePortAtTheSameIndexOfTheNewList)
{
    SimHarness a(PtyOnly()), b(PtyOnly()), c(PtyOnly());
    ASSERT_TRUE(a.isRunning() && b.isRunning() && c.isRunning());
    // Held by pointer because the variable must be restored in the middle of the test, before the
    // shorter list is set.
    auto env = std::make_unique<ScopedEnv>("VLA2200_EXTRA_PORTS",
                                           (a.ptyPath() + ':' + b.ptyPath() + ':' + c.ptyPath()).toLocal8Bit());
    Window1& win = Open();
    win.FillSerialPortMenu();
    const int second = RowOf(b.ptyPath());
    win.SerialPortMenu()->setCurrentIndex(second);
    ASSERT_TRUE(win.Serial1()->isOpen());

    // The same list: the selection does not change, yet the port is closed
    // and opened again.
    win.DataIO1()->Close();
    // Since the link was closed just before, finding it open afterwards proves that the refresh
    // opened it. An unchanged index alone would not have caused that.
    QTest::mouseClick(win.RefreshPortButton(), Qt::LeftButton);
    EXPECT_EQ(win.m_Port, second);
    EXPECT_EQ(win.SerialPortMenu()->currentIndex(), second);
    EXPECT_TRUE(win.Serial1()->isOpen());
    EXPECT_EQ(SerialPath(win), b.ptyPath());

    // A port ahead of it has gone: the same index is now another port.
    env.reset();
    // The first object has to be gone by now: its destructor puts the old value back and would
    // wipe out this shorter list if it ran later.
    ScopedEnv fewer("VLA2200_EXTRA_PORTS", (b.ptyPath() + ':' + c.ptyPath()).toLocal8Bit());
    QTest::mouseClick(win.RefreshPortButton(), Qt::LeftButton);
    // Confirms that the list really shrank. If the three ports stood at rows 0, 1 and 2, the
    // chosen row was 1; without the first port, row 1 now holds the third, and that is what gets
    // opened.
    ASSERT_EQ(RowOf(a.ptyPath()), -1);
    EXPECT_EQ(win.m_Port, second);
    EXPECT_EQ(win.SerialPortMenu()->currentIndex(), second);
    // Compared with whatever the menu holds at that row, not with a fixed path, so the check does
    // not rest on how the list is sorted.
    EXPECT_EQ(win.m_portName, win.SerialPortMenu()->itemText(second));
    EXPECT_EQ(SerialPath(win), win.SerialPortMenu()->itemData(second).toString());
    EXPECT_TRUE(win.Serial1()->isOpen());
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(PortTabTest, RefreshSelectsNothingWhenTheIndexIsBeyondTheListOrNone)
{
    SimHarness a(PtyOnly());
    ASSERT_TRUE(a.isRunning());
    ScopedEnv ports("VLA2200_EXTRA_PORTS", a.ptyPath().toLocal8Bit());
    Window1& win = Open();
    // One value for no choice and one far past the end of the list. Both must end at -1 with
    // nothing opened, so 500 is not kept for a later refresh.
    for (const qint64 before : {qint64(-1), qint64(500)}) {
        win.m_Port = before;
        QTest::mouseClick(win.RefreshPortButton(), Qt::LeftButton);
        // The list has at least the simulator's port, so an empty selection cannot be explained by
        // an empty menu.
        EXPECT_GE(win.SerialPortMenu()->count(), 1);
        EXPECT_EQ(win.SerialPortMenu()->currentIndex(), -1) << before;
        EXPECT_EQ(win.m_Port, -1) << before;
        EXPECT_FALSE(win.Serial1()->isOpen()) << before;
    }
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(PortTabTest, NetworkBoxSwitchesTheRouteAndTheTwoBlocksButConnectsNothing)
{
    SimHarness a(PtyOnly());
    ASSERT_TRUE(a.isRunning());
    ScopedEnv ports("VLA2200_EXTRA_PORTS", a.ptyPath().toLocal8Bit());
    Window1& win = Open();
    win.FillSerialPortMenu();
    win.SerialPortMenu()->setCurrentIndex(RowOf(a.ptyPath()));
    ASSERT_TRUE(win.Serial1()->isOpen());

    // Three groups: enabled with the box ticked, enabled with it clear, and enabled in both cases.
    // The last holds the box itself, without which the user could not switch back.
    const QList<QWidget*> network = {win.PortLabel(), win.PortNumField(), win.IPLabel(), win.IPField()};
    const QList<QWidget*> serial = {win.SerialPortMenu(), win.PortCheck(), win.PortField(), win.RefreshPortButton()};
    const QList<QWidget*> untouched = {win.TestCommunications(), win.NetworkCB(), win.InvalidIPLabel(),
                                       win.InvalidPortLabel()};
    // Ticking, clearing and ticking again tests both directions and shows that the second switch
    // to the network works like the first.
    for (const bool checked : {true, false, true}) {
        QTest::mouseClick(win.NetworkCB(), Qt::LeftButton, {}, QPoint(6, win.NetworkCB()->height() / 2));
        ASSERT_EQ(win.NetworkCB()->Value(), checked);
        EXPECT_EQ(Globals::m_Networked, checked);
        for (QWidget* c : network)
            EXPECT_EQ(c->isEnabled(), checked) << c->objectName().toStdString();
        for (QWidget* c : serial)
            EXPECT_EQ(c->isEnabled(), !checked) << c->objectName().toStdString();
        for (QWidget* c : untouched)
            EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        // Switching the route leaves both links as they are: the socket does not start to connect
        // and the serial port stays open.
        EXPECT_EQ(win.NetworkSocket()->state(), QAbstractSocket::UnconnectedState);
        EXPECT_TRUE(win.Serial1()->isOpen());
    }
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(PortTabTest, KeyFiltersRefuseLettersAndPunctuationButNotDigitsOrEditingKeys)
{
    Window1& win = Open();
    // One key press with its expected fate in each field. The two flags differ only for the point,
    // which an address needs and a port number does not.
    struct Key {
        const char* what;
        Qt::Key key;
        QString text;   // what the key types; empty for an editing key
        bool intoIP;    // the address field takes it
        bool intoPort;  // the port field takes it
    };
    const Key keys[] = {
        {"digit", Qt::Key_7, QStringLiteral("7"), true, true},
        {"lower-case letter", Qt::Key_A, QStringLiteral("a"), false, false},
        {"upper-case letter", Qt::Key_Q, QStringLiteral("Q"), false, false},
        {"minus", Qt::Key_Minus, QStringLiteral("-"), false, false},
        {"comma", Qt::Key_Comma, QStringLiteral(","), false, false},
        {"point", Qt::Key_Period, QStringLiteral("."), true, false},
        {"space", Qt::Key_Space, QStringLiteral(" "), true, true},
        {"colon", Qt::Key_Colon, QStringLiteral(":"), false, false},
        {"grave accent", Qt::Key_QuoteLeft, QStringLiteral("`"), false, false},
        {"double quote", Qt::Key_QuoteDbl, QStringLiteral("\""), false, false},
        {"backslash", Qt::Key_Backslash, QStringLiteral("\\"), false, false},
        {"question mark", Qt::Key_Question, QStringLiteral("?"), false, false},
        {"a character not in the list", Qt::Key_Eacute, QString(QChar(0x00E9)), true, true},
        {"backspace", Qt::Key_Backspace, QString(), true, true},
    };
    for (platform::TextField* field : {win.IPField(), win.PortNumField()}) {
        // Both fields go through the same loop; this picks the column of the table that applies.
        const bool ip = field == win.IPField();
        field->setFocus();
        for (const Key& k : keys) {
            // A fresh start for each key, with the cursor after the 2. A point then gives \"12.\"
            // in the address field and leaves \"12\" in the port field, while backspace gives
            // \"1\" in both.
            field->setText(QStringLiteral("12"));
            // The text is sent along with the key, so a capital Q and the accented letter reach
            // the filter exactly as the table gives them.
            QTest::sendKeyEvent(QTest::Click, field, k.key, k.text, Qt::NoModifier);
            const bool taken = ip ? k.intoIP : k.intoPort;
            const QString expected = k.text.isEmpty() ? QStringLiteral("1") : QStringLiteral("12") + (taken ? k.text : QString());
            EXPECT_EQ(field->text(), expected) << k.what << (ip ? " in the address field" : " in the port field");
        }
        // Pasted text is not filtered, and the paste shortcut is no typed
        // character.
        QGuiApplication::clipboard()->setText(QStringLiteral("ab-,.1"));
        field->setText(QStringLiteral("12"));
        // The key of this shortcut is a letter, which the filter refuses when typed. It must let
        // the key through with Ctrl held, or pasting would stop working.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("12ab-,.1")) << (ip ? "address field" : "port field");
    }
}

TEST_F(PortTabTest, LeavingTheNetworkFieldsShowsTheirValidityAndKeepsTheText)
{
    Window1& win = Open();
    // Imitates a user who enters the field, replaces the text and moves on. The order matters: the
    // field must have the focus before the text changes, because the validity is judged when the
    // focus moves to the check box.
    auto leave = [&](platform::TextField* field, const QString& text) {
        field->setFocus();
        field->clear();
        field->setText(text);
        win.NetworkCB()->setFocus();
    };
    const struct {
        QString text;
        bool valid;
    } addresses[] = {
        {QStringLiteral("192.0.2.10"), true},
        {QStringLiteral("0.0.0.0"), true},
        {QStringLiteral("255.255.255.255"), true},
        {QStringLiteral(" 192 . 0.2 .1 "), true}, // blanks around a part's digits
        {QStringLiteral("192.0.2"), false},
        {QStringLiteral("192.0.2.256"), false},
        {QStringLiteral("192..1.10"), false},
        {QStringLiteral("192. .1.10"), false},
        {QStringLiteral("1.2.3.4.5"), false},
        {QString(), false},
        {QStringLiteral("a.b.c.d"), false}, // pasted: no part is a number
        {QStringLiteral("1x.2.3.4"), false},
    };
    // Valid and invalid entries are mixed on one window, so the label has to disappear again as
    // well as appear. An address passes with exactly four numeric parts from 0 to 255: 255 in the
    // last place of the table's third row is accepted, 256 is refused.
    for (const auto& a : addresses) {
        leave(win.IPField(), a.text);
        EXPECT_EQ(win.InvalidIPLabel()->isVisible(), !a.valid) << '"' << a.text.toStdString() << '"';
        EXPECT_EQ(Globals::m_IP, a.text); // taken as typed, valid or not
    }
    // Judging the address must not raise the label that belongs to the port.
    EXPECT_FALSE(win.InvalidPortLabel()->isVisible());

    const struct {
        QString text;
        bool valid;
        int number;
    } ports[] = {
        {QStringLiteral("1500"), true, 1500},
        {QStringLiteral("65535"), true, 65535},
        {QStringLiteral("1"), true, 1},
        {QStringLiteral("0"), false, 0},
        {QStringLiteral("65536"), false, 65536},
        {QString(), false, 0},
        {QStringLiteral("-5"), false, -5},
        {QStringLiteral("80abc"), true, 80}, // the leading number counts
    };
    // The valid range is 1 to 65535, and the number is stored even when it lies outside: 65536 is
    // kept as 65536 with the label showing. An empty field counts as 0, which is invalid, and
    // \"80abc\" counts as 80, which is valid.
    for (const auto& p : ports) {
        leave(win.PortNumField(), p.text);
        EXPECT_EQ(win.InvalidPortLabel()->isVisible(), !p.valid) << '"' << p.text.toStdString() << '"';
        EXPECT_EQ(Globals::m_PortNum, p.number) << '"' << p.text.toStdString() << '"';
    }
    EXPECT_TRUE(testsupport::Prompts().Records().empty());
}

TEST_F(PortTabTest, ClosingTheWindowStoresTheNetworkSettingsAsTheyAre)
{
    Window1& win = Open();
    // Address and port are both invalid on purpose: the address lacks a part and the port is one
    // too high. Closing has to store them unchanged, neither corrected nor dropped.
    win.NetworkCB()->SetValue(true);
    win.IPField()->setText(QStringLiteral("192.0.2"));
    win.PortNumField()->setText(QStringLiteral("65536"));
    win.close();

    // The fallbacks given here (false, an empty string, 0) differ from the expected values, so the
    // checks cannot pass on settings that were never stored.
    EXPECT_TRUE(TavoEasyPrefs::GetPrefBoolean(QStringLiteral("Network"), false));
    EXPECT_EQ(TavoEasyPrefs::GetPrefString(QStringLiteral("NetworkIP"), QString()), QStringLiteral("192.0.2"));
    EXPECT_EQ(TavoEasyPrefs::GetPrefNumber(QStringLiteral("NetworkPort"), 0), 65536);
}

TEST_F(PortTabTest, ManualPortPathOpensWhenTickedAndAppliesAnEditOnLeaving)
{
    SimHarness a(PtyOnly()), b(PtyOnly());
    ASSERT_TRUE(a.isRunning() && b.isRunning());
    Window1& win = Open();
    // Hidden in the window; reached here as code would.
    win.PortField()->setText(a.ptyPath());
    // The flag marks a path that has been edited but not yet applied. Setting the text raises it,
    // and applying the path on leaving the field clears it.
    EXPECT_TRUE(win.bPortFieldChange);
    EXPECT_EQ(Globals::m_PortField, a.ptyPath());

    win.PortCheck()->SetValue(true);
    EXPECT_TRUE(Globals::m_PortCheck);
    // Ticking the box opens the path in the field at once, without a row in the port list.
    EXPECT_EQ(SerialPath(win), a.ptyPath());
    ExpectLinkGoesTo(win, a, {&b});

    // An edited path is applied when the field loses the focus.
    win.PortField()->setText(b.ptyPath());
    // A hidden field cannot take the focus and so cannot lose it; the signal is emitted by hand to
    // run the same handler.
    emit win.PortField()->LostFocus();
    EXPECT_FALSE(win.bPortFieldChange);
    EXPECT_EQ(SerialPath(win), b.ptyPath());
    EXPECT_TRUE(win.Serial1()->isOpen());

    // An empty path changes nothing and stays marked as edited.
    win.PortField()->setText(QString());
    // The link to the second simulator must survive this, as there is no path to replace it with.
    // The flag stays up because nothing was applied.
    emit win.PortField()->LostFocus();
    EXPECT_TRUE(win.bPortFieldChange);
    EXPECT_TRUE(win.Serial1()->isOpen());

    // Unticking closes the link; so does leaving an edited field then.
    win.PortCheck()->SetValue(false);
    EXPECT_FALSE(win.Serial1()->isOpen());
    // The row goes back to 0 and the name to empty, so no trace of the manual path is left as a
    // choice from the list.
    EXPECT_EQ(win.m_Port, 0); // the manual path is no choice of the list
    EXPECT_TRUE(win.m_portName.isEmpty());

    // A path that no port has is tried as a device and reported.
    win.PortField()->setText(QStringLiteral("/nonexistent/ttyVLA"));
    // The path was changed while the box was clear, so the attempt to open it, and its one
    // message, come from this tick.
    win.PortCheck()->SetValue(true);
    EXPECT_EQ(testsupport::Prompts().Texts(),
              QStringList{QStringLiteral("Unable to open serial port /nonexistent/ttyVLA")});
}
