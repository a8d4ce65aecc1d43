#pragma once
// A tab panel whose pages cover the whole panel, tab strip included, so
// that controls placed in window coordinates land exactly where they are
// stored (QTabWidget insets its pages by the strip and a frame). The strip
// is drawn over the top of the pages; stored layouts leave room for it.

#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <vector>

class QPainter;
class QTabBar;

namespace platform {

class TabPanel : public QWidget {
    Q_OBJECT
public:
    explicit TabPanel(QWidget* parent = nullptr);

    // The captions, one page per caption. Pages already made are kept.
    void SetCaptions(const QStringList& captions);
    // A new page captioned `caption` at `index` (0-based; clamped to the
    // ends); the pages from there on, with their controls, move one place
    // on and the selected page stays selected.
    QWidget* Insert(int index, const QString& caption);
    QStringList Captions() const;

    // The selected page, 0-based.
    int Value() const;
    void SetValue(int value);

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Page `value` (0-based), or nullptr.
    QWidget* Page(int value) const;
    QTabBar* TabBar() const { return m_bar; }

    // The colour the style fills a page with (Fusion draws it from the
    // palette's Button role, lighter than the window); on `palette`, that
    // of a control on a page, which it shares with the panel.
    QColor PageColour() const { return PageColour(palette()); }
    QColor PageColour(const QPalette& palette) const;

    // Make every page cover the panel again (called after a resize, also
    // while the panel is hidden and gets no resize event).
    void SyncPages();

signals:
    // The selected page changed, by the user or by code.
    void Change(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showCurrent();
    void drawFrame(QPainter& painter, QRect rect, const QPalette& palette) const;

    QTabBar* m_bar;
    std::vector<QWidget*> m_pages;
};

} // namespace platform
