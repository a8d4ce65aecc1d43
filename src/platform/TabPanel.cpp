#include "platform/TabPanel.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

namespace platform {
namespace {

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp to the one before, wherever the focus is in the panel;
// pages that cannot be chosen are passed over, the ends wrap round.
void addPageKeys(QWidget* panel, QTabBar* bar)
{
    const auto step = [bar](int by) {
        const int count = bar->count();
        for (int i = 1; i < count; ++i) {
            const int page = ((bar->currentIndex() + by * i) % count + count) % count;
            if (bar->isTabEnabled(page) && bar->isTabVisible(page)) {
                bar->setCurrentIndex(page);
                return;
            }
        }
    };
    const struct {
        QList<QKeySequence> keys;
        int by;
    } rows[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const auto& row : rows) {
        auto* keys = new QShortcut(panel);
        keys->setKeys(row.keys);
        keys->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(keys, &QShortcut::activated, panel, [step, by = row.by] { step(by); });
    }
}

// The strip's tabs drawn as a tab widget's: the current one in its page's
// colour, joined to it. Without the frame a style fills the current tab
// with the window's colour, which on a dark palette is the other tabs'.
class PageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override
    {
        QTabBar::initStyleOption(option, tabIndex);
        option->features |= QStyleOptionTab::HasFrame;
    }
};

} // namespace

TabPanel::TabPanel(QWidget* parent)
    : QWidget(parent)
    , m_bar(new PageTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(false);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_bar);
    addPageKeys(this, m_bar);
    connect(m_bar, &QTabBar::currentChanged, this, [this](int value) {
        showCurrent();
        emit Change(value);
    });
}

void TabPanel::SetCaptions(const QStringList& captions)
{
    const QSignalBlocker block(m_bar);
    while (m_bar->count() > 0)
        m_bar->removeTab(m_bar->count() - 1);
    for (const QString& caption : captions)
        m_bar->addTab(caption);
    while (m_pages.size() < static_cast<size_t>(captions.size())) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("page%1").arg(m_pages.size()));
        m_pages.push_back(page);
    }
    SyncPages();
    showCurrent();
}

QWidget* TabPanel::Insert(int index, const QString& caption)
{
    index = std::clamp(index, 0, m_bar->count());
    {
        const QSignalBlocker block(m_bar);
        m_bar->insertTab(index, caption);
    }
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("page%1").arg(m_pages.size()));
    m_pages.insert(m_pages.begin() + std::min<size_t>(static_cast<size_t>(index), m_pages.size()), page);
    SyncPages();
    showCurrent();
    return page;
}

QStringList TabPanel::Captions() const
{
    QStringList captions;
    for (int i = 0; i < m_bar->count(); ++i)
        captions << m_bar->tabText(i);
    return captions;
}

int TabPanel::Value() const
{
    return m_bar->currentIndex();
}

void TabPanel::SetValue(int value)
{
    if (value >= 0 && value < m_bar->count())
        m_bar->setCurrentIndex(value);
}

QWidget* TabPanel::Page(int value) const
{
    if (value < 0 || value >= PageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(value)];
}

void TabPanel::SyncPages()
{
    for (QWidget* page : m_pages)
        page->setGeometry(rect());
    const QSize hint = m_bar->sizeHint();
    const int barWidth = std::min(hint.width(), width());
    m_bar->setGeometry((width() - barWidth) / 2, 0, barWidth, hint.height());
    m_bar->raise();
}

void TabPanel::resizeEvent(QResizeEvent*)
{
    SyncPages();
}

void TabPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_bar->setFont(font());
        SyncPages();
    }
    QWidget::changeEvent(event);
}

void TabPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(painter, rect(), palette());
}

void TabPanel::drawFrame(QPainter& painter, QRect rect, const QPalette& palette) const
{
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.palette = palette;
    const int barHeight = m_bar->sizeHint().height();
    frame.rect = rect.adjusted(0, barHeight / 2, 0, 0);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = m_bar->size();
    frame.tabBarRect = m_bar->geometry();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

QColor TabPanel::PageColour(const QPalette& palette) const
{
    // What the style draws follows from the style and the palette alone:
    // drawn once for each of them, on an image of a page's size, and the
    // colour well inside kept; every control on every page asks again
    // when the desktop changes.
    static QHash<QString, QColor> drawn;
    QString key = style()->name();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        key += QLatin1Char(' ') +
               QString::number(palette.color(QPalette::Active, static_cast<QPalette::ColorRole>(role)).rgba(), 16);
    if (const auto known = drawn.constFind(key); known != drawn.cend())
        return *known;
    const QSize area(200, 200);
    QImage image(area, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Active, QPalette::Window));
    {
        QPainter painter(&image);
        drawFrame(painter, image.rect(), palette);
    }
    const int barHeight = m_bar->sizeHint().height();
    const QColor page = image.pixelColor(area.width() / 2, std::min(area.height() - 1, (area.height() + barHeight) / 2));
    drawn.insert(key, page);
    return page;
}

void TabPanel::showCurrent()
{
    const int current = m_bar->currentIndex();
    for (int i = 0; i < PageCount(); ++i)
        m_pages[static_cast<size_t>(i)]->setVisible(i == current);
    m_bar->raise();
}

} // namespace platform
