#pragma once
// The help window: the page view beside a list pane with three tabs
// (contents, index, search), a toolbar with Back, Next, History, Home and
// Print, and the list buttons. Its 26 controls are built from the table in
// CorvaneViewerLayout.cpp by the shared window builder and reached only
// through the accessors below; handlers are named after their control and
// event. Only the engine's Run makes one (CorvaneEngine.h).
//
// Where the code lies:
//   CorvaneViewer.cpp        class, lifecycle, start-up, page loading,
//                            history, tab switching
//   CorvaneViewerLayout.cpp  the control table and the layout build
//   CorvaneViewerLinks.cpp   the page view's events and topic selection
//   CorvaneViewerLists.cpp   the contents, index and search members

#include "help/HelpControls.h"
#include "help/HelpPageText.h"
#include "help/Pictures.h"
#include "help/HelpView.h"

#include <QAction>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace platform {
class WindowBuilder;
} // namespace platform

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

class CorvaneViewer;

// One item of the history pop-up menu: a page and its title. Chosen, it
// shows its page in the window that built the menu.
class CorvaneHistory : public QAction {
    Q_OBJECT
public:
    CorvaneHistory(CorvaneViewer* owner, QObject* parent);
    void Constructor(const QString& title, const QString& file);
    // Runs when the item is chosen; true in every case.
    virtual bool Action();
    bool Acted() const { return m_acted; }

    QString mPageTitle;
    QString mPageFile;

private:
    QPointer<CorvaneViewer> m_owner;
    bool m_acted = false;
};

class CorvaneViewer : public QWidget {
    Q_OBJECT
public:
    enum class ToolButton { Back, Next, History, Home, Print };

    CorvaneViewer();
    ~CorvaneViewer() override;

    // --- settings copied in by the engine -------------------------------
    PictureRef IconCategory;
    PictureRef IconPage;
    QString HelpFolder; // absolute path; empty: none
    QString PrintSettings;
    QString FontName;
    QString HomePage; // absolute path of the home page; empty: none
    QString AltFont;
    bool StartError = false;
    PictureRef IconCategoryOpen;
    bool UseVirtualVolume = false;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    qint64 FontSize = 0;

    // --- history (read by tests; written only by the window) ------------
    // Index 0 is the front; the last entry (no file, empty title) closes
    // the arrays and is never shown.
    qint64 HistoryNum = 0;
    std::vector<QString> HistoryFile{QString()};
    QStringList HistoryTitle{QString()};
    bool IsBackHistory = false;
    bool IsNextHistory = false;
    // A load the window started is under way (until it ends or another
    // load replaces it).
    bool IsCVLink = false;
    QPointer<QMenu> CvHistoryMenu;

    // --- other window state ---------------------------------------------
    std::unique_ptr<pugi::xml_document> tocxml;
    std::unique_ptr<pugi::xml_document> indexml;
    qint64 RowsAdded = 0;
    qint64 FirstRow = 0;
    QColor LightShade = QColor(Qt::black);
    QColor DarkShade = QColor(Qt::black);
    qint64 viewcheck = 0;

    // --- public operations ------------------------------------------------
    virtual void CustomizeHelp();
    virtual void OpenPage(const QString& page);
    virtual void OpenSearch(const QString& term);
    virtual void LoadHistoryTopic(const QString& title, const QString& page);

    // --- control accessors ----------------------------------------------
    help::PaintCanvas* TopNavSpacer() const;
    help::PaintCanvas* TopNavBar() const;
    help::PaintCanvas* BtnBack() const;
    help::PaintCanvas* BtnNext() const;
    help::PaintCanvas* BtnHome() const;
    help::PaintCanvas* BtnPrint() const;
    help::PaintCanvas* BtnHistory() const;
    help::PagePanel* HelpTabs() const;
    platform::TextField* SearchField() const;
    help::HelpListBox* HelpList() const;
    help::HelpListBox* SearchList() const;
    QPushButton* SearchBtn() const;
    platform::TextField* IndexField() const;
    help::HelpListBox* IndexList() const;
    help::PaintCanvas* VertGrabber() const;
    QLabel* StatusLabel() const;
    help::HelpView* HelpView() const;
    help::PaintCanvas* BtnContents() const;
    help::PaintCanvas* BtnIndex() const;
    help::PaintCanvas* BtnSearch() const;
    help::PaintCanvas* BtnSmaller() const;
    help::PaintCanvas* BtnLarger() const;
    help::PaintCanvas* BtnUp() const;
    help::PaintCanvas* BtnDown() const;
    help::PaintCanvas* BtnCollapse() const;
    help::PaintCanvas* BtnExpand() const;

    platform::WindowBuilder& Builder() const { return *m_builder; }
    // The page file the view shows (or the base of the text it shows).
    QString CurrentPage() const { return HelpView() ? HelpView()->CurrentFile() : QString(); }
    // The window has been closed (it is deleted later).
    bool IsClosed() const { return m_closed; }

    // The page's reference as the contents file writes it: its path
    // relative to the help folder, names joined by "/", no escapes.
    QString TopicSourceOf(const QString& file) const;
    // The title the history gives `file`: its name in the contents file,
    // else its file name.
    QString TitleOf(const QString& file);

public slots:
    // --- control events ---------------------------------------------------
    // Toolbar and history navigation.
    void TopNavSpacer_Paint(help::PaintCanvas* canvas);
    void TopNavBar_Paint(help::PaintCanvas* canvas);
    bool BtnBack_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnBack_MouseEnter(help::PaintCanvas* canvas);
    void BtnBack_MouseExit(help::PaintCanvas* canvas);
    bool BtnNext_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnNext_MouseEnter(help::PaintCanvas* canvas);
    void BtnNext_MouseExit(help::PaintCanvas* canvas);
    bool BtnHome_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnHome_MouseEnter(help::PaintCanvas* canvas);
    void BtnHome_MouseExit(help::PaintCanvas* canvas);
    bool BtnPrint_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnPrint_MouseEnter(help::PaintCanvas* canvas);
    void BtnPrint_MouseExit(help::PaintCanvas* canvas);
    bool BtnHistory_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnHistory_MouseEnter(help::PaintCanvas* canvas);
    void BtnHistory_MouseExit(help::PaintCanvas* canvas);

    // Contents, index and search (CorvaneViewerLists.cpp).
    void HelpTabs_Change(help::PagePanel* panel);
    bool SearchField_KeyDown(platform::TextField* field, const QString& key);
    bool HelpList_CellClick(help::HelpListBox* list, int row, int column, int x, int y);
    void HelpList_CollapseRow(help::HelpListBox* list, int row);
    void HelpList_DoubleClick(help::HelpListBox* list);
    void HelpList_ExpandRow(help::HelpListBox* list, int row);
    void SearchList_Change(help::HelpListBox* list);
    void SearchBtn_Action(QPushButton* button);
    void IndexField_TextChange(platform::TextField* field);
    void IndexList_Change(help::HelpListBox* list);

    // List buttons (CorvaneViewerLists.cpp).
    void BtnUp_Paint(help::PaintCanvas* canvas);
    void BtnDown_Paint(help::PaintCanvas* canvas);
    void BtnCollapse_Paint(help::PaintCanvas* canvas);
    void BtnExpand_Paint(help::PaintCanvas* canvas);
    bool BtnUp_MouseDown(help::PaintCanvas* canvas, int x, int y);
    bool BtnDown_MouseDown(help::PaintCanvas* canvas, int x, int y);
    bool BtnCollapse_MouseDown(help::PaintCanvas* canvas, int x, int y);
    bool BtnExpand_MouseDown(help::PaintCanvas* canvas, int x, int y);

    // Splitter.
    void VertGrabber_MouseEnter(help::PaintCanvas* canvas);
    void VertGrabber_MouseExit(help::PaintCanvas* canvas);

    // Page view (CorvaneViewerLinks.cpp).
    bool HelpView_CancelLoad(help::HelpView* view, const QString& url);
    void HelpView_DocumentComplete(help::HelpView* view, const QString& url);
    void HelpView_StatusChanged(help::HelpView* view, const QString& status);
    void HelpView_Error(help::HelpView* view, int errorNumber, const QString& errorMessage);

    // Tab buttons.
    bool BtnContents_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnContents_Paint(help::PaintCanvas* canvas);
    bool BtnIndex_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnIndex_Paint(help::PaintCanvas* canvas);
    bool BtnSearch_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnSearch_Paint(help::PaintCanvas* canvas);

    // List text size.
    void BtnSmaller_Paint(help::PaintCanvas* canvas);
    bool BtnSmaller_MouseDown(help::PaintCanvas* canvas, int x, int y);
    void BtnLarger_Paint(help::PaintCanvas* canvas);
    bool BtnLarger_MouseDown(help::PaintCanvas* canvas, int x, int y);

public:
    // --- window events -----------------------------------------------------
    bool Event_KeyDown(const QString& key);
    void Event_Resized();
    void Event_Close();
    void Event_Open();
    void Event_Deactivate();

    // --- private methods, reachable for tests ------------------------------
    // Has the view show `file` and returns at once; the window stays live
    // while the page is prepared. `then` runs when the load ends: shown
    // (true; a page or text asked `addHistory` for is entered in the
    // history first) or refused (false: the view's alert says why, and the
    // history is left as it was). A later load, of the window or of a
    // followed link, replaces this one: `then` never runs; and this one
    // replaces any before it, even when it ends at once. A file of no known
    // kind is passed over silently, as shown, at once; a missing one
    // silently, as not shown. False only when the view refused `file` at
    // once.
    bool LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& term,
                      std::function<void(bool shown)> then = {});
    void AddToHistory(const QString& page);
    void TabSelected(qint64 tab);
    void GetSelectedTopic(qint64 row, qint64 list);
    void PaintContents(bool selected);
    void PaintIndex(bool selected);
    void PaintSearch(bool selected);
    void PaintBack();
    void PaintNext();
    void PaintHome();
    void PaintPrint();
    void PaintHistory();
    // The history menu, built apart from its pop-up (nullptr: no menu,
    // as when there is nowhere to go).
    QMenu* BuildCvHistoryMenu();
    void AddCvHistoryMenu(const QString& title, const QString& page, qint64 index);
    void ShowCvHistoryMenu();
    // The toolbar's fill: the platform's dark bevel colour.
    QColor BarColour() const;
    void SetFontSize(qint64 size);
    void SetFontName(const QString& name);
    bool FontCheck(const QString& name) const;
    // The list pane's text size, read back from the status line.
    qint64 ListTextSize() const;
    // The splitter.
    bool IsCursorGrabbing(int x, int y) const;
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    void Event_MouseMove(int x, int y);
    // A control's place in window coordinates.
    QRect WindowRect(const QWidget* control) const;
    void ConfigureGraphics();

    // Contents, index and search (CorvaneViewerLists.cpp).
    void LoadTOC();
    // Reads the index file; its rows are listed by ListIndexRows.
    void ListIndex();
    // Lists the rows of the index read last, once: when the Index tab is
    // first chosen, or just after the window's first paint, so that a
    // long index does not hold back the first sight of the window.
    void ListIndexRows();
    void ListTOC(const QString& page);
    qint64 ListTOCFolder(pugi::xml_node node, qint64 row);
    void SelectListTopic(const QString& page);
    void SelectListDig(const QString& title);
    void StartSearch();
    void SearchTOC(const QString& term);
    // Whether page texts are still being read ahead of the first search.
    bool ReadingAhead() const { return m_readAhead.isActive(); }
    bool SearchPage(const QString& term, const QString& source);
    QString SearchHighlight(const QString& term, const QString& page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _CreateControls0();
    template <class T>
    T* control(const char* name) const;
    void storeGeometry() const;
    // The toolbar buttons draw in their own paint pass from this state.
    enum class Edge { None, Frame, Cleared };
    help::PaintCanvas* toolCanvas(ToolButton button) const;
    bool toolActive(ToolButton button) const;
    void installToolPainters();
    void drawToolButton(ToolButton button);
    void paintTool(ToolButton button);
    void hoverTool(ToolButton button, bool entered);
    void drawTab(help::PaintCanvas* canvas, bool selected, bool leftLine, const Picture* icon,
                 const Picture* mask);

    platform::WindowBuilder* m_builder = nullptr;
    bool m_closed = false;
    // The book files' text, which their documents are parsed in.
    QByteArray m_tocText;
    QByteArray m_indexText;
    // The index rows' titles in row order, for the look-up as the user types.
    QStringList m_indexTitles;
    // The search's page texts, kept from one search to the next.
    help::PageTexts m_pageTexts;
    // After the first paint the page texts are read ahead in short slices
    // while the window is idle, so that the first search finds them read.
    // A search (which reads what is still missing) or the close stops it.
    void readAheadSlice();
    void stopReadingAhead();
    QTimer m_readAhead;
    bool m_readAheadStarted = false;
    QStringList m_readAheadSources;
    qsizetype m_readAheadNext = 0;
    bool m_indexRowsPending = false; // read, not listed yet
    bool m_indexRowsQueued = false;
    bool m_eventCommand = false;
    Edge m_toolEdge[5] = {};
    // Shows `page` (none: nothing) for Back, Next, Home and the history
    // menu; once it is shown, selects its contents row and runs `shown`.
    // Refused, the history and the lists are left as they were.
    void showHistoryPage(const QString& page, bool addHistory, std::function<void()> shown = {});
    // Lists the contents at once and shows a window's first page (none:
    // nothing), its hits of `term` marked when `highlight`; once it is
    // shown, it is entered in the history and its contents row selected.
    void showFirstPage(const QString& page, bool highlight, const QString& term);
    // The end of the view's load `load`, shown or not.
    void loadEnded(quint64 load, bool shown);
    // Selects the contents row of the page shown (none: no row), in place
    // of a row picked for a page that was not shown.
    void selectShownTopic();
    // Drops the page the view is preparing and what was to run when the
    // window's load of it ended.
    void dropPendingLoad();
    // The window's own load under way (0: none), the window's last load,
    // and what runs when the former ends.
    quint64 m_windowLoad = 0;
    quint64 m_lastWindowLoad = 0;
    std::function<void(bool)> m_loadEnds;
    void drawSizeButton(help::PaintCanvas* canvas, const Picture* picture, bool larger);
    void setWindowRect(QWidget* control, const QRect& rect);
    void applySplitter(int p);
    int m_splitter = -1; // -1: the stored layout, never dragged
    bool m_dragging = false;
};
