// The help window's contents, index and search: the contents tree read
// from "cvtoc.xml" one level at a time and following the page on show,
// the index from "cvindex.xml" with its look-up by a typed beginning, the
// search over the contents' pages with its highlighting, topic selection
// from any of the three lists, and the four list buttons.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpBook.h"
#include "help/HelpControls.h"
#include "help/HelpFiles.h"
#include "help/HelpLinks.h"
#include "help/HelpPageText.h"
#include "help/HelpView.h"
#include "platform/Controls.h"
#include "platform/Prompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <pugixml.hpp>

namespace {

const QString kTocMissing = QStringLiteral(
    "Corvane cannot read the cvtoc.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Corvane.");
const QString kNoFile = QStringLiteral(
    "The requested file is either invalid or could not be found or there is not enough memory to open it.");
const QString kNoMatches = QStringLiteral("Sorry, No Matches Were Found.");

// Reads one book file into `doc`, parsed in place in `text`, which must
// live as long as the document; false after its alert. `format` names the
// file's format in the alert for a file that is not well-formed.
bool readBookFile(const QString& folder, const char* name, const char* format, pugi::xml_document& doc,
                  QByteArray& text)
{
    const QString file = QString::fromLatin1(name);
    help::FileBytes in = folder.isEmpty() ? help::FileBytes{help::ReadStatus::Missing, {}, {}}
                                          : help::ReadBookFile(QDir(folder).filePath(file), folder, help::kBookFileLimit);
    if (in.status == help::ReadStatus::TooLarge) {
        CorvaneGlobals::CVError(QStringLiteral("The %1 file is too large to be shown: %2")
                                    .arg(file, QDir(folder).filePath(file)));
        return false;
    }
    if (in.status != help::ReadStatus::Ok) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is located in "
                                               "the help folder and that it is compatible with Corvane.")
                                    .arg(file));
        return false;
    }
    // In place: a book's files are large, and a copy of one costs the
    // first open of the window its time.
    text = std::move(in.bytes);
    if (!doc.load_buffer_inplace(text.data(), static_cast<size_t>(text.size()))) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is a valid XML "
                                               "file that is compatible with Corvane's %2 format.")
                                    .arg(file, QString::fromLatin1(format)));
        return false;
    }
    return true;
}

// A chapter row carries its element with cell 1.
QVariant tagOf(pugi::xml_node node)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(node.internal_object()));
}

pugi::xml_node nodeOf(const QVariant& tag)
{
    return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(tag.value<quintptr>()));
}

bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The texts that ask for no search: empty, one blank, two blanks.
bool isBlankTerm(const QString& term)
{
    return term.isEmpty() || term == QLatin1String(" ") || term == QLatin1String("  ");
}

// The number of rows below `row` that belong to its subtree.
int subtreeRows(const help::HelpListBox* list, int row)
{
    int n = 0;
    if (const QTreeWidgetItem* item = list->Row(row))
        for (int c = 0; c < item->childCount(); ++c)
            n += 1 + subtreeRows(list, list->RowOf(item->child(c)));
    return n;
}

} // namespace

// --- contents -----------------------------------------------------------------

namespace {

// One contents row in the TopicRow layout, at the top level or as the last
// child of `parent`. Cell 1 names its place under its parent only.
void addTocRow(help::HelpListBox* list, const help::TocRow& r, QTreeWidgetItem* parent, const PictureRef& chapterIcon,
               const PictureRef& pageIcon)
{
    const int row = list->AddRow(r.name, r.chapter, parent);
    list->SetRowPicture(row, r.chapter ? chapterIcon : pageIcon);
    list->SetCell(row, 1, r.step);
    list->SetCell(row, 2, r.chapter ? QStringLiteral("chapter") : QStringLiteral("page"));
    if (r.chapter)
        list->SetCellTag(row, 1, tagOf(r.node));
    else
        list->SetCell(row, 3, r.source);
}

} // namespace

void CorvaneViewer::LoadTOC()
{
    tocxml = std::make_unique<pugi::xml_document>();
    if (!readBookFile(HelpFolder, "cvtoc.xml", "TOC", *tocxml, m_tocText)) {
        StartError = true;
        return;
    }
    // Refused like a page nested too deeply: opening the chapters down to
    // a page at the bottom, or listing every row, would cost time and
    // memory without end.
    const help::ContentsSize size = help::SizeOfContents(*tocxml, help::kChapterDepthLimit, help::kBookRowLimit);
    const bool deep = size.depth > help::kChapterDepthLimit;
    if (deep || size.rows > help::kBookRowLimit) {
        tocxml = std::make_unique<pugi::xml_document>();
        m_tocText.clear();
        CorvaneGlobals::CVError(QStringLiteral("The contents file %1 to be shown: %2")
                                    .arg(deep ? QStringLiteral("is nested too deeply")
                                              : QStringLiteral("has too many entries"),
                                         QDir(HelpFolder).filePath(QStringLiteral("cvtoc.xml"))));
        StartError = true;
    }
}

void CorvaneViewer::ListTOC(const QString& page)
{
    help::HelpListBox* list = HelpList();
    list->DeleteAllRows();
    if (!tocxml) {
        CorvaneGlobals::CVError(kTocMissing);
        return;
    }
    // A run of pages goes in as one insertion: a contents file of many
    // pages at the top opens in the time of a few rows' bookkeeping.
    std::vector<help::HelpListBox::RowCells> pages;
    const QString kind = QStringLiteral("page");
    const auto addPages = [&] {
        list->AddRows(pages, IconPage);
        pages.clear();
    };
    for (const help::TocRow& r : help::TocChildren(tocxml->document_element())) {
        if (!r.chapter) {
            pages.push_back({r.name, r.step, kind, r.source});
            continue;
        }
        addPages();
        addTocRow(list, r, nullptr, IconCategory, IconPage);
    }
    addPages();
    SelectListTopic(page);
}

qint64 CorvaneViewer::ListTOCFolder(pugi::xml_node node, qint64 row)
{
    help::HelpListBox* list = HelpList();
    QTreeWidgetItem* chapter = list->Row(static_cast<int>(row));
    if (!chapter)
        return 0;
    qint64 added = 0;
    for (const help::TocRow& r : help::TocChildren(node)) {
        addTocRow(list, r, chapter, IconCategory, IconPage);
        ++added;
    }
    return added;
}

void CorvaneViewer::SelectListTopic(const QString& page)
{
    FirstRow = 0;
    RowsAdded = HelpList()->RowCount() - 1;
    if (!tocxml || HelpFolder.isEmpty()) {
        CorvaneGlobals::CVError(kTocMissing);
        return;
    }
    // The source is bound as a variable, so an apostrophe in a file name
    // finds its page like any other character.
    for (const QString& title : help::TitlePathOf(*tocxml, TopicSourceOf(page)))
        SelectListDig(title);
}

void CorvaneViewer::selectShownTopic()
{
    help::HelpListBox* contents = HelpList();
    if (const int picked = contents->ListIndex(); picked >= 0)
        contents->SetSelected(picked, false);
    if (!CurrentPage().isEmpty())
        SelectListTopic(CurrentPage());
}

void CorvaneViewer::SelectListDig(const QString& title)
{
    help::HelpListBox* list = HelpList();
    for (qint64 i = FirstRow; i <= RowsAdded; ++i) {
        const int row = static_cast<int>(i);
        if (list->Cell(row, 0).compare(title, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = list->Cell(row, 2);
        if (sameText(kind, "chapter")) {
            if (list->Expanded(row))
                RowsAdded = subtreeRows(list, row); // already open: its rows are there
            else
                list->SetExpanded(row, true);       // lists its children into RowsAdded
            FirstRow = i + 1;
            RowsAdded = i + RowsAdded;
            return;
        }
        if (sameText(kind, "page")) {
            list->SetSelected(row, true);
            return;
        }
    }
}

bool CorvaneViewer::HelpList_CellClick(help::HelpListBox*, int row, int, int, int)
{
    GetSelectedTopic(row, 0);
    return false;
}

void CorvaneViewer::HelpList_CollapseRow(help::HelpListBox* list, int row)
{
    list->SetRowPicture(row, IconCategory);
}

void CorvaneViewer::HelpList_DoubleClick(help::HelpListBox* list)
{
    const int row = list->ListIndex();
    if (row >= 0)
        list->SetExpanded(row, !list->Expanded(row));
}

void CorvaneViewer::HelpList_ExpandRow(help::HelpListBox* list, int row)
{
    list->SetRowPicture(row, IconCategoryOpen);
    const pugi::xml_node chapter = nodeOf(list->CellTag(row, 1));
    if (chapter)
        RowsAdded = ListTOCFolder(chapter, row);
}

void CorvaneViewer::HelpTabs_Change(help::PagePanel*)
{
    StatusLabel()->setText(QString());
    HelpTabs()->update();
}

// --- index ----------------------------------------------------------------------

void CorvaneViewer::ListIndex()
{
    IndexList()->DeleteAllRows();
    m_indexTitles.clear();
    m_indexRowsPending = false;
    indexml = std::make_unique<pugi::xml_document>();
    if (!readBookFile(HelpFolder, "cvindex.xml", "Index", *indexml, m_indexText)) {
        StartError = true;
        return;
    }
    if (help::IndexTopicCount(*indexml, help::kBookRowLimit) > help::kBookRowLimit) {
        indexml.reset();
        m_indexText.clear();
        CorvaneGlobals::CVError(QStringLiteral("The index file has too many entries to be shown: %1")
                                    .arg(QDir(HelpFolder).filePath(QStringLiteral("cvindex.xml"))));
        StartError = true;
        return;
    }
    m_indexRowsPending = true;
}

void CorvaneViewer::ListIndexRows()
{
    m_indexRowsQueued = false;
    if (!m_indexRowsPending || !indexml)
        return;
    m_indexRowsPending = false;
    std::vector<help::HelpListBox::RowCells> rows;
    const QString kind = QStringLiteral("topic");
    m_indexTitles.clear();
    for (const help::IndexRow& topic : help::IndexTopics(*indexml)) {
        rows.push_back({topic.name, topic.position, kind, topic.source});
        m_indexTitles << topic.name;
    }
    IndexList()->AddRows(rows, {});
}

void CorvaneViewer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // After the frame is on the screen, not before.
    if (m_indexRowsPending && !m_indexRowsQueued) {
        m_indexRowsQueued = true;
        QMetaObject::invokeMethod(this, &CorvaneViewer::ListIndexRows, Qt::QueuedConnection);
    }
    if (!m_readAheadStarted && !m_closed && UseFullTextSearch && tocxml) {
        m_readAheadStarted = true;
        m_readAheadSources = help::SearchedSources(*tocxml);
        m_readAheadNext = 0;
        // A zero timer: each slice runs when the window has nothing else
        // to do, and input waiting is handled between two slices.
        m_readAhead.setInterval(0);
        connect(&m_readAhead, &QTimer::timeout, this, &CorvaneViewer::readAheadSlice, Qt::UniqueConnection);
        m_readAhead.start();
    }
}

void CorvaneViewer::readAheadSlice()
{
    // Short enough that a key pressed meanwhile is not felt waiting.
    constexpr qint64 kSliceNs = 4 * 1000 * 1000;
    QElapsedTimer slice;
    slice.start();
    while (m_readAheadNext < m_readAheadSources.size() && slice.nsecsElapsed() < kSliceNs)
        help::SearchedText(HelpFolder, m_readAheadSources[m_readAheadNext++], m_pageTexts);
    if (m_readAheadNext >= m_readAheadSources.size())
        stopReadingAhead();
}

void CorvaneViewer::stopReadingAhead()
{
    m_readAhead.stop();
    m_readAheadSources.clear();
    m_readAheadNext = 0;
}

void CorvaneViewer::IndexField_TextChange(platform::TextField* field)
{
    ListIndexRows();
    // The titles as the rows were listed: not read back from every row at
    // every keystroke.
    const int row = help::IndexLookup(m_indexTitles, field->text());
    if (row >= 0)
        IndexList()->ScrollToTop(row);
}

void CorvaneViewer::IndexList_Change(help::HelpListBox* list)
{
    GetSelectedTopic(list->ListIndex(), 1);
}

// --- topic selection ----------------------------------------------------------

void CorvaneViewer::GetSelectedTopic(qint64 row, qint64 listNumber)
{
    help::HelpListBox* list = listNumber == 1 ? IndexList() : listNumber == 2 ? SearchList() : HelpList();
    if (!list || HelpFolder.isEmpty()) {
        CorvaneGlobals::CVError(kNoFile);
        return;
    }
    const int selected = list->ListIndex();
    if (selected < 0 || list->Cell(selected, 0).isEmpty())
        return;
    const int r = static_cast<int>(row);
    QString source;
    QString term;
    if (listNumber == 2) {
        source = list->Cell(r, 1);
        term = list->Cell(r, 2);
    } else {
        if (!sameText(list->Cell(r, 2), listNumber == 1 ? "topic" : "page"))
            return;
        source = list->Cell(r, 3);
    }
    switch (help::KindOf(source)) {
    case help::TopicKind::Anchor:
        return;
    case help::TopicKind::External:
        QDesktopServices::openUrl(QUrl(source));
        return;
    case help::TopicKind::Script:
        if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
            engine->RunScript(help::ScriptTextOf(source));
        else
            CorvaneGlobals::CVError(kNoFile);
        return;
    case help::TopicKind::Path:
        break;
    }
    // A source that leads out of the help folder opens nothing; a file
    // that is there but is no page the view can read is refused by the
    // view, which says why; one that has gone since it was listed shows
    // nothing, and what the window was preparing before gives way to it.
    const QString file = help::PageFileOf(HelpFolder, source);
    if (file.isEmpty())
        return;
    LoadHelpFile(file, true, listNumber == 2, term, [this, listNumber, file](bool shown) {
        if (shown && (listNumber == 1 || listNumber == 2))
            ListTOC(file);
    });
}

// --- search -------------------------------------------------------------------------

void CorvaneViewer::StartSearch()
{
    SearchList()->DeleteAllRows();
    StatusLabel()->setText(QString());
    const QString term = SearchField()->text();
    if (isBlankTerm(term)) {
        SearchList()->setFocus();
        CorvaneGlobals::CVError(QStringLiteral("Please enter a keyword or phrase that you wish to search for."));
        return;
    }
    SearchTOC(term);
    if (SearchList()->RowCount() == 0) {
        platform::prompts().Beep();
        StatusLabel()->setText(kNoMatches);
    }
    SearchField()->setFocus();
    SearchField()->setSelection(0, static_cast<int>(term.size()));
}

void CorvaneViewer::SearchTOC(const QString& term)
{
    // The search reads whatever was not read ahead yet.
    stopReadingAhead();
    if (!tocxml) {
        CorvaneGlobals::CVError(kTocMissing);
        return;
    }
    // Each page is read once, however many contents entries list it and
    // by whatever name: it is known by the file its name leads to.
    QHash<std::pair<quint64, quint64>, bool> holds;
    // The files found sound at the page limit on the way, by source: the
    // list need not look at them again.
    QHash<QString, QString> sound;
    const auto pageHolds = [this, &term, &holds, &sound](const QString& source) {
        if (help::KindOf(source) != help::TopicKind::Path)
            return false;
        const QString page = help::PageFileOf(HelpFolder, source);
        const help::CheckedFile checked = help::InspectBookFile(page, HelpFolder, help::kPageLimit);
        if (checked.status != help::ReadStatus::Ok)
            return false;
        sound.insert(source, page);
        const auto known = holds.constFind(checked.stamp.Identity());
        if (known != holds.constEnd())
            return *known;
        const bool found = help::TextHolds(m_pageTexts.Text(checked, page, HelpFolder), term);
        holds.insert(checked.stamp.Identity(), found);
        return found;
    };
    // A page listed only by its title is left out when the view would
    // refuse its file (too large, not a regular file, outside the book):
    // the list offers no page that only brings an alert. One that is not
    // there stays listed; choosing it opens nothing, as in the contents.
    const auto shown = [this, &sound](const QString& source) {
        if (help::KindOf(source) != help::TopicKind::Path)
            return true;
        const auto page = sound.constFind(source);
        if (page != sound.constEnd() && help::ViewLimit(*page) >= help::kPageLimit)
            return true;
        const help::ReadStatus status = help::CheckViewFile(help::PageFileOf(HelpFolder, source), HelpFolder);
        return status == help::ReadStatus::Ok || status == help::ReadStatus::Missing;
    };
    std::vector<help::HelpListBox::RowCells> rows;
    for (const help::SearchHit& hit : help::SearchBook(*tocxml, term, UseFullTextSearch, pageHolds))
        if (shown(hit.source))
            rows.push_back({hit.name, hit.source, hit.term, QString()});
    SearchList()->AddRows(rows, IconPage);
}

bool CorvaneViewer::SearchPage(const QString& term, const QString& source)
{
    return help::PageHoldsTerm(HelpFolder, source, term, m_pageTexts);
}

QString CorvaneViewer::SearchHighlight(const QString& term, const QString& page)
{
    return help::SearchHighlight(term, page, HelpFolder);
}

void CorvaneViewer::OpenSearch(const QString& term)
{
    TabSelected(2);
    SearchList()->DeleteAllRows();
    StatusLabel()->setText(QString());

    // The home page the way OpenPage shows it; with none, only the list.
    const auto showHome = [this] { showFirstPage(HomePage, false, QString()); };
    const auto noMatch = [&] {
        showHome();
        platform::prompts().Beep();
        StatusLabel()->setText(kNoMatches);
    };
    if (isBlankTerm(term)) {
        SearchField()->setText(QString());
        noMatch();
        return;
    }
    SearchField()->setText(term);
    SearchTOC(term);
    if (SearchList()->RowCount() == 0) {
        noMatch();
        return;
    }
    const QString source = SearchList()->Cell(0, 1);
    switch (help::KindOf(source)) {
    case help::TopicKind::Anchor:
        showHome();
        return;
    case help::TopicKind::External:
        showHome();
        QDesktopServices::openUrl(QUrl(source));
        return;
    case help::TopicKind::Script:
        showHome();
        if (CorvaneEngine* engine = CorvaneGlobals::Corvane.get())
            engine->RunScript(help::ScriptTextOf(source));
        else
            CorvaneGlobals::CVError(QStringLiteral("An Internal Error occurred, preventing the search from being performed."));
        return;
    case help::TopicKind::Path:
        break;
    }
    const QString file = help::PageFileOf(HelpFolder, source);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        showHome();
        return;
    }
    showFirstPage(file, true, term);
}

bool CorvaneViewer::SearchField_KeyDown(platform::TextField*, const QString& key)
{
    if (key == QString(QChar(13)))
        StartSearch();
    return false;
}

void CorvaneViewer::SearchBtn_Action(QPushButton*)
{
    StartSearch();
}

void CorvaneViewer::SearchList_Change(help::HelpListBox* list)
{
    GetSelectedTopic(list->ListIndex(), 2);
}

// --- list buttons ---------------------------------------------------------------------

namespace {

// A list button: the fill, its 15 x 16 picture at (1, 1) and its edge
// lines. The right segment of a pair draws the divider between the two.
void paintListButton(help::PaintCanvas* canvas, const PictureRef& picture, bool rightSegment, const QColor& darkShade)
{
    QPainter* g = canvas->Graphics();
    if (!g)
        return;
    const int w = canvas->width();
    const int h = canvas->height();
    const QColor light = canvas->palette().color(QPalette::Light);
    g->fillRect(0, 0, w, h,
                QColor(qMax(0, light.red() - 20), qMax(0, light.green() - 20), qMax(0, light.blue() - 20)));
    g->drawImage(1, 1, help::Compose(picture.get(), nullptr, QSize(15, 16), canvas->devicePixelRatioF()));
    g->setPen(canvas->palette().color(QPalette::Dark));
    if (!rightSegment)
        g->drawLine(0, 0, 0, h);
    g->drawLine(0, 0, w, 0);
    g->setPen(darkShade);
    if (rightSegment) {
        g->drawLine(0, 0, 0, h);
        g->drawLine(w - 1, 0, w - 1, h);
    }
    g->drawLine(0, h - 1, w, h - 1);
}

} // namespace

void CorvaneViewer::BtnUp_Paint(help::PaintCanvas* canvas)
{
    paintListButton(canvas, navlstup(), false, DarkShade);
}

void CorvaneViewer::BtnDown_Paint(help::PaintCanvas* canvas)
{
    paintListButton(canvas, navlstdown(), true, DarkShade);
}

void CorvaneViewer::BtnCollapse_Paint(help::PaintCanvas* canvas)
{
    paintListButton(canvas, navlstcoll(), false, DarkShade);
}

void CorvaneViewer::BtnExpand_Paint(help::PaintCanvas* canvas)
{
    paintListButton(canvas, navlstexp(), true, DarkShade);
}

namespace {

// Moves the selection of `list` one row; off either end, and Up with
// nothing selected, the selection stays; Down with nothing selected takes
// the first row.
bool stepSelection(help::HelpListBox* list, int step)
{
    const int rows = list->RowCount();
    const int current = list->ListIndex();
    const int target = current < 0 ? (step > 0 ? 0 : -1) : current + step;
    if (rows == 0 || target < 0 || target >= rows)
        return false;
    if (current >= 0)
        list->SetSelected(current, false);
    list->SetSelected(target, true);
    list->scrollToItem(list->Row(target));
    return true;
}

} // namespace

bool CorvaneViewer::BtnUp_MouseDown(help::PaintCanvas*, int, int)
{
    const int tab = HelpTabs()->Value();
    help::HelpListBox* list = tab == 1 ? IndexList() : tab == 2 ? SearchList() : HelpList();
    // The index and search lists open their row through their own change
    // handler; the contents list has none.
    if (stepSelection(list, -1) && list == HelpList())
        GetSelectedTopic(list->ListIndex(), 0);
    return false;
}

bool CorvaneViewer::BtnDown_MouseDown(help::PaintCanvas*, int, int)
{
    const int tab = HelpTabs()->Value();
    help::HelpListBox* list = tab == 1 ? IndexList() : tab == 2 ? SearchList() : HelpList();
    if (stepSelection(list, +1) && list == HelpList())
        GetSelectedTopic(list->ListIndex(), 0);
    return false;
}

namespace {

// Opens or closes every chapter row, top down: opening inserts rows below,
// which the walk then reaches, so one press opens every depth.
void setAllChapters(help::HelpListBox* list, bool open)
{
    for (int row = 0; row < list->RowCount(); ++row)
        if (sameText(list->Cell(row, 2), "chapter"))
            list->SetExpanded(row, open);
}

} // namespace

bool CorvaneViewer::BtnCollapse_MouseDown(help::PaintCanvas*, int, int)
{
    if (HelpTabs()->Value() == 0)
        setAllChapters(HelpList(), false);
    return false;
}

bool CorvaneViewer::BtnExpand_MouseDown(help::PaintCanvas*, int, int)
{
    if (HelpTabs()->Value() == 0)
        setAllChapters(HelpList(), true);
    return false;
}
