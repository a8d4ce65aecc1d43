/*
 * Lays out the help window from a table and gives the rest of the class typed access to its
 * controls. _CreateControls0 hands the table's rows to the window builder, then sets the tab
 * order, screen reader names, cursors and pictures on what was built, so those steps have to
 * follow the build. The builder stays in m_builder, and the accessors at the end ask it for a
 * control by the name in its row. That name is the only tie between a row and its accessor, so the
 * two must be changed together.
 */
#include "help/CorvaneViewer.h"
#include "help/HelpControls.h"
#include "help/Pictures.h"
#include "help/HelpView.h"
#include "platform/Controls.h"
#include "platform/ScreenReader.h"
#include "platform/WindowBuilder.h"

#include <QLabel>
#include <QPushButton>

namespace {

using platform::ControlRow;
using platform::kNoIndex;
using platform::Prop;

QVariant on(bool value)
{
    return QVariant(value);
}

// The list pane's fields, lists and status line: the interface font at 11.
constexpr double kListText = 11;

// The whole window as data, laid out for the 700 by 400 size that _CreateControls0 passes:
// HelpView, for one, starts at 240 and is 460 wide, ending at 700. Positions are in the window's
// coordinates even for a control with a parent: BtnPrint's left of 203 would lie outside the 132
// wide TopNavBar if it were counted from the bar. Neighbouring tab buttons overlap by one pixel (0
// + 37 against 36), so moving one means moving the others.
std::vector<ControlRow> helpWindowRows()
{
    const QString canvas = QStringLiteral("HelpCanvas");
    const QStringList paint = {QStringLiteral("Paint")};
    // Event names pair with the window's handlers by control name: MouseDown in BtnBack's row goes
    // with BtnBack_MouseDown. A new event in a row wants a handler of the matching name.
    const QStringList press = {QStringLiteral("MouseDown"), QStringLiteral("MouseEnter"), QStringLiteral("MouseExit")};
    const QStringList paintPress = {QStringLiteral("Paint"), QStringLiteral("MouseDown")};
    const QStringList pressPaint = {QStringLiteral("MouseDown"), QStringLiteral("Paint")};
    // The text is read as Latin-1, so a tip with characters beyond that set would come out
    // garbled.
    const auto tip = [](const char* text) { return Prop{QStringLiteral("HelpTag"), QString::fromLatin1(text)}; };
    // Shared by SearchField and IndexField, so a change here alters both.
    const std::vector<Prop> field = {
        {QStringLiteral("Border"), on(true)},
        {QStringLiteral("BackColor"), QStringLiteral("FFFFFF")},
        {QStringLiteral("TextColor"), QStringLiteral("000000")},
        {QStringLiteral("TextFont"), QStringLiteral("System")},
    };
    const std::vector<Prop> list = {{QStringLiteral("TextFont"), QStringLiteral("System")}};
    // Parent names for the rows below. In the table a parent's row stands above those of its
    // children.
    const QString tb = QStringLiteral("TopNavBar");
    // The page column counts from 1 but HelpTabs()->Value() counts from 0: contents, index and
    // search are pages 1, 2 and 3 here, and values 0, 1 and 2 in the handlers.
    const QString tabs = QStringLiteral("HelpTabs");

    // name, index, kind, parent, left, top, width, height, locks, tab
    // index, page (1-based) on HelpTabs, text, text size, props, events
    return {
        {QStringLiteral("TopNavSpacer"), kNoIndex, canvas, {}, 0, 0, 240, 4, {}, 0, 0, {}, 0, {}, paint},
        {QStringLiteral("TopNavBar"), kNoIndex, canvas, {}, 108, 4, 132, 32, QStringLiteral("L T"), 0, 0, {}, 0, {}, paint},
        {QStringLiteral("BtnBack"), kNoIndex, canvas, tb, 117, 5, 21, 27, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Go Back in the History")}, press},
        {QStringLiteral("BtnNext"), kNoIndex, canvas, tb, 138, 5, 21, 27, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Go Forward in the History")}, press},
        {QStringLiteral("BtnHome"), kNoIndex, canvas, tb, 175, 5, 27, 27, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Go to the Home Page")}, press},
        {QStringLiteral("BtnPrint"), kNoIndex, canvas, tb, 203, 5, 27, 27, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Print the Selected Page"), {QStringLiteral("Visible"), on(false)}, {QStringLiteral("Enabled"), on(false)}},
         press},
        {QStringLiteral("BtnHistory"), kNoIndex, canvas, tb, 159, 18, 15, 14, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("History List")}, press},
        {tabs, kNoIndex, QStringLiteral("PagePanel"), {}, -1, 44, 232, 331, QStringLiteral("L T B"), 1, 0, {}, 0,
         {{QStringLiteral("TabStop"), on(false)}},
         {QStringLiteral("Change")}},
        {QStringLiteral("SearchField"), kNoIndex, QStringLiteral("TextField"), tabs, 5, 44, 190, 22, QStringLiteral("L T"),
         0, 3, {}, kListText, field, {QStringLiteral("KeyDown")}},
        {QStringLiteral("HelpList"), kNoIndex, QStringLiteral("Listbox"), tabs, -1, 44, 231, 326, QStringLiteral("L T B"),
         0, 1, {}, kListText, list,
         {QStringLiteral("CellClick"), QStringLiteral("CollapseRow"), QStringLiteral("DoubleClick"),
          QStringLiteral("ExpandRow")}},
        {QStringLiteral("SearchList"), kNoIndex, QStringLiteral("Listbox"), tabs, -1, 72, 231, 298,
         QStringLiteral("L T B"), 1, 3, {}, kListText, list, {QStringLiteral("Change")}},
        {QStringLiteral("SearchBtn"), kNoIndex, QStringLiteral("BevelButton"), tabs, 200, 44, 30, 22, {}, 0, 3, {}, 0,
         {tip("Find"), {QStringLiteral("TextFont"), QStringLiteral("System")}}, {QStringLiteral("Action")}},
        {QStringLiteral("IndexField"), kNoIndex, QStringLiteral("TextField"), tabs, 5, 44, 225, 22, QStringLiteral("L T"),
         0, 2, {}, kListText, field, {QStringLiteral("TextChange")}},
        {QStringLiteral("IndexList"), kNoIndex, QStringLiteral("Listbox"), tabs, -1, 72, 231, 298, QStringLiteral("L T B"),
         1, 2, {}, kListText, list, {QStringLiteral("Change")}},
        {QStringLiteral("VertGrabber"), kNoIndex, canvas, {}, 233, 200, 3, 24, QStringLiteral("L"), 0, 0, {}, 0, {},
         {QStringLiteral("MouseEnter"), QStringLiteral("MouseExit")}},
        {QStringLiteral("StatusLabel"), kNoIndex, QStringLiteral("Label"), {}, 243, 375, 442, 20, QStringLiteral("L R B"), 0,
         0, {}, kListText,
         {{QStringLiteral("TextColor"), QStringLiteral("666666")}, {QStringLiteral("TextFont"), QStringLiteral("System")}},
         {}},
        {QStringLiteral("HelpView"), kNoIndex, QStringLiteral("HTMLViewer"), {}, 240, 0, 460, 370,
         QStringLiteral("L T R B"), 0, 0, {}, 0, {},
         {QStringLiteral("CancelLoad"), QStringLiteral("DocumentComplete"), QStringLiteral("StatusChanged"),
          QStringLiteral("Error")}},
        {QStringLiteral("BtnContents"), kNoIndex, canvas, {}, 0, 4, 37, 32, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Contents")}, pressPaint},
        {QStringLiteral("BtnIndex"), kNoIndex, canvas, {}, 36, 4, 37, 32, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Index")}, pressPaint},
        {QStringLiteral("BtnSearch"), kNoIndex, canvas, {}, 72, 4, 37, 32, QStringLiteral("L T"), 0, 0, {}, 0,
         {tip("Search")}, pressPaint},
        {QStringLiteral("BtnSmaller"), kNoIndex, canvas, {}, 53, 376, 16, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Make List Text Smaller")}, paintPress},
        {QStringLiteral("BtnLarger"), kNoIndex, canvas, {}, 69, 376, 17, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Make List Text Bigger")}, paintPress},
        {QStringLiteral("BtnUp"), kNoIndex, canvas, {}, 10, 376, 16, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Select the Previous Topic")}, paintPress},
        {QStringLiteral("BtnDown"), kNoIndex, canvas, {}, 26, 376, 17, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Select the Next Topic")}, paintPress},
        {QStringLiteral("BtnCollapse"), kNoIndex, canvas, {}, 96, 376, 16, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Collapse Contents List")}, paintPress},
        {QStringLiteral("BtnExpand"), kNoIndex, canvas, {}, 112, 376, 17, 18, QStringLiteral("L B"), 0, 0, {}, 0,
         {tip("Expand Contents List")}, paintPress},
    };
}

} // namespace

// Builds the window's controls and finishes them. RegisterKinds comes before the build, whose rows
// name kinds such as HelpCanvas and PagePanel. A failed build is only logged and the later steps
// still run, which is why the pictures are set only after a null test.
void CorvaneViewer::_CreateControls0()
{
    help::RegisterKinds();
    m_builder = new platform::WindowBuilder(this, this, QSize(700, 400));
    // A failed build leaves the controls made so far; the accessors of the
    // rest give nullptr.
    if (!m_builder->Build(helpWindowRows()))
        qWarning("help window: %s", qPrintable(m_builder->Error()));
    m_builder->ApplyTabOrder();
    // No caption stands beside the lists and fields (the tab buttons above
    // them are pictures): a screen reader is told what each is for.
    static const std::vector<platform::NamedBy> kScreenReaderNames = {
        {"HelpList", "", "Contents"},     {"IndexField", "", "Index entry"}, {"IndexList", "", "Index"},
        {"SearchField", "", "Search for"}, {"SearchBtn", "", "Find"},        {"SearchList", "", "Pages found"},
        {"HelpView", "", "Help page"},
    };
    // What comes back are the names that could not be applied; they are logged, and the window
    // opens all the same.
    if (const QStringList unnamed = platform::NameControls(*m_builder, kScreenReaderNames); !unnamed.isEmpty())
        qWarning("help window: not named: %s", qPrintable(unnamed.join(QStringLiteral(", "))));
    // The window's cursor is the splitter's east-west arrow while the
    // pointer is over the splitter zone; a control without a cursor of its
    // own would show it too once the pointer moves on to it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != VertGrabber() && !child->testAttribute(Qt::WA_SetCursor))
            child->setCursor(Qt::ArrowCursor);
    installToolPainters();
    // The grip shows its picture, the Find button its icon.
    if (PictureRef grip = ::grabber(); grip && VertGrabber())
        VertGrabber()->SetBackdrop(grip->Drawn());
    if (PictureRef find = ::navfind(); find && SearchBtn()) {
        SearchBtn()->setIcon(find->ToIcon());
        // Without this the button would use the style's default icon size and shrink a larger
        // picture to it.
        SearchBtn()->setIconSize(find->Image().size());
    }
}

// Looks a control up by its row's name, as the type the caller expects; null before there is a
// builder. A misspelt name still compiles and shows up only at run time. The template is defined
// in this source file, so other files should go through the accessors below.
template <class T>
T* CorvaneViewer::control(const char* name) const
{
    return m_builder ? m_builder->Get<T>(QString::fromLatin1(name)) : nullptr;
}

// None of these accessors keeps a pointer: each call is a fresh look-up, so a loop over many rows
// does better to hold the result in a local.
help::PaintCanvas* CorvaneViewer::TopNavSpacer() const { return control<help::PaintCanvas>("TopNavSpacer"); }
help::PaintCanvas* CorvaneViewer::TopNavBar() const { return control<help::PaintCanvas>("TopNavBar"); }
help::PaintCanvas* CorvaneViewer::BtnBack() const { return control<help::PaintCanvas>("BtnBack"); }
help::PaintCanvas* CorvaneViewer::BtnNext() const { return control<help::PaintCanvas>("BtnNext"); }
help::PaintCanvas* CorvaneViewer::BtnHome() const { return control<help::PaintCanvas>("BtnHome"); }
// Its row sets Visible and Enabled to false, so the button exists but starts out hidden and
// disabled.
help::PaintCanvas* CorvaneViewer::BtnPrint() const { return control<help::PaintCanvas>("BtnPrint"); }
help::PaintCanvas* CorvaneViewer::BtnHistory() const { return control<help::PaintCanvas>("BtnHistory"); }
help::PagePanel* CorvaneViewer::HelpTabs() const { return control<help::PagePanel>("HelpTabs"); }
platform::TextField* CorvaneViewer::SearchField() const { return control<platform::TextField>("SearchField"); }
// Cell 2 tells a "chapter" from a "page". A page has its source in cell 3; a chapter carries its
// XML element as the tag of cell 1 instead.
help::HelpListBox* CorvaneViewer::HelpList() const { return control<help::HelpListBox>("HelpList"); }
// Its cells differ from the other two lists: the source is in cell 1 and the search term in cell
// 2, where the contents and index rows keep the source in cell 3. GetSelectedTopic relies on this.
help::HelpListBox* CorvaneViewer::SearchList() const { return control<help::HelpListBox>("SearchList"); }
QPushButton* CorvaneViewer::SearchBtn() const { return control<QPushButton>("SearchBtn"); }
platform::TextField* CorvaneViewer::IndexField() const { return control<platform::TextField>("IndexField"); }
// Can be empty although the index file has been read: ListIndexRows adds the rows after the window
// has painted, or at the first change in IndexField if that comes sooner.
help::HelpListBox* CorvaneViewer::IndexList() const { return control<help::HelpListBox>("IndexList"); }
help::PaintCanvas* CorvaneViewer::VertGrabber() const { return control<help::PaintCanvas>("VertGrabber"); }
// One line shared by link targets, search results and the layout note; each writer replaces the
// text of the one before.
QLabel* CorvaneViewer::StatusLabel() const { return control<QLabel>("StatusLabel"); }
// The method has the same name as its class, so within CorvaneViewer the type has to be written
// help::HelpView.
help::HelpView* CorvaneViewer::HelpView() const { return control<help::HelpView>("HelpView"); }
help::PaintCanvas* CorvaneViewer::BtnContents() const { return control<help::PaintCanvas>("BtnContents"); }
help::PaintCanvas* CorvaneViewer::BtnIndex() const { return control<help::PaintCanvas>("BtnIndex"); }
help::PaintCanvas* CorvaneViewer::BtnSearch() const { return control<help::PaintCanvas>("BtnSearch"); }
help::PaintCanvas* CorvaneViewer::BtnSmaller() const { return control<help::PaintCanvas>("BtnSmaller"); }
help::PaintCanvas* CorvaneViewer::BtnLarger() const { return control<help::PaintCanvas>("BtnLarger"); }
// Up and Down act on the list of the tab on show, not on the contents list alone.
help::PaintCanvas* CorvaneViewer::BtnUp() const { return control<help::PaintCanvas>("BtnUp"); }
help::PaintCanvas* CorvaneViewer::BtnDown() const { return control<help::PaintCanvas>("BtnDown"); }
// Collapse and Expand do nothing unless the contents tab, value 0, is on show.
help::PaintCanvas* CorvaneViewer::BtnCollapse() const { return control<help::PaintCanvas>("BtnCollapse"); }
help::PaintCanvas* CorvaneViewer::BtnExpand() const { return control<help::PaintCanvas>("BtnExpand"); }
