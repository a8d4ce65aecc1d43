#include "help/HelpControls.h"

#include "help/HelpView.h"
#include "platform/WindowBuilder.h"

#include <QEnterEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

namespace help {

PaintCanvas::PaintCanvas(QWidget* parent)
    : platform::Canvas(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
}

void PaintCanvas::SetBackdrop(const QImage& backdrop)
{
    m_backdrop = backdrop;
    update();
}

void PaintCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(0, 0, m_backdrop);
    if (!m_paint)
        return;
    m_painter = &painter;
    m_paint();
    m_painter = nullptr;
}

void PaintCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_mouseDown && m_mouseDown(at.x(), at.y()))
        event->accept();
    else
        event->ignore();
}

void PaintCanvas::enterEvent(QEnterEvent* event)
{
    platform::Canvas::enterEvent(event);
    emit MouseEnter();
}

void PaintCanvas::leaveEvent(QEvent* event)
{
    platform::Canvas::leaveEvent(event);
    emit MouseExit();
}

PagePanel::PagePanel(QWidget* parent)
    : platform::TabPanel(parent)
{
    SetCaptions({QString(), QString(), QString()});
    TabBar()->hide();
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::NoFocus);
    TabBar()->setFocusPolicy(Qt::NoFocus);
}

void PagePanel::paintEvent(QPaintEvent*)
{
    // No frame and no tabs: the window's tab buttons stand for them.
}

HelpListBox::HelpListBox(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(kCells);
    for (int c = 1; c < kCells; ++c)
        setColumnHidden(c, true);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

namespace {

template <class W>
W* as(QObject* o)
{
    return qobject_cast<W*>(o);
}

QList<QMetaType> canvasArgs(const QString& event)
{
    if (event == QLatin1String("MouseDown"))
        return {QMetaType::fromType<int>(), QMetaType::fromType<int>()};
    return {};
}

QList<QMetaType> listArgs(const QString& event)
{
    const QMetaType i = QMetaType::fromType<int>();
    if (event == QLatin1String("CellClick"))
        return {i, i, i, i};
    if (event == QLatin1String("CollapseRow") || event == QLatin1String("ExpandRow"))
        return {i};
    return {};
}

// The row number of an item in display order (rows of closed folders are
// not counted).
int displayRow(const QTreeWidget* list, const QTreeWidgetItem* item)
{
    int row = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(list), QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        bool shown = true;
        for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            shown = shown && p->isExpanded();
        if (!shown)
            continue;
        if (*it == item)
            return row;
        ++row;
    }
    return -1;
}

} // namespace

QImage Compose(const Picture* picture, const Picture* mask, QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (!picture)
        return out;
    QPainter(&out).drawImage(0, 0, picture->Drawn());
    if (mask)
        ApplyMask(out, mask->Image());
    return out;
}

void RegisterKinds()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    {
        platform::KindSpec s;
        s.create = [](QWidget* p) { return new PaintCanvas(p); };
        s.apply = [](QWidget*, const QString& n, const QVariant&) { return n == QLatin1String("AcceptFocus"); };
        s.bind = [](QObject* o, const QString& e, const platform::HandlerCall& call) {
            auto* c = as<PaintCanvas>(o);
            if (e == QLatin1String("Paint"))
                c->SetPaintHook([call] { call({}); });
            else if (e == QLatin1String("MouseDown"))
                c->SetMouseDownHook([call](int x, int y) { return call({x, y}); });
            else if (e == QLatin1String("MouseEnter"))
                QObject::connect(c, &PaintCanvas::MouseEnter, c, [call] { call({}); });
            else if (e == QLatin1String("MouseExit"))
                QObject::connect(c, &PaintCanvas::MouseExit, c, [call] { call({}); });
            else
                return false;
            return true;
        };
        s.eventArgs = canvasArgs;
        s.container = true;
        s.focusable = false;
        platform::RegisterKind(QStringLiteral("HelpCanvas"), s);
    }
    {
        platform::KindSpec s;
        s.create = [](QWidget* p) { return new PagePanel(p); };
        s.apply = [](QWidget* w, const QString& n, const QVariant& v) {
            if (n != QLatin1String("Value"))
                return false;
            as<PagePanel>(w)->SetValue(v.toInt());
            return true;
        };
        s.bind = [](QObject* o, const QString& e, const platform::HandlerCall& call) {
            if (e != QLatin1String("Change"))
                return false;
            QObject::connect(as<PagePanel>(o), &PagePanel::Change, o, [call] { call({}); });
            return true;
        };
        s.container = true;
        s.focusable = false;
        platform::RegisterKind(QStringLiteral("PagePanel"), s);
    }
    {
        platform::KindSpec s;
        s.create = [](QWidget* p) { return new HelpListBox(p); };
        s.apply = [](QWidget*, const QString&, const QVariant&) { return false; };
        s.bind = [](QObject* o, const QString& e, const platform::HandlerCall& call) {
            auto* l = as<HelpListBox>(o);
            if (e == QLatin1String("Change")) {
                QObject::connect(l, &QTreeWidget::itemSelectionChanged, l, [call] { call({}); });
            } else if (e == QLatin1String("DoubleClick")) {
                QObject::connect(l, &QTreeWidget::itemDoubleClicked, l, [call] { call({}); });
            } else if (e == QLatin1String("CellClick")) {
                QObject::connect(l, &QTreeWidget::itemClicked, l, [l, call](QTreeWidgetItem* item, int column) {
                    const QPoint at = l->viewport()->mapFromGlobal(QCursor::pos());
                    call({displayRow(l, item), column, at.x(), at.y()});
                });
            } else if (e == QLatin1String("ExpandRow")) {
                QObject::connect(l, &QTreeWidget::itemExpanded, l,
                                 [l, call](QTreeWidgetItem* item) { call({displayRow(l, item)}); });
            } else if (e == QLatin1String("CollapseRow")) {
                QObject::connect(l, &QTreeWidget::itemCollapsed, l,
                                 [l, call](QTreeWidgetItem* item) { call({displayRow(l, item)}); });
            } else {
                return false;
            }
            return true;
        };
        s.dumpText = [](const QWidget* w) {
            auto* l = as<HelpListBox>(const_cast<QWidget*>(w));
            QStringList rows;
            for (QTreeWidgetItemIterator it(l); *it; ++it)
                rows << (*it)->text(0);
            return rows.join(QLatin1Char('|'));
        };
        s.eventArgs = listArgs;
        platform::RegisterKind(QStringLiteral("Listbox"), s);
    }
    {
        platform::KindSpec s;
        s.create = [](QWidget* p) {
            auto* b = new QPushButton(p);
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            return b;
        };
        s.apply = [](QWidget*, const QString&, const QVariant&) { return false; };
        s.bind = [](QObject* o, const QString& e, const platform::HandlerCall& call) {
            if (e != QLatin1String("Action"))
                return false;
            QObject::connect(as<QPushButton>(o), &QPushButton::clicked, o, [call] { call({}); });
            return true;
        };
        s.focusable = false;
        platform::RegisterKind(QStringLiteral("BevelButton"), s);
    }
    RegisterViewKind();
}

} // namespace help
