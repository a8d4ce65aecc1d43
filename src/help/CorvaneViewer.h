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
#include "help/Pictures.h"
#include "help/HelpView.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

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
} // namespace pugi

class CorvaneViewer : public QWidget {
    Q_OBJECT
public:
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
    void LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& term);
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
    void SetFontSize(qint64 size);
    void SetFontName(const QString& name);
    void ConfigureGraphics();

    // Contents, index and search (CorvaneViewerLists.cpp).
    void LoadTOC();
    void ListIndex();
    void ListTOC(const QString& page);
    QString SearchHighlight(const QString& term, const QString& page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _CreateControls0();
    template <class T>
    T* control(const char* name) const;
    void storeGeometry() const;

    platform::WindowBuilder* m_builder = nullptr;
    bool m_closed = false;
    bool m_eventCommand = false;
};
