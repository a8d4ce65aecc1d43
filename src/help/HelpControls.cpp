/*
 * Builds the help window's own widgets and registers each under a name with the functions that
 * create it, set its properties and join its named events to handlers. The list keeps a flat
 * vector of items in display order next to Qt's tree, and the model's signals keep the two in
 * step. Insertions and removals patch that vector, while a reset or rearrangement only marks it
 * stale for the next look-up to rebuild. Calls that take a row number turn it into an item through
 * that vector, so a number holds only until rows above it are added or removed.
 */
#include "help/HelpControls.h"

#include "help/HelpView.h"
#include "platform/WindowBuilder.h"

#include <QEnterEvent>
#include <QAbstractItemDelegate>
#include <QHelpEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>

namespace help {

PaintCanvas::PaintCanvas(QWidget* parent)
    : platform::Canvas(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Hover makes Qt repaint the canvas when the pointer enters or leaves, so the paint hook runs
    // again at both moments.
    setAttribute(Qt::WA_Hover, true);
}

void PaintCanvas::SetBackdrop(const QImage& backdrop)
{
    m_backdrop = backdrop;
    update();
}

// Draws the backdrop first and then lets the hook draw over it. With no hook the backdrop alone is
// shown.
void PaintCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(0, 0, m_backdrop);
    if (!m_paint)
        return;
    // The painter lives only for this call, so the pointer is lent to the hook through Graphics()
    // and taken back right after. A pointer kept longer would refer to a destroyed painter.
    m_painter = &painter;
    m_paint();
    m_painter = nullptr;
}

// The hook gets whole-pixel coordinates relative to the canvas and decides by its result who owns
// the press: true keeps it here, while false or no hook ignores the event, so that Qt offers it to
// the parent widget.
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
    // Columns 1 to 3 are storage only: Cell and SetCell reach them, but the user never sees them.
    for (int c = 1; c < kCells; ++c)
        setColumnHidden(c, true);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A double click is left to the DoubleClick event's handler; otherwise the tree would open or
    // close the folder as well.
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A closed folder has no children: they are listed afresh at the next
    // opening. Connected first, so the collapse handler sees them gone.
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { qDeleteAll(item->takeChildren()); });
    // Every row is one line of the same font and picture size: the view
    // then places a row without measuring the rows above it.
    setUniformRowHeights(true);
    // Insertions are heard after they happen and removals before, so in both cases the items
    // concerned can still be walked through their parent.
    QAbstractItemModel* rows = model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &HelpListBox::rowsAdded);
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, &HelpListBox::rowsGoing);
    // These signals do not say simply which rows moved where, so the order is read again at the
    // next look-up instead of being patched.
    const auto wholesale = [this] { m_stale = true; };
    connect(rows, &QAbstractItemModel::modelReset, this, wholesale);
    connect(rows, &QAbstractItemModel::layoutChanged, this, wholesale);
    connect(rows, &QAbstractItemModel::rowsMoved, this, wholesale);
}

// The tree's own destructor empties the model after this part of the
// object is gone: the row bookkeeping must not hear of it.
HelpListBox::~HelpListBox()
{
    // This covers the handlers connected to the model; they would otherwise touch the vector and
    // hashes after those were destroyed.
    QObject::disconnect(model(), nullptr, this, nullptr);
}

// Appends the item and then its descendants, parents before children, which is the display order.
// The subtree's size is the growth of `out`: a folder with two pages that starts at position 5
// leaves 8 entries, so its count is 8 - 5 = 3.
void HelpListBox::collect(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out)
{
    const size_t at = out.size();
    out.push_back(item);
    for (int c = 0; c < item->childCount(); ++c)
        collect(item->child(c), out);
    m_rowsUnder[item] = static_cast<int>(out.size() - at);
}

// Has to come before any use of m_rows, since a stale vector may still hold pointers to deleted
// items. It is const because the const look-ups call it, which is why the caches are mutable and
// `collect` is reached through a cast.
void HelpListBox::rebuildIfStale() const
{
    if (!m_stale)
        return;
    auto* self = const_cast<HelpListBox*>(this);
    m_rows.clear();
    m_rowHint.clear();
    m_rowsUnder.clear();
    m_hintsExact = 0;
    m_stale = false;
    for (int i = 0; i < topLevelItemCount(); ++i)
        self->collect(topLevelItem(i), m_rows);
}

// Works out where the new items belong in the flat vector and splices in their whole subtrees. The
// vector and the counts still describe the state before the insertion here, whereas the tree
// already holds the new children.
void HelpListBox::rowsAdded(const QModelIndex& parentIndex, int first, int last)
{
    if (m_stale)
        return;
    QTreeWidgetItem* parent = itemFromIndex(parentIndex);
    const auto childAt = [&](int i) { return parent ? parent->child(i) : topLevelItem(i); };
    const int children = parent ? parent->childCount() : topLevelItemCount();
    // The new rows go before the next sibling, or after the parent's rows.
    int at = static_cast<int>(m_rows.size());
    // With top-level rows A, B, C and two rows put before C, `last` is 3 and the next sibling is
    // child 4, which is C. C is still at 2 in the vector, so the new rows go in at 2 and C ends at
    // 4. Under a parent at row 4 whose subtree counts 3, appended children go in at 7.
    if (last + 1 < children)
        at = RowOf(childAt(last + 1));
    else if (parent)
        at = RowOf(parent) < 0 ? -1 : RowOf(parent) + m_rowsUnder.value(parent);
    if (at < 0) {
        // A neighbour that the vector does not know means there is no sure place to insert, so
        // everything is read afresh later.
        m_stale = true;
        return;
    }
    std::vector<QTreeWidgetItem*> added;
    for (int i = first; i <= last; ++i)
        collect(childAt(i), added);
    m_rows.insert(m_rows.begin() + at, added.begin(), added.end());
    // Each ancestor's subtree has grown too. Leaving one out would put later children appended
    // under it at the wrong row.
    for (QTreeWidgetItem* up = parent; up; up = up->parent())
        m_rowsUnder[up] += static_cast<int>(added.size());
    // Rows from `at` on have shifted, so their hints can no longer be relied on; those before it
    // are untouched.
    m_hintsExact = std::min(m_hintsExact, static_cast<size_t>(at));
}

// Siblings that follow one another fill one unbroken run with all their descendants, so a single
// erase removes them. For a folder at row 2 with three childless rows, removing them gives `at` 3
// and `count` 3: rows 3 to 5 go and the folder's own count falls from 4 to 1.
void HelpListBox::rowsGoing(const QModelIndex& parentIndex, int first, int last)
{
    if (m_stale)
        return;
    QTreeWidgetItem* parent = itemFromIndex(parentIndex);
    const auto childAt = [&](int i) { return parent ? parent->child(i) : topLevelItem(i); };
    const int at = RowOf(childAt(first));
    if (at < 0) {
        m_stale = true;
        return;
    }
    size_t count = 0;
    for (int i = first; i <= last; ++i)
        count += static_cast<size_t>(m_rowsUnder.value(childAt(i)));
    const auto from = m_rows.begin() + at;
    // The end is capped at the vector's size, so the erase cannot run past it whatever the counts
    // add up to.
    const auto to = from + static_cast<std::ptrdiff_t>(std::min(count, m_rows.size() - static_cast<size_t>(at)));
    // The items may be deleted next, so no entry keyed by their addresses may stay behind for a
    // later item at the same address.
    for (auto it = from; it != to; ++it) {
        m_rowHint.remove(*it);
        m_rowsUnder.remove(*it);
    }
    m_rows.erase(from, to);
    for (QTreeWidgetItem* up = parent; up; up = up->parent())
        m_rowsUnder[up] -= static_cast<int>(count);
    m_hintsExact = std::min(m_hintsExact, static_cast<size_t>(at));
}

int HelpListBox::RowCount() const
{
    rebuildIfStale();
    return static_cast<int>(m_rows.size());
}

QTreeWidgetItem* HelpListBox::Row(int row) const
{
    rebuildIfStale();
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    return m_rows[static_cast<size_t>(row)];
}

// Compares addresses only and never looks inside the item, and gives -1 for null or an item not in
// the list.
int HelpListBox::RowOf(const QTreeWidgetItem* item) const
{
    rebuildIfStale();
    if (!item)
        return -1;
    // A hint counts only if the vector still has the item at that row. Say ten rows had exact
    // hints and two were inserted at 4: the item once at 6 is now at 8, its hint fails, and the
    // scan from 4 repairs the hints up to row 8.
    const auto hint = m_rowHint.constFind(item);
    if (hint != m_rowHint.constEnd() && static_cast<size_t>(*hint) < m_rows.size()
        && m_rows[static_cast<size_t>(*hint)] == item)
        return *hint;
    // Every row above m_hintsExact has its hint right, so the item lies
    // further on; the hints are brought up to date on the way.
    for (size_t row = m_hintsExact; row < m_rows.size(); ++row) {
        m_rowHint[m_rows[row]] = static_cast<int>(row);
        m_hintsExact = row + 1;
        if (m_rows[row] == item)
            return static_cast<int>(row);
    }
    // By now every hint is exact, so a second look-up of an unknown item ends without scanning.
    return -1;
}

bool HelpListBox::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    // Only a title cut off by the list's edge needs its tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    // Over empty space the index is invalid, `cut` stays false and a tooltip still showing is
    // hidden.
    const QModelIndex index = indexAt(help->pos());
    const QRect shown = visualRect(index);
    bool cut = false;
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // The delegate's hint is the width the picture and title would like, compared with the
        // cell's width after indentation. A title needing 180 pixels in a cell of 150 is cut.
        cut = itemDelegateForIndex(index)->sizeHint(option, index).width() > shown.width();
    }
    if (cut)
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), shown);
    else
        QToolTip::hideText();
    // The event is reported as handled in either case, so the tree's own tooltip handling does not
    // run.
    return true;
}

void HelpListBox::DeleteAllRows()
{
    // Clearing resets the model, which marks the vector stale; the next look-up finds no items and
    // empties the caches.
    clear();
}

int HelpListBox::AddRow(const QString& text, bool folder, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    // SetExpanded later tells folders by this same policy, so a row added without it cannot be
    // opened through SetExpanded.
    if (folder)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // A row appended at the top level is the last in the vector, so if the other hints are exact
    // this takes one step.
    return RowOf(item);
}

// A row number out of range gives an empty text, which looks the same as an empty cell.
QString HelpListBox::Cell(int row, int column) const
{
    const QTreeWidgetItem* item = Row(row);
    return item ? item->text(column) : QString();
}

void HelpListBox::SetCell(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = Row(row))
        item->setText(column, text);
}

QVariant HelpListBox::CellTag(int row, int column) const
{
    const QTreeWidgetItem* item = Row(row);
    return item ? item->data(column, Qt::UserRole) : QVariant();
}

// The tag is kept under the user role, apart from the cell's text, so setting one leaves the other
// alone. A row number out of range is ignored.
void HelpListBox::SetCellTag(int row, int column, const QVariant& tag)
{
    if (QTreeWidgetItem* item = Row(row))
        item->setData(column, Qt::UserRole, tag);
}

// Remembers one picture only: a run of rows sharing it builds the icon once, while rows
// alternating between two pictures build one at each change. A null picture gives an empty icon.
const QIcon& HelpListBox::iconOf(const PictureRef& picture)
{
    if (picture != m_lastPicture) {
        m_lastPicture = picture;
        m_lastIcon = picture ? picture->ToIcon() : QIcon();
    }
    return m_lastIcon;
}

void HelpListBox::SetRowPicture(int row, const PictureRef& picture)
{
    if (QTreeWidgetItem* item = Row(row))
        item->setIcon(0, iconOf(picture));
}

void HelpListBox::AddRows(const std::vector<RowCells>& rows, const PictureRef& picture)
{
    if (rows.empty())
        return;
    // Made apart from the list, the rows announce themselves once, not
    // once per cell.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const RowCells& cells : rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < kCells; ++c)
            item->setText(c, cells[static_cast<size_t>(c)]);
        if (picture)
            item->setIcon(0, iconOf(picture));
        items.append(item);
    }
    // The tree takes ownership of the items here and announces them as one range: 500 rows put
    // into an empty list reach rowsAdded once, as 0 to 499.
    addTopLevelItems(items);
}

bool HelpListBox::Expanded(int row) const
{
    const QTreeWidgetItem* item = Row(row);
    return item && item->isExpanded();
}

// Does nothing for rows that are not folders or are already in the wanted state, so no expand or
// collapse event is raised without a change.
void HelpListBox::SetExpanded(int row, bool open)
{
    QTreeWidgetItem* item = Row(row);
    if (item && item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator && item->isExpanded() != open)
        item->setExpanded(open);
}

int HelpListBox::ListIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : RowOf(selected.front());
}

void HelpListBox::SetSelected(int row, bool selected)
{
    QTreeWidgetItem* item = Row(row);
    if (!item || item->isSelected() == selected)
        return;
    // Selecting also makes the row current and replaces the old selection in one command.
    // Deselecting leaves the current row where it is.
    if (selected)
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    else
        item->setSelected(false);
}

void HelpListBox::ScrollToTop(int row)
{
    if (QTreeWidgetItem* item = Row(row))
        scrollToItem(item, QAbstractItemView::PositionAtTop);
}

namespace {

// Gives null for an object of another class; the bind functions below rely on getting the object
// their own `create` made.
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

// These types match, in number and order, what the list's bind passes on: row, column, x and y for
// a click, the row alone for opening and closing.
QList<QMetaType> listArgs(const QString& event)
{
    const QMetaType i = QMetaType::fromType<int>();
    if (event == QLatin1String("CellClick"))
        return {i, i, i, i};
    if (event == QLatin1String("CollapseRow") || event == QLatin1String("ExpandRow"))
        return {i};
    return {};
}

} // namespace

QImage Compose(const Picture* picture, const Picture* mask, QSize size, qreal ratio)
{
    // The sharp copies where the screen has the pixels for them and both
    // the picture and its mask have one, so that they match pixel for pixel.
    const bool sharp = ratio >= 1.5 && picture && !picture->Sharp().isNull() && (!mask || !mask->Sharp().isNull());
    // With sharp copies a size of 20 by 20 becomes 40 by 40 pixels at ratio 2, still drawn in 20
    // by 20 units. If only the picture or only the mask has a sharp copy, both use the plain one.
    const int pixels = sharp ? 2 : 1;
    QImage out(size * pixels, QImage::Format_ARGB32);
    out.setDevicePixelRatio(pixels);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn; with no
    // picture this clear image is the result.
    out.fill(Qt::transparent);
    if (!picture)
        return out;
    // The painter is a temporary that ends with this statement, so drawing is finished before the
    // mask changes the pixels.
    QPainter(&out).drawImage(0, 0, picture->DrawnAt(pixels));
    if (mask)
        ApplyMask(out, sharp ? mask->Sharp() : mask->Image());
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
        // The property is accepted but its value is not used: the canvas keeps the focus policy
        // set by its constructor.
        s.apply = [](QWidget*, const QString& n, const QVariant&) { return n == QLatin1String("AcceptFocus"); };
        // Paint and press are single hooks, so binding either again replaces the earlier handler,
        // whereas enter and exit are signals and gather handlers. An unknown event name gives
        // false.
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
            // A value that cannot be read as a number becomes 0.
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
                    // The click signal carries no position, so the pointer's present place is
                    // taken, relative to the visible area and not to the scrolled content.
                    const QPoint at = l->viewport()->mapFromGlobal(QCursor::pos());
                    call({l->RowOf(item), column, at.x(), at.y()});
                });
            } else if (e == QLatin1String("ExpandRow")) {
                QObject::connect(l, &QTreeWidget::itemExpanded, l,
                                 [l, call](QTreeWidgetItem* item) { call({l->RowOf(item)}); });
            } else if (e == QLatin1String("CollapseRow")) {
                // The children have left the vector by now, but they lay below the folder, so its
                // own number is unchanged. Closing row 3 with five rows under it keeps it at 3,
                // and the next row moves from 9 to 4.
                QObject::connect(l, &QTreeWidget::itemCollapsed, l,
                                 [l, call](QTreeWidgetItem* item) { call({l->RowOf(item)}); });
            } else {
                return false;
            }
            return true;
        };
        s.dumpText = [](const QWidget* w) {
            auto* l = as<HelpListBox>(const_cast<QWidget*>(w));
            QStringList rows;
            // Visits children of open folders too, parents first, and gives only the shown titles,
            // such as "A|B|C".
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
            // Without this, Enter in a dialog could press the button.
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
