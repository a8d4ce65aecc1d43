/*
 * Turns a table of rows into live widgets, wires their events to handler methods found by name,
 * and can print the result as text. A registry maps a kind's name to functions that create a
 * control, set its text and properties, connect its events and describe it. Build takes the rows
 * in order: it finds the parent, creates the widget, records it for resizing, applies properties
 * and connects events last, so parents have to stand before their children. Each failure leaves a
 * message in m_error and ends the build. The tab order and the layout dump read the recorded
 * controls and the state left on the widgets, so both belong after Build.
 */
#include "platform/WindowBuilder.h"

#include "platform/Controls.h"
#include "platform/CoopThread.h"
#include "platform/DesktopFit.h"
#include "platform/KeyAccess.h"
#include "platform/Readable.h"
#include "platform/TabPanel.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIODevice>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

namespace platform {

namespace {

// Table colours come in three forms: a ready QColor, a string of hex digits or a plain number. The
// string "FF8000" is read in base 16 as 0xFF8000. The types are compared exactly, because a
// QVariant would otherwise convert a string to a number in base 10.
QColor toColour(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QColor>())
        return v.value<QColor>();
    if (v.metaType() == QMetaType::fromType<QString>())
        return Rgb(v.toString().toUInt(nullptr, 16));
    return Rgb(v.toUInt());
}

// The alpha byte is masked off and the rest padded to six digits, so that 0xFF00802A comes out as
// "00802A" and dumps line up and compare as text.
QString hex(const QColor& c)
{
    return QStringLiteral("%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString quoted(const QString& text)
{
    // The backslash has to be doubled first: done later, it would also double the backslashes that
    // the other replacements add. Line ends become \r and \n, which keeps a control with several
    // lines of text on a single line of the dump.
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Any code but 2 and 3 gives left, 0 and 1 included. A label's TextAlign counts differently (1 is
// centre, 2 is right), so the two must not share this function.
Qt::Alignment fieldAlignment(int code)
{
    switch (code) {
    case 2: return Qt::AlignHCenter;
    case 3: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// Properties that every stored set may hold but that change nothing here.
bool ignoredEverywhere(const QString& name)
{
    // applyProps asks this list only after the kind itself has refused the property. A name here
    // can therefore still work for one kind: TextArea acts on "AcceptTabs", while the others pass
    // over it.
    static const QStringList ignored = {
        QStringLiteral("AutoDeactivate"), QStringLiteral("TextUnit"), QStringLiteral("DataSource"),
        QStringLiteral("DataField"), QStringLiteral("UseFocusRing"), QStringLiteral("AutomaticallyCheckSpelling"),
        QStringLiteral("Format"), QStringLiteral("Mask"), QStringLiteral("LineHeight"),
        QStringLiteral("LineSpacing"), QStringLiteral("ButtonStyle"),
        QStringLiteral("SmallTabs"), QStringLiteral("DoubleBuffer"), QStringLiteral("EraseBackground"),
        QStringLiteral("Transparent"), QStringLiteral("AcceptTabs"),
    };
    return ignored.contains(name);
}

// Text and background of a field or area, as the layout dump shows them.
QString textColours(const QWidget* w)
{
    // Colours are read from the Active group, so the dump does not change when the window loses
    // the focus or the control is disabled.
    return QStringLiteral("fg=%1 bg=%2")
        .arg(hex(w->palette().color(QPalette::Active, QPalette::Text)),
             hex(w->palette().color(QPalette::Active, QPalette::Base)));
}

// Used for kinds without an eventArgs function: their handlers may take the control as an
// argument, or nothing at all.
QList<QMetaType> noArgs(const QString&)
{
    return {};
}

// These types have to match, in order, what the bind functions pass to the call: a QString for
// KeyDown, two ints for MouseDown. findHandler checks a handler against this list, and makeCall
// then hands over raw pointers without converting, so a difference here would make a handler read
// the wrong type.
QList<QMetaType> keyAndMouseArgs(const QString& event)
{
    if (event == QLatin1String("KeyDown"))
        return {QMetaType::fromType<QString>()};
    if (event == QLatin1String("MouseDown"))
        return {QMetaType::fromType<int>(), QMetaType::fromType<int>()};
    return {};
}

// Gives nullptr when the object is of another class. The closures of the visual kinds use the
// result unchecked, because their widget came from the same kind's create; the non-visual kinds
// get their object from elsewhere and have to check.
template <class W>
W* as(QObject* o)
{
    return qobject_cast<W*>(o);
}

std::map<QString, KindSpec>& kinds();

// Fills the map it is given and must not call kinds(): it runs while that function's static is
// still being initialised. In each block, apply and bind return false for a name they do not know,
// and applyProps and bindEvents turn that into a build error unless the property is on the ignored
// list. A new property or event therefore needs its own branch here.
void registerBuiltIns(std::map<QString, KindSpec>& k)
{
    // --- TabPanel ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new TabPanel(p); };
        s.setText = [](QWidget* w, const QString& t) {
            // Splitting an empty string still gives one empty caption, which would make a page
            // nobody asked for. "One\rTwo" gives two pages.
            if (!t.isEmpty())
                as<TabPanel>(w)->SetCaptions(t.split(QLatin1Char('\r')));
        };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            // TabDefinition has to come before Value in the row: SetValue ignores an index the
            // strip does not have yet, so a Value read first would be lost unless the row's text
            // already made the tabs.
            if (n == QLatin1String("TabDefinition"))
                as<TabPanel>(w)->SetCaptions(v.toString().split(QLatin1Char('\r')));
            else if (n == QLatin1String("Value"))
                as<TabPanel>(w)->SetValue(v.toInt());
            else
                return false;
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            if (e != QLatin1String("Change"))
                return false;
            // The control is the context object of the connection, so the connection ends with it.
            // The lambda holds its own copy of the call.
            QObject::connect(as<TabPanel>(o), &TabPanel::Change, o, [call] { call({}); });
            return true;
        };
        s.dumpText = [](const QWidget* w) { return as<TabPanel>(const_cast<QWidget*>(w))->Captions().join('|'); };
        // Lets rows name this control as their parent. qtParentFor gives such rows one of the
        // pages, not the panel itself.
        s.container = true;
        k[QStringLiteral("TabPanel")] = s;
    }
    // --- Label ---
    {
        KindSpec s;
        s.create = [](QWidget* p) {
            auto* l = new Label(p);
            // One line of text sits level with the fields beside it; a
            // multi-line label flows from its top.
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            return l;
        };
        s.setText = [](QWidget* w, const QString& t) { as<QLabel>(w)->setText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* l = as<QLabel>(w);
            if (n == QLatin1String("TextAlign")) {
                const int a = v.toInt();
                // Qt keeps both directions in one value, so the vertical half is carried over.
                // TextAlign and Multiline may then come in either order without undoing each
                // other.
                const Qt::Alignment vertical = l->alignment() & Qt::AlignVertical_Mask;
                l->setAlignment(vertical | (a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft));
            } else if (n == QLatin1String("TextColor")) {
                SetDesignColour(l, QPalette::WindowText, toColour(v));
            } else if (n == QLatin1String("Multiline")) {
                l->setWordWrap(v.toBool());
                const Qt::Alignment horizontal = l->alignment() & Qt::AlignHorizontal_Mask;
                l->setAlignment(horizontal | (v.toBool() ? Qt::AlignTop : Qt::AlignVCenter));
            } else if (n == QLatin1String("Selectable")) {
                l->setTextInteractionFlags(v.toBool() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
            } else if (n == QLatin1String("Text")) {
                l->setText(v.toString());
            } else {
                return false;
            }
            return true;
        };
        // A label raises no events of its own, so a row that lists one fails. Open and Close still
        // work, because bindEvents deals with them before it asks the kind.
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.dumpText = [](const QWidget* w) {
            // A caption with a buddy draws its Alt letter as an underline.
            const auto* label = as<QLabel>(const_cast<QWidget*>(w));
            return label->buddy() ? Unmarked(label->text()) : label->text();
        };
        s.dumpColours = [](const QWidget* w) {
            return QStringLiteral("fg=") + hex(w->palette().color(QPalette::Active, QPalette::WindowText));
        };
        s.focusable = false;
        k[QStringLiteral("Label")] = s;
    }
    // --- TextField ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new TextField(p); };
        s.setText = [](QWidget* w, const QString& t) { as<TextField>(w)->setText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* f = as<TextField>(w);
            // A LimitText of 0 or less means no particular limit: 32767 is QLineEdit's own
            // default. QLineEdit cuts a longer text already present to the new limit. AlignVCenter
            // is added to Alignment because setAlignment replaces both directions at once.
            if (n == QLatin1String("Border"))
                f->setFrame(v.toBool());
            else if (n == QLatin1String("Password"))
                f->setEchoMode(v.toBool() ? QLineEdit::Password : QLineEdit::Normal);
            else if (n == QLatin1String("TextColor"))
                SetDesignColour(f, QPalette::Text, toColour(v));
            else if (n == QLatin1String("BackColor"))
                SetDesignColour(f, QPalette::Base, toColour(v));
            else if (n == QLatin1String("CueText"))
                f->setPlaceholderText(v.toString());
            else if (n == QLatin1String("Text"))
                f->setText(v.toString());
            else if (n == QLatin1String("ReadOnly"))
                f->setReadOnly(v.toBool());
            else if (n == QLatin1String("LimitText"))
                f->setMaxLength(v.toInt() > 0 ? v.toInt() : 32767);
            else if (n == QLatin1String("Alignment"))
                f->setAlignment(fieldAlignment(v.toInt()) | Qt::AlignVCenter);
            else
                return false;
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* f = as<TextField>(o);
            // KeyDown goes through a hook and not a signal, because the handler's bool answer has
            // to travel back to the field. The other events have no answer to give.
            if (e == QLatin1String("TextChange"))
                QObject::connect(f, &QLineEdit::textChanged, f, [call] { call({}); });
            else if (e == QLatin1String("GotFocus"))
                QObject::connect(f, &TextField::GotFocus, f, [call] { call({}); });
            else if (e == QLatin1String("LostFocus"))
                QObject::connect(f, &TextField::LostFocus, f, [call] { call({}); });
            else if (e == QLatin1String("KeyDown"))
                f->SetKeyDownHook([call](const QString& key) { return call({key}); });
            else
                return false;
            return true;
        };
        s.dumpText = [](const QWidget* w) { return as<TextField>(const_cast<QWidget*>(w))->text(); };
        s.dumpColours = textColours;
        s.eventArgs = keyAndMouseArgs;
        k[QStringLiteral("TextField")] = s;
    }
    // --- TextArea ---
    {
        KindSpec s;
        s.create = [](QWidget* p) {
            auto* a = new TextArea(p);
            // Plain text is the starting point, so pasted formatting is dropped unless the row
            // sets Styled. Tab moves on to the next control unless the row sets AcceptTabs.
            a->setAcceptRichText(false);
            a->setTabChangesFocus(true);
            return a;
        };
        s.setText = [](QWidget* w, const QString& t) { as<TextArea>(w)->setPlainText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* a = as<TextArea>(w);
            if (n == QLatin1String("Border")) {
                a->setFrameShape(v.toBool() ? QFrame::StyledPanel : QFrame::NoFrame);
                // Without a frame the text may use the whole area: a
                // borderless area is sized for its lines exactly.
                a->document()->setDocumentMargin(v.toBool() ? 4 : 0);
            } else if (n == QLatin1String("Multiline") || n == QLatin1String("ScrollbarHorizontal")) {
                // Lines wrap at the area's width unless a horizontal scroll
                // bar is there to reach their ends.
                a->setProperty(n == QLatin1String("Multiline") ? "vlaMultiline" : "vlaScrollsAcross", v.toBool());
                // Wrapping depends on two properties that arrive one at a time and in any order.
                // Each is stored on the widget as it comes, and the result is worked out again
                // from both.
                const bool across = a->property("vlaScrollsAcross").toBool();
                const QVariant multiline = a->property("vlaMultiline");
                // A Multiline never given counts as true. With Multiline true and
                // ScrollbarHorizontal false the lines wrap at the widget's width; once
                // ScrollbarHorizontal is true they do not wrap, whatever Multiline says, and the
                // bar stays on.
                const bool wraps = (!multiline.isValid() || multiline.toBool()) && !across;
                a->setLineWrapMode(wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
                a->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            } else if (n == QLatin1String("ScrollbarVertical"))
                a->setVerticalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            else if (n == QLatin1String("HideSelection"))
                a->SetHideSelection(v.toBool());
            else if (n == QLatin1String("Styled"))
                a->setAcceptRichText(v.toBool());
            else if (n == QLatin1String("TextColor"))
                SetDesignColour(a, QPalette::Text, toColour(v));
            else if (n == QLatin1String("BackColor"))
                SetDesignColour(a, QPalette::Base, toColour(v));
            else if (n == QLatin1String("Text"))
                a->setPlainText(v.toString());
            else if (n == QLatin1String("ReadOnly"))
                a->setReadOnly(v.toBool());
            else if (n == QLatin1String("LimitText"))
                a->SetLimitText(v.toInt());
            else if (n == QLatin1String("AcceptTabs"))
                a->setTabChangesFocus(!v.toBool());
            else if (n == QLatin1String("Alignment"))
                a->setAlignment(fieldAlignment(v.toInt()));
            else
                return false;
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* a = as<TextArea>(o);
            // KeyDown and MouseDown are hooks, as in TextField, so that the handler's answer
            // returns to the area. Their argument lists must agree with keyAndMouseArgs.
            if (e == QLatin1String("TextChange"))
                QObject::connect(a, &QTextEdit::textChanged, a, [call] { call({}); });
            else if (e == QLatin1String("SelChange"))
                QObject::connect(a, &QTextEdit::selectionChanged, a, [call] { call({}); });
            else if (e == QLatin1String("GotFocus"))
                QObject::connect(a, &TextArea::GotFocus, a, [call] { call({}); });
            else if (e == QLatin1String("LostFocus"))
                QObject::connect(a, &TextArea::LostFocus, a, [call] { call({}); });
            else if (e == QLatin1String("KeyDown"))
                a->SetKeyDownHook([call](const QString& key) { return call({key}); });
            else if (e == QLatin1String("MouseDown"))
                a->SetMouseDownHook([call](int x, int y) { return call({x, y}); });
            else
                return false;
            return true;
        };
        s.dumpText = [](const QWidget* w) { return as<TextArea>(const_cast<QWidget*>(w))->toPlainText(); };
        s.dumpColours = textColours;
        s.eventArgs = keyAndMouseArgs;
        k[QStringLiteral("TextArea")] = s;
    }
    // --- PushButton ---
    {
        KindSpec s;
        s.create = [](QWidget* p) {
            auto* b = new QPushButton(p);
            // A dialog's buttons would otherwise all become default
            // buttons in turn as they take the focus.
            b->setAutoDefault(false);
            return b;
        };
        s.setText = [](QWidget* w, const QString& t) { as<QPushButton>(w)->setText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* b = as<QPushButton>(w);
            if (n == QLatin1String("Caption")) {
                b->setText(v.toString());
            } else if (n == QLatin1String("Default")) {
                b->setDefault(v.toBool());
                b->setAutoDefault(v.toBool());
            } else if (n == QLatin1String("Cancel")) {
                // The shortcut belongs to the window the button is in at this moment, while the
                // button is the context of the connection: if the button is destroyed first,
                // Escape no longer reaches it.
                if (v.toBool()) {
                    // Escape presses the cancel button, whatever has the focus.
                    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), b->window());
                    escape->setContext(Qt::WindowShortcut);
                    QObject::connect(escape, &QShortcut::activated, b, [b] {
                        // The window's shortcut fires even while the button is hidden or disabled,
                        // so both are tested. Without the test, Escape could press a button the
                        // user cannot see.
                        if (b->isVisible() && b->isEnabled())
                            b->click();
                    });
                }
            } else {
                return false;
            }
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            if (e != QLatin1String("Action"))
                return false;
            QObject::connect(as<QPushButton>(o), &QPushButton::clicked, o, [call] { call({}); });
            return true;
        };
        // The caption as drawn: an Alt letter is the desktop's underline.
        s.dumpText = [](const QWidget* w) { return Unmarked(as<QPushButton>(const_cast<QWidget*>(w))->text()); };
        k[QStringLiteral("PushButton")] = s;
    }
    // --- CheckBox ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new CheckBox(p); };
        s.setText = [](QWidget* w, const QString& t) { as<CheckBox>(w)->setText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* c = as<CheckBox>(w);
            // State is brought into 0 to 2 before the cast, so that -1 becomes 0 and 5 becomes 2
            // and the enum does not get a number outside that range.
            if (n == QLatin1String("Caption"))
                c->setText(v.toString());
            else if (n == QLatin1String("Value"))
                c->SetValue(v.toBool());
            else if (n == QLatin1String("State"))
                c->SetState(static_cast<CheckBox::State>(std::clamp(v.toInt(), 0, 2)));
            else
                return false;
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            if (e != QLatin1String("Action"))
                return false;
            QObject::connect(as<CheckBox>(o), &CheckBox::Action, o, [call] { call({}); });
            return true;
        };
        s.dumpText = [](const QWidget* w) { return Unmarked(as<CheckBox>(const_cast<QWidget*>(w))->text()); };
        k[QStringLiteral("CheckBox")] = s;
    }
    // --- RadioButton ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new RadioButton(p); };
        s.setText = [](QWidget* w, const QString& t) { as<RadioButton>(w)->setText(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* r = as<RadioButton>(w);
            if (n == QLatin1String("Caption"))
                r->setText(v.toString());
            else if (n == QLatin1String("Value"))
                r->SetValue(v.toBool());
            else
                return false;
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            if (e != QLatin1String("Action"))
                return false;
            QObject::connect(as<RadioButton>(o), &RadioButton::Action, o, [call] { call({}); });
            return true;
        };
        s.dumpText = [](const QWidget* w) { return Unmarked(as<RadioButton>(const_cast<QWidget*>(w))->text()); };
        k[QStringLiteral("RadioButton")] = s;
    }
    // --- PopupMenu ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new QComboBox(p); };
        // This adds rows, whereas InitialValue below clears the list first. applyProps sets the
        // text before the properties, so a row with both ends up with the rows of InitialValue.
        s.setText = [](QWidget* w, const QString& t) {
            if (!t.isEmpty())
                as<QComboBox>(w)->addItems(t.split(QLatin1Char('\r')));
        };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* c = as<QComboBox>(w);
            if (n == QLatin1String("InitialValue")) {
                // Clearing also drops the chosen row, so InitialValue has to come before ListIndex
                // in the table.
                c->clear();
                if (!v.toString().isEmpty())
                    c->addItems(v.toString().split(QLatin1Char('\r')));
            } else if (n == QLatin1String("ListIndex")) {
                // An index past the end means no choice: with three rows, 2 picks the last and 3
                // becomes -1. Without this, an index read from a longer list would be passed on as
                // it stands.
                c->setCurrentIndex(v.toInt() < c->count() ? v.toInt() : -1);
            } else {
                return false;
            }
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            if (e != QLatin1String("Change"))
                return false;
            // Qt sends this signal for changes made by code as well as by the user, so a handler
            // also runs when the program sets the index or refills the list. While the row is
            // being built nothing is connected yet.
            QObject::connect(as<QComboBox>(o), &QComboBox::currentIndexChanged, o, [call] { call({}); });
            return true;
        };
        s.dumpText = [](const QWidget* w) {
            auto* c = as<QComboBox>(const_cast<QWidget*>(w));
            QStringList rows;
            for (int i = 0; i < c->count(); ++i)
                rows << c->itemText(i);
            return rows.join('|');
        };
        k[QStringLiteral("PopupMenu")] = s;
    }
    // --- GroupBox ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new QGroupBox(p); };
        s.setText = [](QWidget* w, const QString& t) { as<QGroupBox>(w)->setTitle(t); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            if (n != QLatin1String("Caption"))
                return false;
            as<QGroupBox>(w)->setTitle(v.toString());
            return true;
        };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.dumpText = [](const QWidget* w) { return Unmarked(as<QGroupBox>(const_cast<QWidget*>(w))->title()); };
        s.container = true;
        s.focusable = false;
        k[QStringLiteral("GroupBox")] = s;
    }
    // --- Canvas ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new Canvas(p); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            if (n != QLatin1String("AcceptFocus"))
                return false;
            // applyProps looks for this StrongFocus afterwards and lets a Canvas keep it, although
            // the kind as a whole is marked as not focusable.
            w->setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::NoFocus);
            return true;
        };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.container = true;
        s.focusable = false;
        k[QStringLiteral("Canvas")] = s;
    }
    // --- Rectangle ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new RectangleShape(p); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* r = as<RectangleShape>(w);
            if (n == QLatin1String("FillColor"))
                r->fillColor = toColour(v);
            else if (n == QLatin1String("TopLeftColor"))
                r->topLeftColor = toColour(v);
            else if (n == QLatin1String("BottomRightColor"))
                r->bottomRightColor = toColour(v);
            else if (n == QLatin1String("BorderWidth"))
                r->borderWidth = v.toInt();
            else
                return false;
            // The fields are plain data members, and setting them does not repaint; update() asks
            // for one.
            r->update();
            return true;
        };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.dumpColours = [](const QWidget* w) {
            auto* r = as<RectangleShape>(const_cast<QWidget*>(w));
            return QStringLiteral("fill=%1 tl=%2 br=%3 border=%4")
                .arg(hex(r->fillColor), hex(r->topLeftColor), hex(r->bottomRightColor))
                .arg(r->borderWidth);
        };
        s.focusable = false;
        k[QStringLiteral("Rectangle")] = s;
    }
    // --- RoundRectangle ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new RoundRectangle(p); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* r = as<RoundRectangle>(w);
            if (n == QLatin1String("FillColor"))
                r->fillColor = toColour(v);
            else if (n == QLatin1String("BorderColor"))
                r->borderColor = toColour(v);
            else if (n == QLatin1String("BorderWidth"))
                r->borderWidth = v.toInt();
            else if (n == QLatin1String("OvalWidth"))
                r->ovalWidth = v.toInt();
            else if (n == QLatin1String("OvalHeight"))
                r->ovalHeight = v.toInt();
            else
                return false;
            r->update();
            return true;
        };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.dumpColours = [](const QWidget* w) {
            auto* r = as<RoundRectangle>(const_cast<QWidget*>(w));
            return QStringLiteral("fill=%1 border=%2 width=%3")
                .arg(hex(r->fillColor), hex(r->borderColor))
                .arg(r->borderWidth);
        };
        s.focusable = false;
        k[QStringLiteral("RoundRectangle")] = s;
    }
    // --- UpDownArrows ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new UpDownArrows(p); };
        s.apply = [](QWidget*, const QString& n, const QVariant&) {
            // The arrows never take the focus: they act on the mouse only.
            return n == QLatin1String("AcceptFocus");
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* a = as<UpDownArrows>(o);
            if (e == QLatin1String("Up"))
                QObject::connect(a, &UpDownArrows::Up, a, [call] { call({}); });
            else if (e == QLatin1String("Down"))
                QObject::connect(a, &UpDownArrows::Down, a, [call] { call({}); });
            else
                return false;
            return true;
        };
        s.focusable = false;
        k[QStringLiteral("UpDownArrows")] = s;
    }
    // --- ListBox ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new QListWidget(p); };
        s.setText = [](QWidget* w, const QString& t) {
            if (!t.isEmpty())
                as<QListWidget>(w)->addItems(t.split(QLatin1Char('\r')));
        };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* l = as<QListWidget>(w);
            if (n == QLatin1String("InitialValue")) {
                // Same rule as for PopupMenu: the rows are replaced here, so ListIndex has to
                // follow InitialValue.
                l->clear();
                if (!v.toString().isEmpty())
                    l->addItems(v.toString().split(QLatin1Char('\r')));
            } else if (n == QLatin1String("ListIndex")) {
                l->setCurrentRow(v.toInt());
            } else if (n == QLatin1String("ScrollbarVertical")) {
                // Here true means a bar when the rows need it, unlike TextArea, where true keeps
                // the bar on show.
                l->setVerticalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            } else if (n == QLatin1String("ScrollbarHorizontal")) {
                l->setHorizontalScrollBarPolicy(v.toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            } else if (n == QLatin1String("Border")) {
                l->setFrameShape(v.toBool() ? QFrame::StyledPanel : QFrame::NoFrame);
            } else {
                return false;
            }
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* l = as<QListWidget>(o);
            // The selection signal also comes when code changes the selection, so a handler that
            // selects a row itself will be called again.
            if (e == QLatin1String("Change"))
                QObject::connect(l, &QListWidget::itemSelectionChanged, l, [call] { call({}); });
            else if (e == QLatin1String("DoubleClick"))
                QObject::connect(l, &QListWidget::itemDoubleClicked, l, [call] { call({}); });
            else
                return false;
            return true;
        };
        s.dumpText = [](const QWidget* w) {
            auto* l = as<QListWidget>(const_cast<QWidget*>(w));
            QStringList rows;
            for (int i = 0; i < l->count(); ++i)
                rows << l->item(i)->text();
            return rows.join('|');
        };
        k[QStringLiteral("ListBox")] = s;
    }
    // --- ProgressBar ---
    {
        KindSpec s;
        s.create = [](QWidget* p) {
            auto* b = new ProgressBar(p);
            b->setTextVisible(false);
            // A fresh QProgressBar stands at -1, its reset state. Setting 0 gives an untouched bar
            // a real value, both on the screen and in the dump.
            b->setValue(0);
            return b;
        };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            auto* b = as<ProgressBar>(w);
            if (n == QLatin1String("Maximum"))
                b->setMaximum(v.toInt());
            else if (n == QLatin1String("Minimum"))
                b->setMinimum(v.toInt());
            else if (n == QLatin1String("Value"))
                b->SetValue(v.toInt());
            else
                return false;
            return true;
        };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.dumpText = [](const QWidget* w) {
            auto* b = as<ProgressBar>(const_cast<QWidget*>(w));
            return QStringLiteral("%1/%2").arg(b->value()).arg(b->maximum());
        };
        s.focusable = false;
        k[QStringLiteral("ProgressBar")] = s;
    }
    // --- BusyWheel ---
    {
        KindSpec s;
        s.create = [](QWidget* p) { return new BusyWheel(p); };
        // No property is specific to this kind. A row may still carry the common ones that
        // applyProps handles itself, and those on the ignored list.
        s.apply = [](QWidget*, const QString&, const QVariant&) { return false; };
        s.bind = [](QObject*, const QString&, const HandlerCall&) { return false; };
        s.focusable = false;
        k[QStringLiteral("BusyWheel")] = s;
    }

    // --- non-visual kinds ---
    {
        // With no create function, this kind and the ones below are non-visual: buildOne fetches
        // the object from m_source and hands it to AddObject, which gives it no place in the
        // layout.
        KindSpec s;
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* t = as<QTimer>(o);
            // The object was made elsewhere and may be of the wrong class. The cast then gives
            // nullptr, and the build stops with a message instead of connecting to nothing.
            if (!t || e != QLatin1String("Action"))
                return false;
            QObject::connect(t, &QTimer::timeout, t, [call] { call({}); });
            return true;
        };
        k[QStringLiteral("Timer")] = s;
    }
    {
        KindSpec s;
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* d = as<QIODevice>(o);
            if (!d || e != QLatin1String("DataAvailable"))
                return false;
            QObject::connect(d, &QIODevice::readyRead, d, [call] { call({}); });
            return true;
        };
        k[QStringLiteral("Serial")] = s;
    }
    {
        KindSpec s;
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* sock = as<QAbstractSocket>(o);
            if (!sock)
                return false;
            if (e == QLatin1String("DataAvailable"))
                QObject::connect(sock, &QIODevice::readyRead, sock, [call] { call({}); });
            else if (e == QLatin1String("Connected"))
                QObject::connect(sock, &QAbstractSocket::connected, sock, [call] { call({}); });
            else if (e == QLatin1String("Error"))
                QObject::connect(sock, &QAbstractSocket::errorOccurred, sock, [call] { call({}); });
            else
                return false;
            return true;
        };
        k[QStringLiteral("TCPSocket")] = s;
    }
    {
        KindSpec s;
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* p = as<QProcess>(o);
            if (!p)
                return false;
            // DataAvailable is tied to standard output alone; what the process writes to its error
            // channel does not raise it.
            if (e == QLatin1String("Completed"))
                QObject::connect(p, &QProcess::finished, p, [call] { call({}); });
            else if (e == QLatin1String("DataAvailable"))
                QObject::connect(p, &QProcess::readyReadStandardOutput, p, [call] { call({}); });
            else
                return false;
            return true;
        };
        k[QStringLiteral("Shell")] = s;
    }
    {
        KindSpec s;
        s.bind = [](QObject* o, const QString& e, const HandlerCall& call) {
            auto* t = as<CoopThread>(o);
            if (!t || e != QLatin1String("Run"))
                return false;
            // Run is no signal: the handler becomes the thread's body. The CoopThread& is dropped
            // because makeCall already passes the same object as the control.
            t->SetBody([call](CoopThread&) { call({}); });
            return true;
        };
        k[QStringLiteral("Thread")] = s;
    }
}

// The map is built on first use, so RegisterKind works even from a static initialiser elsewhere,
// and the built-in kinds are in place before any addition. C++ guards the building against several
// threads, but later changes to the map have no lock.
std::map<QString, KindSpec>& kinds()
{
    static std::map<QString, KindSpec> registry = [] {
        std::map<QString, KindSpec> k;
        registerBuiltIns(k);
        return k;
    }();
    return registry;
}

// The handler member `name` of `owner`, if it has one whose arguments fit.
// Returns an invalid method when there is none; sets `mismatch` when a
// member of that name exists but its arguments do not fit.
QMetaMethod findHandler(const QObject* owner, const QString& name, const QObject* control,
                        const QList<QMetaType>& extras, bool* mismatch)
{
    *mismatch = false;
    const QMetaObject* mo = owner->metaObject();
    const QByteArray wanted = name.toLatin1();
    // Most derived class first: a window derived from another (a test's
    // probe) handles the events it declares itself.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        // method(i) counts the inherited methods too, base classes first, so walking down from the
        // end meets the most derived class's methods first.
        const QMetaMethod m = mo->method(i);
        if (m.name() != wanted)
            continue;
        // Signals are passed over even when the name matches. A handler has to be a slot or be
        // marked Q_INVOKABLE, or the meta-object does not list it at all.
        if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method)
            continue;
        // A handler may leave off arguments from the end. For MouseDown with its two extras it may
        // take nothing, the control, the control and x, or the control, x and y; a fourth
        // parameter does not fit.
        bool fits = m.parameterCount() <= 1 + extras.size();
        if (fits && m.parameterCount() >= 1) {
            // The first parameter has to be a pointer to a QObject class that the control is or
            // derives from. For a QTimer both QTimer* and QObject* fit, while QLabel* does not.
            const QMetaType first = m.parameterMetaType(0);
            const QMetaObject* wantedClass = first.metaObject();
            fits = (first.flags() & QMetaType::PointerToQObject) && wantedClass
                   && control->metaObject()->inherits(wantedClass);
        }
        // Types have to be equal, not just convertible, because makeCall passes the address of the
        // value as it is. Extra p - 1 belongs to parameter p, since parameter 0 is the control.
        for (int p = 1; fits && p < m.parameterCount(); ++p)
            fits = m.parameterMetaType(p) == extras[p - 1];
        // The call has room for a bool result only, so a handler that returns anything else is
        // refused.
        const QMetaType ret = m.returnMetaType();
        fits = fits && (ret == QMetaType::fromType<void>() || ret == QMetaType::fromType<bool>());
        if (fits)
            return m;
        *mismatch = true;
    }
    return {};
}

// Packs a handler into a function that can be stored and called later. It relies on findHandler
// having checked the arguments and the result type, since nothing is checked again at the call.
HandlerCall makeCall(QObject* owner, const QMetaMethod& method, QObject* control)
{
    // The call may outlive either object, as the Open and Close lists keep copies. Guarded
    // pointers turn a late call into a harmless false.
    QPointer<QObject> ownerGuard(owner);
    QPointer<QObject> controlGuard(control);
    const int index = method.methodIndex();
    const int count = method.parameterCount();
    const bool returnsBool = method.returnMetaType() == QMetaType::fromType<bool>();
    return [ownerGuard, controlGuard, index, count, returnsBool](const QVariantList& extra) -> bool {
        if (!ownerGuard || !controlGuard)
            return false;
        // The copy gives values that can be pointed into with data() and that live until the
        // handler has returned.
        QVariantList args = extra;
        bool result = false;
        // What is passed is the address of this variable, which the handler reads as its own
        // pointer type. That works because Qt requires QObject to be the first base class, so the
        // address is the same for the derived type.
        void* controlPtr = controlGuard.data();
        // argv[0] is the result, argv[1] the control, argv[2..] the extras.
        void* argv[6] = {returnsBool ? static_cast<void*>(&result) : nullptr, &controlPtr, nullptr, nullptr, nullptr, nullptr};
        // For a handler with the control, x and y, count is 3: p = 1 puts x into argv[2] and p = 2
        // puts y into argv[3]. A handler with fewer parameters ends the loop early. The six places
        // leave room for four extras, so an event with more needs a larger array.
        for (int p = 1; p < count && p <= args.size() && p + 1 < 6; ++p)
            argv[p + 1] = args[p - 1].data();
        // Runs the handler at once in the calling thread, so the result is set when this returns.
        // For a void handler it stays false.
        QMetaObject::metacall(ownerGuard.data(), QMetaObject::InvokeMetaMethod, index, argv);
        return result;
    };
}

} // namespace

// Registering a name again replaces the earlier kind, built-in ones included. It has to happen
// before Build reaches a row of that kind, because buildOne looks the kind up there and then.
void RegisterKind(const QString& kind, KindSpec spec)
{
    kinds()[kind] = std::move(spec);
}

const KindSpec* FindKind(const QString& kind)
{
    // Entries of a std::map do not move when others are added, so the pointer stays good;
    // registering the same name again changes what it points to.
    auto& k = kinds();
    const auto it = k.find(kind);
    return it == k.end() ? nullptr : &it->second;
}

QFont StoredFont(const QFont& base, const QString& family, double size, bool bold, bool italic, bool underline)
{
    // Starts from the control's normal font and changes only what the table states, so an empty
    // family, a size of 0 and false style flags leave the base as it is.
    QFont font = base;
    const QString f = family.trimmed();
    // The prefix test also takes longer names such as "Courier New". These families are replaced
    // by the desktop's own fixed-width font, so columns stay aligned whether or not the named font
    // is installed.
    if (f.startsWith(QLatin1String("Courier"), Qt::CaseInsensitive) || f.compare(QLatin1String("Monaco"), Qt::CaseInsensitive) == 0) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Some fonts report an empty family list, so the single family name is the fallback.
        font.setFamilies(fixed.families().isEmpty() ? QStringList{fixed.family()} : fixed.families());
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
               || f.compare(QLatin1String("Helvetica"), Qt::CaseInsensitive) == 0) {
        // The common sans-serif names follow the desktop's general font. The two System names and
        // an empty one keep the family of the base, and anything else is asked for by its name.
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        font.setStyleHint(QFont::SansSerif);
    } else if (!f.isEmpty() && f.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0
               && f.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) != 0) {
        font.setFamily(f);
    }
    // The size is set in pixels and rounded to the nearest whole one, so 12.5 becomes 13. DumpLine
    // reads the same pixel size back.
    if (size > 0)
        font.setPixelSize(static_cast<int>(std::lround(size)));
    if (bold)
        font.setBold(true);
    if (italic)
        font.setItalic(true);
    if (underline)
        font.setUnderline(true);
    return font;
}

// --- WindowBuilder -----------------------------------------------------

WindowBuilder::WindowBuilder(QWidget* content, QObject* handlers, QSize designSize)
    : QObject(content)
    , m_content(content)
    , m_handlers(handlers)
    , m_anchors(ToDesktop(designSize))
{
    // Watching the content lets its resize and show events start a new layout without the window's
    // code calling for it. The builder is a child of the content and goes with it.
    content->installEventFilter(this);
}

// Returns false so that a caller can report and leave in one statement. The newest message
// replaces the one before.
bool WindowBuilder::fail(const QString& what)
{
    m_error = what;
    return false;
}

bool WindowBuilder::Build(const std::vector<ControlRow>& rows)
{
    // Stops at the first row that fails. Controls from earlier rows, and the widget of the failed
    // row if it got that far, are not taken away again.
    for (const ControlRow& row : rows)
        if (!buildOne(row))
            return false;
    return true;
}

// Finds the widget a row goes into and, through anchorParent, the slot of its parent for the
// layout; -1 stands for the window itself. A nullptr means the row cannot be placed, which
// buildOne reports.
QWidget* WindowBuilder::qtParentFor(const ControlRow& row, int* anchorParent)
{
    *anchorParent = -1;
    if (row.parent.isEmpty())
        return m_content;
    const ControlInfo* parent = Info(row.parent);
    // An unknown parent, one whose row comes later, and a non-visual object without a layout slot
    // all end here.
    if (!parent || parent->anchorSlot < 0)
        return nullptr;
    *anchorParent = parent->anchorSlot;
    // Rows count pages from 1 and TabPanel from 0, so panel 1 is Page(0). A row that leaves the
    // number at 0 asks for Page(-1), gets nullptr and fails instead of landing on some page.
    if (auto* panel = qobject_cast<TabPanel*>(parent->object.data()))
        return panel->Page(row.panel - 1);
    const KindSpec* spec = FindKind(parent->kind);
    if (!spec || !spec->container)
        return nullptr;
    return qobject_cast<QWidget*>(parent->object.data());
}

bool WindowBuilder::buildOne(const ControlRow& row)
{
    const KindSpec* spec = FindKind(row.kind);
    if (!spec)
        return fail(QStringLiteral("%1: unknown kind %2").arg(row.name, row.kind));
    if (!spec->create) {
        QObject* object = m_source ? m_source(row) : nullptr;
        if (!object)
            return fail(QStringLiteral("%1: no object for non-visual kind %2").arg(row.name, row.kind));
        return AddObject(row.name, object, row.kind, row.events);
    }
    // Name and index are compared together: several controls may share a name as long as their
    // indexes differ.
    if (Find(row.name, row.index))
        return fail(QStringLiteral("%1: name already taken").arg(row.name));
    int anchorParent = -1;
    QWidget* qtParent = qtParentFor(row, &anchorParent);
    if (!qtParent)
        return fail(QStringLiteral("%1: no parent %2 (page %3)").arg(row.name, row.parent).arg(row.panel));

    QWidget* widget = spec->create(qtParent);
    // A member of a set is called by name and index, such as "Lamp[2]", while a single control
    // keeps its bare name.
    widget->setObjectName(row.index == kNoIndex ? row.name : QStringLiteral("%1[%2]").arg(row.name).arg(row.index));
    // Members of a set share one handler, because bindEvents makes its name without the index.
    // This property lets the handler tell which of them raised the event.
    widget->setProperty("Index", row.index);

    // Window coordinates to the Qt parent's; a tab page covers its panel.
    const QRect design = ToDesktop(QRect(row.left, row.top, row.width, row.height));
    // Rows give positions in the window, but Qt places a child relative to its parent. With a
    // group box at (100, 50), a control at (120, 90) goes to (20, 40) inside it. The parent's
    // rectangle is taken at the design size, because the row's numbers refer to that.
    QPoint origin(0, 0);
    if (anchorParent >= 0)
        origin = m_anchors.RectFor(anchorParent, m_anchors.DesignSize()).topLeft();
    widget->setGeometry(design.translated(-origin));
    // The layout gets the rectangle in window coordinates, not the shifted one, together with the
    // parent's slot.
    const int slot = m_anchors.Add(widget, design, Locks::FromText(row.locks), anchorParent);

    ControlInfo info;
    info.name = row.name;
    info.index = row.index;
    info.kind = row.kind;
    info.parent = row.parent;
    info.panel = row.panel;
    info.tabIndex = row.tabIndex;
    info.object = widget;
    info.anchorSlot = slot;
    // Recorded before the properties and events, so that later rows can find the control as their
    // parent. A row that fails after this point stays in the list.
    m_controls.push_back(info);

    if (!applyProps(widget, row, *spec))
        return false;
    PickStoredTextColours(widget);
    // The tabs may have been set after the geometry, and a hidden panel gets no resize event.
    // Doing it here makes the pages cover the panel before children are placed on them.
    if (auto* panel = qobject_cast<TabPanel*>(widget))
        panel->SyncPages();
    // Events come last, so setting up a control's own properties does not call its handlers.
    return bindEvents(widget, row.name, row.kind, row.events);
}

bool WindowBuilder::applyProps(QWidget* widget, const ControlRow& row, const KindSpec& spec)
{
    // The text goes in before the properties, so a Text or Caption property in the same row wins
    // over it.
    if (spec.setText && !row.text.isEmpty())
        spec.setText(widget, row.text);
    // Visibility, tab stop and the parts of the font are gathered in the loop and applied after
    // it, so their order in the row does not matter. The other properties take effect one by one,
    // in the order given.
    bool visible = true;
    bool tabStop = true;
    QString family;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    for (const Prop& p : row.props) {
        // The common names are tested first and do not reach the kind. A name unknown here is
        // offered to the kind, then looked up in the ignored list, and if that fails too it stops
        // the build, so a misspelt property is noticed.
        if (p.name == QLatin1String("Visible"))
            visible = p.value.toBool();
        else if (p.name == QLatin1String("Enabled"))
            widget->setEnabled(p.value.toBool());
        else if (p.name == QLatin1String("HelpTag"))
            widget->setToolTip(p.value.toString());
        else if (p.name == QLatin1String("TabStop"))
            tabStop = p.value.toBool();
        else if (p.name == QLatin1String("TextFont"))
            family = p.value.toString();
        else if (p.name == QLatin1String("Bold"))
            bold = p.value.toBool();
        else if (p.name == QLatin1String("Italic"))
            italic = p.value.toBool();
        else if (p.name == QLatin1String("Underline"))
            underline = p.value.toBool();
        else if (spec.apply && spec.apply(widget, p.name, p.value))
            continue;
        else if (!ignoredEverywhere(p.name))
            return fail(QStringLiteral("%1: %2 has no property %3").arg(row.name, row.kind, p.name));
    }

    // Every control gets its font explicitly, so that a control of the
    // default size inside a group box with a larger caption font keeps the
    // platform's size instead of inheriting the caption's.
    widget->setFont(StoredFont(QApplication::font(widget), family, TextSizeToDesktop(row.textSize), bold, italic, underline));

    // A kind that takes no focus loses its policy, except a Canvas that AcceptFocus has just made
    // focusable. For the others, TabStop false leaves ClickFocus: the mouse can still reach the
    // control but Tab cannot. ApplyTabOrder goes by this policy, so it has to be settled first.
    if (!spec.focusable)
        widget->setFocusPolicy(widget->focusPolicy() == Qt::StrongFocus && qobject_cast<Canvas*>(widget)
                                   ? Qt::StrongFocus
                                   : Qt::NoFocus);
    else if (!tabStop)
        widget->setFocusPolicy(Qt::ClickFocus);
    // The strip holds the focus for the panel. This has to follow the lines above, because Qt
    // passes a widget's focus policy on to its focus proxy, and here the strip needs its own.
    if (auto* panel = qobject_cast<TabPanel*>(widget))
        panel->TabBar()->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);

    // A control the design places wholly outside the window (the design's
    // spare "OPER" and "STBY" lamps left of it) is never seen: hidden, so
    // that a screen reader does not read it beside the real ones either.
    const QRect window(QPoint(0, 0), m_anchors.DesignSize());
    // In a window 600 wide, a control at left -80 and 60 wide ends at -20 and touches nothing, so
    // it is hidden. A control that overlaps the window by a little stays. Otherwise show() is
    // called only if the parent is already on the screen, since Qt does not show a child added to
    // a visible parent by itself.
    if (!visible || !ToDesktop(QRect(row.left, row.top, row.width, row.height)).intersects(window))
        widget->hide();
    else if (widget->parentWidget() && widget->parentWidget()->isVisible())
        widget->show();
    return true;
}

// Takes in an object made elsewhere under a name. It gets no parent here, so its owner stays
// responsible for deleting it. Without a layout slot it is left out of the tab order and cannot be
// the parent of a row.
bool WindowBuilder::AddObject(const QString& name, QObject* object, const QString& kind, const QStringList& events)
{
    if (!object)
        return fail(QStringLiteral("%1: no object").arg(name));
    if (Find(name))
        return fail(QStringLiteral("%1: name already taken").arg(name));
    object->setObjectName(name);
    ControlInfo info;
    info.name = name;
    info.kind = kind;
    info.object = object;
    m_controls.push_back(info);
    return bindEvents(object, name, kind, events);
}

bool WindowBuilder::bindEvents(QObject* object, const QString& name, const QString& kind, const QStringList& events)
{
    const KindSpec* spec = FindKind(kind);
    for (const QString& event : events) {
        // The name ties the table to the code: the event Action of a control Send looks for a
        // method Send_Action. Renaming either side breaks the link, and the handler then turns up
        // in m_unbound.
        const QString handler = name + QLatin1Char('_') + event;
        const QList<QMetaType> extras = spec && spec->eventArgs ? spec->eventArgs(event) : noArgs(event);
        // Open and Close are raised by the builder itself, so any kind may list them, even one
        // that has no bind function or is not registered.
        const bool common = event == QLatin1String("Open") || event == QLatin1String("Close");
        if (!common && !(spec && spec->bind))
            return fail(QStringLiteral("%1: kind %2 raises no %3").arg(name, kind, event));
        bool mismatch = false;
        const QMetaMethod method = m_handlers ? findHandler(m_handlers, handler, object, extras, &mismatch)
                                              : QMetaMethod();
        // A method with the right name and the wrong arguments is an error, not a missing handler;
        // otherwise the event would be dropped without a word.
        if (mismatch)
            return fail(QStringLiteral("%1: its arguments do not fit the %2 event").arg(handler, event));
        if (!method.isValid()) {
            // Check that the kind raises the event even when nothing is
            // bound yet, so a slip in a table shows at once.
            if (!common && !spec->bind(object, event, [](const QVariantList&) { return false; }))
                return fail(QStringLiteral("%1: kind %2 raises no %3").arg(name, kind, event));
            // A missing handler does not fail the build. Its name is kept so that the caller can
            // see what is still unconnected.
            m_unbound << handler;
            continue;
        }
        const HandlerCall call = makeCall(m_handlers, method, object);
        // These two are stored in build order, with the object beside the call, and wait for
        // RaiseOpen and RaiseClose.
        if (event == QLatin1String("Open"))
            m_open.emplace_back(object, call);
        else if (event == QLatin1String("Close"))
            m_close.emplace_back(object, call);
        else if (!spec->bind(object, event, call))
            return fail(QStringLiteral("%1: kind %2 raises no %3").arg(name, kind, event));
        m_bound << handler;
    }
    return true;
}

QObject* WindowBuilder::Find(const QString& name, int index) const
{
    const ControlInfo* info = Info(name, index);
    // A control that has been destroyed leaves its record behind with an empty pointer, so this
    // gives nullptr for it as for an unknown name.
    return info ? info->object.data() : nullptr;
}

// Name and index both have to match. The pointer leads into m_controls, so it should not be kept
// across a call that adds controls, which may move the records.
const ControlInfo* WindowBuilder::Info(const QString& name, int index) const
{
    for (const ControlInfo& info : m_controls)
        if (info.index == index && info.name == name)
            return &info;
    return nullptr;
}

void WindowBuilder::RaiseOpen()
{
    // Works on a copy, because an Open handler may build more controls and so change m_open during
    // the loop. Handlers added that way are not called in this round, and an object destroyed by
    // an earlier handler is skipped.
    const auto opens = m_open;
    for (const auto& [object, call] : opens)
        if (object)
            call({});
}

void WindowBuilder::RaiseClose()
{
    // Copied for the same reason as in RaiseOpen: a closing handler may delete or add controls
    // while the loop runs.
    const auto closes = m_close;
    for (const auto& [object, call] : closes)
        if (object)
            call({});
}

void WindowBuilder::Relayout()
{
    if (m_content)
        m_anchors.Apply(m_content->size());
}

bool WindowBuilder::eventFilter(QObject* watched, QEvent* event)
{
    // Show is watched as well as Resize, because a size set while the content is hidden brings no
    // resize event until it is shown. The event is only observed here and goes on as usual.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Relayout();
    return QObject::eventFilter(watched, event);
}

void WindowBuilder::ApplyTabOrder()
{
    // Starting from an empty chain lets this be called again after controls are added or their
    // focus policy changes; the order does not update itself.
    m_chain.clear();
    // Children of each container, by (page, TabIndex), creation order
    // between equals.
    std::function<void(const QString&)> visit = [&](const QString& parent) {
        std::vector<const ControlInfo*> children;
        // Objects without a layout slot are non-visual and have no place in the order. Parents are
        // matched by name, so the first call with an empty name collects the controls that stand
        // directly in the window.
        for (const ControlInfo& info : m_controls)
            if (info.anchorSlot >= 0 && info.parent == parent)
                children.push_back(&info);
        // Between equal numbers a control comes before a container: the
        // container's number only marks where its children come in.
        const auto isContainer = [](const ControlInfo* info) {
            const KindSpec* spec = FindKind(info->kind);
            return spec && spec->container;
        };
        // All of page 1 comes before page 2, whatever the tab numbers. On one page, a field and a
        // group box both numbered 3 give the field first and then the children of the box. The
        // stable sort keeps the build order for what is still equal.
        std::stable_sort(children.begin(), children.end(), [&](const ControlInfo* a, const ControlInfo* b) {
            if (a->panel != b->panel)
                return a->panel < b->panel;
            if (a->tabIndex != b->tabIndex)
                return a->tabIndex < b->tabIndex;
            return !isContainer(a) && isContainer(b);
        });
        for (const ControlInfo* child : children) {
            auto* widget = qobject_cast<QWidget*>(child->object.data());
            if (!widget)
                continue;
            // For a tab panel the strip enters the chain in place of the panel, and only if
            // TabStop left it a focus policy.
            if (auto* panel = qobject_cast<TabPanel*>(widget)) {
                if (panel->TabBar()->focusPolicy() != Qt::NoFocus)
                    m_chain << panel->TabBar();
            } else if (widget->focusPolicy() & Qt::TabFocus) {
                m_chain << widget;
            }
            // The children follow directly after their container, to any depth, before the
            // container's next sibling is visited.
            const KindSpec* spec = FindKind(child->kind);
            if (spec && spec->container)
                visit(child->name);
        }
    };
    visit(QString());
    // Qt's call places the second widget after the first, so the pairs have to go from front to
    // back: with A, B, C first A-B, then B-C. The other way round, an earlier link could be
    // undone.
    for (int i = 1; i < m_chain.size(); ++i)
        QWidget::setTabOrder(m_chain[i - 1], m_chain[i]);
}

// The chain as the last ApplyTabOrder left it, empty before the first call.
QList<QWidget*> WindowBuilder::TabChain() const
{
    return m_chain;
}

// --- layout dump -------------------------------------------------------

QString DumpLine(const WindowBuilder& builder, const ControlInfo& info)
{
    // A line reads, for example: Send PushButton 20,30 80x22 visible enabled size=13 text="Send".
    // A non-visual object, or a control already destroyed, ends after its kind.
    auto* widget = qobject_cast<QWidget*>(info.object.data());
    QString line = info.name;
    if (info.index != kNoIndex)
        line += QStringLiteral("[%1]").arg(info.index);
    line += QLatin1Char(' ') + info.kind;
    if (!widget)
        return line;
    // Mapped to the content, so a control inside a group box or on a page shows window coordinates
    // like those in the table, not its place in the parent.
    const QPoint at = builder.Content() ? widget->mapTo(builder.Content(), QPoint(0, 0)) : widget->pos();
    line += QStringLiteral(" %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
    // isHidden tells whether the control itself was hidden. One on a page that is not selected, or
    // in a window not yet shown, still reads as visible, so the dump can be taken without opening
    // the window.
    line += widget->isHidden() ? QStringLiteral(" hidden") : QStringLiteral(" visible");
    // This attribute marks a control disabled in its own right. isEnabled() would also report a
    // control whose parent is disabled, and the dump would then not match the row.
    line += widget->testAttribute(Qt::WA_ForceDisabled) ? QStringLiteral(" disabled") : QStringLiteral(" enabled");
    // Sizes set from the table are in pixels; the platform's default font
    // is given in points.
    const int px = widget->font().pixelSize();
    line += QStringLiteral(" size=%1").arg(px > 0 ? px : 0);
    if (widget->font().bold())
        line += QStringLiteral(" bold");
    if (widget->font().fixedPitch())
        line += QStringLiteral(" mono");
    const KindSpec* spec = FindKind(info.kind);
    if (spec && spec->dumpColours)
        line += QLatin1Char(' ') + spec->dumpColours(widget);
    if (auto* check = qobject_cast<CheckBox*>(widget))
        line += QStringLiteral(" value=%1").arg(static_cast<int>(check->GetState()));
    if (auto* radio = qobject_cast<RadioButton*>(widget))
        line += QStringLiteral(" value=%1").arg(radio->isChecked() ? 1 : 0);
    if (spec && spec->dumpText)
        line += QStringLiteral(" text=") + quoted(spec->dumpText(widget));
    return line;
}

QString LayoutDump(const WindowBuilder& builder, const std::function<bool(const ControlInfo&)>& filter)
{
    QString out;
    // One line per control in build order, so two dumps of the same table can be compared line by
    // line. An empty filter lets each widget through; non-visual and destroyed objects are left
    // out before the filter is asked.
    for (const ControlInfo& info : builder.Controls()) {
        if (!qobject_cast<QWidget*>(info.object.data()))
            continue;
        if (filter && !filter(info))
            continue;
        out += DumpLine(builder, info) + QLatin1Char('\n');
    }
    return out;
}

} // namespace platform
