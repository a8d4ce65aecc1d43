#pragma once
// Builds a window from its data table: one row per control, in creation
// order, with the control's name (and index for a control-set element),
// kind, parent, rectangle in window coordinates, locked edges, tab order,
// tab page and its non-default properties. The builder creates and places
// the widgets, keeps locked edges in place on resize, sets the focus order
// from the tab indices, binds each event to the window's handler named
// "<Control>_<Event>" when the window has one, and finds any control again
// by name (and index).
//
// Handlers are slots or Q_INVOKABLE members of the handler object (usually
// the window). A handler takes the control that raised the event (typed as
// its class, e.g. QPushButton* or platform::TextField*); KeyDown handlers
// also take the key as a QString, MouseDown handlers the click's x and y
// as ints; both return bool, true meaning the key or click is consumed.
// A handler the window does not (yet) have is simply not bound.
//
// Visual kinds: TabPanel, Label, TextField, TextArea, PushButton, CheckBox,
// RadioButton, PopupMenu, GroupBox, Canvas, Rectangle, RoundRectangle,
// UpDownArrows, ListBox, ProgressBar, BusyWheel; RegisterKind adds more.
// Non-visual kinds (Timer, Serial, TCPSocket, Shell, Thread) bind the
// events of objects the window makes (SetObjectSource, AddObject).

#include "platform/AnchorEngine.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <limits>
#include <vector>

namespace platform {

// The index of a control that belongs to no control set.
inline constexpr int kNoIndex = std::numeric_limits<int>::min();

// A colour written as six hexadecimal digits red, green, blue.
inline QColor Rgb(unsigned int rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb));
}

// One stored property that differs from the kind's default.
struct Prop {
    QString name{};
    QVariant value;
};

struct ControlRow {
    QString name;
    int index = kNoIndex;
    QString kind{};
    QString parent{}; // the containing control's name; empty: the window
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QString locks{};  // "L T R B": the letters present are locked
    int tabIndex = 0;
    int panel = 0;  // tab page, 1-based, of a control on a tab panel
    QString text{};   // caption or text; a TabPanel's captions or a
                    // PopupMenu's rows separated by "\r"
    double textSize = 0; // 0: the platform's default size
    std::vector<Prop> props{};
    QStringList events{}; // bound to "<name>_<event>", in this order
};

// Calls the window's handler for one event of one control with the
// event's further arguments; returns the handler's Boolean result (false
// for a handler that returns nothing).
using HandlerCall = std::function<bool(const QVariantList& extra)>;

struct KindSpec {
    // Create the control (visual kinds only).
    std::function<QWidget*(QWidget* parent)> create;
    // Apply one kind-specific property; false: the kind has no such
    // property. Common properties (Visible, Enabled, HelpTag, TabStop,
    // fonts…) are handled by the builder.
    std::function<bool(QWidget*, const QString& property, const QVariant& value)> apply;
    // Set the row's caption or text.
    std::function<void(QWidget*, const QString& text)> setText;
    // Connect `event` to `call`; false: the kind raises no such event.
    // Open and Close are handled by the builder for every kind.
    std::function<bool(QObject*, const QString& event, const HandlerCall& call)> bind;
    // For the layout dump: the text shown and the colours in use.
    std::function<QString(const QWidget*)> dumpText;
    std::function<QString(const QWidget*)> dumpColours;
    // The arguments after the control that handlers of `event` take.
    std::function<QList<QMetaType>(const QString& event)> eventArgs;
    // Does the control contain others (group box, canvas)?
    bool container = false;
    // Can the control take the focus with the Tab key?
    bool focusable = true;
};

// Register a kind (or replace one). Built-in kinds are registered on first
// use of the builder.
void RegisterKind(const QString& kind, KindSpec spec);
const KindSpec* FindKind(const QString& kind);

// The Index of a control-set element (kNoIndex for any other control).
inline int IndexOf(const QObject* control)
{
    const QVariant v = control ? control->property("Index") : QVariant();
    return v.isValid() ? v.toInt() : kNoIndex;
}

struct ControlInfo {
    QString name;
    int index = kNoIndex;
    QString kind;
    QString parent;
    int panel = 0;
    int tabIndex = 0;
    QPointer<QObject> object;
    int anchorSlot = -1; // -1 for non-visual controls
};

class WindowBuilder : public QObject {
    Q_OBJECT
public:
    // `content` is the window's content area (its design size
    // `designSize`); `handlers` holds the "<Control>_<Event>" members.
    WindowBuilder(QWidget* content, QObject* handlers, QSize designSize);

    // Create the rows' controls, in order. Stops at the first failure and
    // returns false; Error() says what failed. May be called several times.
    bool Build(const std::vector<ControlRow>& rows);

    // Add a control made elsewhere (a non-visual one: timer, port, socket,
    // shell, thread) under `name` and bind its events.
    bool AddObject(const QString& name, QObject* object, const QString& kind, const QStringList& events);

    // Where rows of non-visual kinds (kinds that create nothing) get their
    // object: the window makes and configures it, the builder registers it
    // at the row's place in the creation order and binds its events.
    using ObjectSource = std::function<QObject*(const ControlRow& row)>;
    void SetObjectSource(ObjectSource source) { m_source = std::move(source); }

    QString Error() const { return m_error; }

    // Registry. Unknown names give nullptr.
    QObject* Find(const QString& name, int index = kNoIndex) const;
    template <class T>
    T* Get(const QString& name, int index = kNoIndex) const
    {
        return qobject_cast<T*>(Find(name, index));
    }
    const ControlInfo* Info(const QString& name, int index = kNoIndex) const;
    // Every control, in creation order.
    const std::vector<ControlInfo>& Controls() const { return m_controls; }

    // Focus order from the stored tab indices: containers in their own
    // order, the children of each in increasing TabIndex (between equal
    // ones a control before a container, else creation order), depth
    // first.
    void ApplyTabOrder();
    // The widgets of the focus chain in order (hidden ones included).
    QList<QWidget*> TabChain() const;

    // Place the controls for the content area's current size.
    void Relayout();
    AnchorEngine& Anchors() { return m_anchors; }

    // Raise every control's Open (in creation order) or Close event.
    void RaiseOpen();
    void RaiseClose();

    // "<Control>_<Event>" names bound, and those the handler object lacks.
    QStringList BoundHandlers() const { return m_bound; }
    QStringList UnboundHandlers() const { return m_unbound; }

    QWidget* Content() const { return m_content; }
    // The content area's design size as the desktop shows it.
    QSize ContentDesignSize() const { return m_anchors.DesignSize(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool buildOne(const ControlRow& row);
    bool applyProps(QWidget* widget, const ControlRow& row, const KindSpec& spec);
    bool bindEvents(QObject* object, const QString& name, const QString& kind, const QStringList& events);
    bool fail(const QString& what);
    QWidget* qtParentFor(const ControlRow& row, int* anchorParent);

    QPointer<QWidget> m_content;
    QObject* m_handlers;
    ObjectSource m_source;
    AnchorEngine m_anchors;
    std::vector<ControlInfo> m_controls;
    std::vector<std::pair<QPointer<QObject>, HandlerCall>> m_open;
    std::vector<std::pair<QPointer<QObject>, HandlerCall>> m_close;
    QStringList m_bound;
    QStringList m_unbound;
    QList<QWidget*> m_chain;
    QString m_error;
};

// One line per control, in creation order: name (with [index] for a set
// element), kind, rectangle in window coordinates, visible/hidden,
// enabled/disabled (the control's own setting), text size (0: the
// platform's default), colours, value of a check box or radio button, and
// text. `filter` picks the controls (all when empty).
QString LayoutDump(const WindowBuilder& builder, const std::function<bool(const ControlInfo&)>& filter = {});
QString DumpLine(const WindowBuilder& builder, const ControlInfo& info);

// Fonts as stored: "System" is the platform's font; Courier faces fall
// back to the system's fixed-width font, Arial and Helvetica to the
// default sans serif. Sizes are pixels (stored points are pixels).
QFont StoredFont(const QFont& base, const QString& family, double size, bool bold, bool italic,
                 bool underline);

} // namespace platform
