// Every window of the program on the desktops users set up: the desktop's
// font from 9 to 16 points (set as a platform theme sets it, before the
// windows are built), on screens down to 1280x720 at scales up to 2. Every
// text shows whole in its control at its font, and every control can be
// reached on the screen, scrolling where the window is larger than it.

#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "link/Globals.h"
#include "platform/OnScreen.h"
#include "support/HelpPages.h"
#include "support/HexWriter.h"
#include "support/ProgramWindows.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// The desktops: the font a user picks, in points (0: the desktop's
// default), and its family (empty: the default's).
struct Desktop {
    const char* name;
    double points;
    const char* family = "";
};
const Desktop kDesktops[] = {
    {"default font", 0}, {"9 pt", 9}, {"12 pt", 12}, {"14 pt", 14}, {"16 pt", 16},
    // A family wider and taller than the default sans serif.
    {"Bookman 11 pt", 11, "URW Bookman"},
    // A size whose pixels are no whole multiple of the design's 12.
    {"15 pt (20 px)", 15},
    // Monospace families, every letter as wide as the widest.
    {"DejaVu Sans Mono 9 pt", 9, "DejaVu Sans Mono"},
    {"Liberation Mono 9 pt", 9, "Liberation Mono"},
};

// Sets the application's font for the windows built meanwhile, as a
// platform theme sets the desktop's font.
class DesktopFont {
public:
    explicit DesktopFont(const Desktop& desktop) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        if (desktop.points > 0)
            font.setPointSizeF(desktop.points);
        if (*desktop.family)
            font.setFamilies({QString::fromLatin1(desktop.family)});
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(m_saved); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_saved;
};

// The controls the windows' tables made (Qt's own inner widgets aside).
QList<QWidget*> shownControls(QWidget& window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) && w->isVisibleTo(&window)
            && !w->isWindow() && w->width() > 0)
            controls << w;
    return controls;
}

// A caption as drawn: "&&" is "&", a single "&" marks the mnemonic.
QString drawn(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int widest(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

QString size(QSize s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// What does not fit, or an empty text.
QString textFault(QWidget& w)
{
    const QFontMetrics fm(w.font());
    const auto tooSmall = [&](const QString& text, QSize need, QSize room) {
        return need.width() <= room.width() && need.height() <= room.height()
                   ? QString()
                   : QStringLiteral("\"%1\" needs %2, has %3").arg(text, size(need), size(room));
    };
    if (auto* label = qobject_cast<QLabel*>(&w)) {
        const QString text = label->text();
        if (text.isEmpty() || (Qt::mightBeRichText(text) && label->textFormat() != Qt::PlainText))
            return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (const QString f = tooSmall(text, QSize(0, need), room.size()); !f.isEmpty())
                return f;
            // Wrapped text reads from the top: nothing lies over its lines.
            const QRect lines(label->geometry().topLeft(), QSize(label->width(), need));
            for (QAbstractButton* button : label->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                if (button->isVisibleTo(label->window()) && button->geometry().intersects(lines))
                    return QStringLiteral("\"%1\" lies under %2").arg(text, button->objectName());
            return {};
        }
        const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        return tooSmall(text, QSize(widest(fm, drawn(text)), lines * fm.height()), room.size());
    }
    if (auto* field = qobject_cast<QLineEdit*>(&w)) {
        const QString text = field->text().isEmpty() ? field->placeholderText() : field->displayText();
        if (text.isEmpty())
            return {};
        QStyleOptionFrame opt;
        opt.initFrom(field);
        opt.rect = field->rect();
        opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field) : 0;
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field)
                                   .marginsRemoved(field->textMargins());
        // A line edit keeps two pixels either side of its text.
        return tooSmall(text, QSize(fm.horizontalAdvance(text), fm.height()), contents.size() - QSize(4, 0));
    }
    if (auto* button = qobject_cast<QPushButton*>(&w)) {
        const QString text = drawn(button->text());
        if (text.isEmpty())
            return {};
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return tooSmall(text, QSize(fm.horizontalAdvance(text), fm.height()),
                        button->size() - QSize(2 * frame + 2, 2 * frame));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) { // check boxes, radio buttons
        if (button->text().isEmpty())
            return {};
        return tooSmall(drawn(button->text()), button->sizeHint(), button->size());
    }
    if (auto* group = qobject_cast<QGroupBox*>(&w)) {
        const QString title = drawn(group->title());
        if (title.isEmpty())
            return {};
        return tooSmall(title, QSize(fm.horizontalAdvance(title) + 12, 0), group->size());
    }
    if (auto* combo = qobject_cast<QComboBox*>(&w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        opt.currentText = combo->currentText();
        const QRect edit = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        int need = 0;
        for (int i = 0; i < combo->count(); ++i)
            need = std::max(need, fm.horizontalAdvance(combo->itemText(i)));
        return tooSmall(combo->currentText(), QSize(need, fm.height()), edit.size());
    }
    if (auto* panel = qobject_cast<platform::TabPanel*>(&w)) {
        const QTabBar* bar = panel->TabBar();
        return tooSmall(panel->Captions().join(QLatin1Char('|')), bar->sizeHint(), QSize(panel->width(), bar->height()));
    }
    if (auto* area = qobject_cast<QTextEdit*>(&w)) {
        // An area without a scroll bar shows all its lines.
        if (area->toPlainText().isEmpty() || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return {};
        const QSizeF doc = area->document()->size();
        return tooSmall(area->toPlainText(), QSize(0, qCeil(doc.height())), area->viewport()->size());
    }
    return {};
}

QString describe(const QString& what, const QWidget& w, const QString& fault)
{
    return QStringLiteral("%1: %2 (%3 px font) %4").arg(what, w.objectName()).arg(QFontInfo(w.font()).pixelSize()).arg(fault);
}

// Where a control cannot be seen: off its window even after scrolling to
// it. Controls the design itself puts beyond the window's content (parts
// kept out of sight) are not looked at.
QString reachFault(QWidget& window, QWidget& w)
{
    QWidget* ancestor = w.parentWidget();
    while (ancestor && ancestor != &window && !qobject_cast<QScrollArea*>(ancestor))
        ancestor = ancestor->parentWidget();
    auto* area = qobject_cast<QScrollArea*>(ancestor);
    QWidget* content = area ? area->widget() : &window;
    // The window's own rows (the first builder found, its own before any
    // pane's) say where its content is meant to be.
    const auto* builder = window.findChild<platform::WindowBuilder*>();
    QWidget* rows = builder && builder->Content() ? builder->Content() : content;
    const QRect design(QPoint(0, 0), builder ? builder->ContentDesignSize() : content->size());
    if (!rows->isAncestorOf(&w) || !design.contains(QRect(w.mapTo(rows, QPoint(0, 0)), w.size())))
        return {};
    QWidget* frame = &window;
    if (area) {
        // A control larger than the view (a log, a page) is reached part
        // by part; the others are seen whole.
        frame = area->viewport();
        if (&w == content || w.width() > frame->width() || w.height() > frame->height())
            return {};
        // Scrolled as a user scrolls to it: just far enough to see it all.
        const QRect wanted(w.mapTo(content, QPoint(0, 0)), w.size());
        const auto scroll = [](QScrollBar* bar, int from, int to, int view) {
            if (to > bar->value() + view)
                bar->setValue(to - view);
            if (from < bar->value())
                bar->setValue(from);
        };
        scroll(area->horizontalScrollBar(), wanted.left(), wanted.right() + 1, frame->width());
        scroll(area->verticalScrollBar(), wanted.top(), wanted.bottom() + 1, frame->height());
    }
    const QRect at(w.mapTo(frame, QPoint(0, 0)), w.size());
    if (!frame->rect().contains(at))
        return QStringLiteral("at %1,%2 %3 outside %4").arg(at.x()).arg(at.y()).arg(size(at.size()), size(frame->size()));
    return {};
}

void expectNone(const QStringList& faults)
{
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.mid(0, 60).join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(DesktopFit, EveryTextFitsItsControlAtEveryFont)
{
    QStringList faults;
    for (const Desktop& desktop : kDesktops) {
        const DesktopFont font(desktop);
        testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
            for (QWidget* control : shownControls(window))
                if (const QString fault = textFault(*control); !fault.isEmpty())
                    faults << describe(QStringLiteral("%1, %2").arg(QLatin1String(desktop.name), what), *control, fault);
        });
    }
    expectNone(faults);
}

TEST(DesktopFit, EveryControlCanBeReachedOnTheScreen)
{
    QStringList faults;
    for (const Desktop& desktop : kDesktops) {
        const DesktopFont font(desktop);
        testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
            // The editor's panes, shown on their own here, stand inside the
            // editor: only windows are placed on the screen.
            if (!qobject_cast<QDialog*>(&window) && !qobject_cast<QMainWindow*>(&window))
                return;
            const QString where = QStringLiteral("%1, %2").arg(QLatin1String(desktop.name), what);
            const QRect available = window.screen()->availableGeometry();
            const QSize framed = window.size().grownBy(platform::FrameMargins(&window));
            if (framed.width() > available.width() || framed.height() > available.height())
                faults << QStringLiteral("%1: the window (%2 framed) is larger than the screen's %3")
                              .arg(where, size(framed), size(available.size()));
            for (QWidget* control : shownControls(window))
                if (const QString fault = reachFault(window, *control); !fault.isEmpty())
                    faults << describe(where, *control, fault);
            // A window that scrolls one way keeps room for that scroll bar
            // and does not scroll the other way too.
            for (QScrollArea* area : window.findChildren<QScrollArea*>(QStringLiteral("ContentScroll"))) {
                const QSize sheet = area->widget()->minimumSize();
                const QSize room = window.screen()->availableGeometry().size().shrunkBy(platform::FrameMargins(&window));
                const int bar = area->verticalScrollBar()->sizeHint().width();
                const bool down = area->verticalScrollBar()->maximum() > 0;
                const bool across = area->horizontalScrollBar()->maximum() > 0;
                if ((down && across) && (sheet.width() + bar < room.width() || sheet.height() + bar < room.height()))
                    faults << QStringLiteral("%1: scrolls both ways, its sheet %2 on a screen of room %3")
                                  .arg(where, size(sheet), size(room));
            }
        });
    }
    expectNone(faults);
}

// A window keeps one text size: a row that names the design's own size
// (12 pixels) shows it at the desktop's size, as the rows that name none.
TEST(DesktopFit, AWindowKeepsOneTextSizeAtEveryFont)
{
    // The pixel size of every text control of every window at a desktop.
    const auto sizes = [](const Desktop& desktop) {
        const DesktopFont font(desktop);
        std::map<QString, int> out;
        testsupport::ForEachProgramWindow([&](const QString& what, QWidget& window) {
            for (QWidget* control : shownControls(window))
                out.emplace(what.section(QLatin1Char(','), 0, 0) + QLatin1Char(' ') + control->objectName(),
                            QFontInfo(control->font()).pixelSize());
        });
        return out;
    };
    const std::map<QString, int> design = sizes(kDesktops[0]);
    QStringList faults;
    for (const Desktop& desktop : {kDesktops[4], kDesktops[6]}) {
        const int desktopPixels = QFontInfo([&] {
                                      const DesktopFont font(desktop);
                                      return QApplication::font();
                                  }())
                                      .pixelSize();
        for (const auto& [control, pixels] : sizes(desktop))
            if (const auto at = design.find(control); at != design.end() && at->second == 12 && pixels != desktopPixels)
                faults << QStringLiteral("%1, %2: %3 px beside the desktop's %4 px")
                              .arg(QLatin1String(desktop.name), control)
                              .arg(pixels)
                              .arg(desktopPixels);
    }
    expectNone(faults);
}

// A font changed while a window is open: the window keeps the font and the
// measures it was built with, every text whole.
TEST(DesktopFit, AWindowOpenWhenTheFontChangesStaysWhole)
{
    QStringList faults;
    auto main = std::make_unique<Window1>();
    const DesktopFont font(kDesktops[6]);
    testsupport::VisitPages(QStringLiteral("main window"), *main, [&](const QString& what, QWidget& window) {
        for (QWidget* control : shownControls(window))
            if (const QString fault = textFault(*control); !fault.isEmpty())
                faults << describe(QStringLiteral("switched to 15 pt, %1").arg(what), *control, fault);
    });
    main->close();
    expectNone(faults);
}

// The help window opens where it was last (first: beside the main window,
// at its first size), and wholly on the screen: moved left and up as far
// as its frame needs, and made smaller only where it is larger than the
// screen's available area.
TEST(DesktopFit, TheHelpWindowOpensWithinTheScreen)
{
    const QString book = testsupport::TempRoot() + QStringLiteral("/DesktopFitHelp");
    ASSERT_TRUE(QDir().mkpath(book));
    ASSERT_TRUE(testsupport::WriteFile(book + "/cvtoc.xml", "<helpbook><chapter name=\"Start\">"
                                                            "<page name=\"Welcome\" source=\"home.htm\"/>"
                                                            "</chapter></helpbook>"));
    ASSERT_TRUE(testsupport::WriteFile(book + "/cvindex.xml",
                                       "<helpindex><topic name=\"Welcome\" source=\"home.htm\"/></helpindex>"));
    ASSERT_TRUE(testsupport::WriteFile(book + "/home.htm", "<html><body><h1>Welcome</h1></body></html>"));
    Globals::appHelpFolder = book;

    struct Stored {
        const char* name;
        QRect place; // empty: the first help window, beside the main window
    };
    const Stored cases[] = {
        {"beside the main window", {}},
        {"last moved past the right and bottom edges", QRect(600, 300, 700, 400)},
        {"last larger than the screen", QRect(40, 30, 3000, 2000)},
    };
    QStringList faults;
    for (const Desktop& desktop : {kDesktops[0], kDesktops[4]}) {
        const DesktopFont font(desktop);
        Window1 main;
        main.show();
        platform::DoEvents(-1);
        for (const Stored& stored : cases) {
            CorvaneGlobals::Corvane = std::make_unique<CorvaneEngine>(main.pos());
            if (!stored.place.isEmpty()) {
                CorvaneGlobals::CvHelpLeft = stored.place.x();
                CorvaneGlobals::CvHelpTop = stored.place.y();
                CorvaneGlobals::CvHelpWidth = stored.place.width();
                CorvaneGlobals::CvHelpHeight = stored.place.height();
            }
            const QSize size(static_cast<int>(CorvaneGlobals::CvHelpWidth), static_cast<int>(CorvaneGlobals::CvHelpHeight));
            CorvaneGlobals::Corvane->Run(book + "/home.htm");
            EXPECT_TRUE(testsupport::WaitForHelpPages());
            const QList<CorvaneViewer*> viewers = CorvaneGlobals::OpenViewers();
            ASSERT_EQ(viewers.size(), 1);
            CorvaneViewer* viewer = viewers.front();
            const QString where = QStringLiteral("%1, help window %2").arg(QLatin1String(desktop.name), QLatin1String(stored.name));
            const QRect available = viewer->screen()->availableGeometry();
            const QMargins frame = platform::FrameMargins(viewer);
            const QRect framed = viewer->geometry().marginsAdded(frame);
            if (!available.contains(framed))
                faults << QStringLiteral("%1: its frame %2,%3 %4 is not within the screen's %5")
                              .arg(where).arg(framed.x()).arg(framed.y()).arg(::size(framed.size()), ::size(available.size()));
            const QSize room = available.size().shrunkBy(frame);
            if (viewer->size() != size.boundedTo(room))
                faults << QStringLiteral("%1: %2 where it was %3 and the screen has room for %4")
                              .arg(where, ::size(viewer->size()), ::size(size), ::size(room));
            delete viewer;
        }
        CorvaneGlobals::Corvane.reset();
    }
    Globals::appHelpFolder.clear();
    expectNone(faults);
}
