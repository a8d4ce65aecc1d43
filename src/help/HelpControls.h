#pragma once
// The help window's control kinds that the shared builder lacks: a canvas
// the window draws in its paint pass, with press, enter and exit events and
// an optional backdrop; a page panel without tabs of its own; the
// hierarchical list with hidden cells; a picture push button. RegisterKinds
// makes them known to the builder as "HelpCanvas", "PagePanel", "Listbox"
// and "BevelButton" (the page view "HTMLViewer" is in HelpView.h).

#include "help/Pictures.h"
#include "platform/Controls.h"
#include "platform/TabPanel.h"

#include <QImage>
#include <QPushButton>
#include <QTreeWidget>

#include <QHash>
#include <QIcon>

#include <array>
#include <functional>
#include <vector>

class QPainter;

namespace help {

class PaintCanvas : public platform::Canvas {
    Q_OBJECT
public:
    explicit PaintCanvas(QWidget* parent = nullptr);

    // The drawing surface while the canvas paints (nullptr otherwise).
    QPainter* Graphics() const { return m_painter; }

    // Shown under whatever the paint handler draws; a null image: none.
    void SetBackdrop(const QImage& backdrop);
    QImage Backdrop() const { return m_backdrop; }

    void SetPaintHook(std::function<void()> hook) { m_paint = std::move(hook); }
    void SetMouseDownHook(platform::MouseDownHook hook) { m_mouseDown = std::move(hook); }

signals:
    void MouseEnter();
    void MouseExit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPainter* m_painter = nullptr;
    QImage m_backdrop;
    std::function<void()> m_paint;
    platform::MouseDownHook m_mouseDown;
};

// Three pages and no tabs: code chooses the page shown.
class PagePanel : public platform::TabPanel {
    Q_OBJECT
public:
    explicit PagePanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The lists of the help window: hierarchical rows with one shown column
// (column 0) and hidden cells in columns 1 to 3. Rows are numbered from 0
// in display order. A folder row has its open control also while empty;
// opening it raises the expand event at once (its handler adds the
// children), closing it removes its children before the collapse event.
// The rows are kept in display order beside the items, so a row is found
// by its number, and a number by its row, without walking the list; a
// title wider than the list shows whole in a tooltip.
class HelpListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit HelpListBox(QWidget* parent = nullptr);
    ~HelpListBox() override;

    static constexpr int kCells = 4;

    int RowCount() const;
    QTreeWidgetItem* Row(int row) const; // nullptr outside the rows
    int RowOf(const QTreeWidgetItem* item) const;
    void DeleteAllRows();
    // Appends a row at the top level, or as the last child of `parent`;
    // gives its row number.
    int AddRow(const QString& text, bool folder, QTreeWidgetItem* parent = nullptr);
    // Appends rows (not folders) at the top level in one insertion, each
    // with its texts by cell (cell 0 the title shown) and `picture`: a
    // long list is filled at the cost of one row's bookkeeping.
    using RowCells = std::array<QString, kCells>;
    void AddRows(const std::vector<RowCells>& rows, const PictureRef& picture);

    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // An object a row carries with one of its cells.
    QVariant CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const QVariant& tag);
    void SetRowPicture(int row, const PictureRef& picture);

    bool Expanded(int row) const;
    void SetExpanded(int row, bool open);

    // The selected row; -1 when none.
    int ListIndex() const;
    // Every change of the selection is reported by the Change event.
    void SetSelected(int row, bool selected);
    // Scrolls so that `row` is the top row shown, as far as the list can.
    void ScrollToTop(int row);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void rowsAdded(const QModelIndex& parent, int first, int last);
    void rowsGoing(const QModelIndex& parent, int first, int last);
    void collect(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out);
    void rebuildIfStale() const;

    // Every item in display order (a closed folder has no children).
    mutable std::vector<QTreeWidgetItem*> m_rows;
    // The row each item had when last seen; exact for rows below
    // m_hintsExact, checked against m_rows for the others.
    mutable QHash<const QTreeWidgetItem*, int> m_rowHint;
    mutable size_t m_hintsExact = 0;
    // The rows of each item's subtree, itself included.
    mutable QHash<const QTreeWidgetItem*, int> m_rowsUnder;
    // The items were rearranged wholesale: the order is read afresh.
    mutable bool m_stale = false;
    // The icon of `picture`, made once for every row that shows it.
    const QIcon& iconOf(const PictureRef& picture);
    // The icon made last, for the picture it was made of.
    PictureRef m_lastPicture;
    QIcon m_lastIcon;
};

// `picture` drawn through `mask` (black lets it through, white hides it)
// into a fresh 32-bit picture of `size`; no mask lets everything through.
// The toolbar and tab buttons compose their pictures this way; on a screen
// of device pixel ratio `ratio` 1.5 or more, from the sharp copies.
QImage Compose(const Picture* picture, const Picture* mask, QSize size, qreal ratio = 1);

// Registers the kinds above (once).
void RegisterKinds();

} // namespace help
