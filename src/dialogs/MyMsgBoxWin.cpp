#include "dialogs/MyMsgBoxWin.h"

#include "platform/DesktopFit.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace dialogs {
namespace {

using platform::ControlRow;
using platform::Prop;

const std::vector<ControlRow>& table()
{
    static const std::vector<ControlRow> rows = {
        {.name = "Canvas1", .kind = "Canvas", .left = 20, .top = 41, .width = 48, .height = 48,
         .props = {{"AcceptFocus", false}, {"TabStop", false}}},
        // A long message makes the box taller (fitToText): the text grows
        // with it and "OK" keeps its place below the text.
        {.name = "MyMsgBoxText", .kind = "Label", .left = 88, .top = 41, .width = 266, .height = 76,
         .locks = "L T R B", .props = {{"Multiline", true}, {"Bold", true}, {"Selectable", false}}},
        {.name = "PushButton1", .kind = "PushButton", .left = 274, .top = 105, .width = 80, .height = 20,
         .locks = "R B", .text = "OK", .props = {{"Default", true}, {"Cancel", true}}, .events = {"Action"}},
    };
    return rows;
}

const std::vector<ControlRow>& yesTable()
{
    static const std::vector<ControlRow> rows = {
        // A long detail (a folder path the user typed) makes the window
        // taller (fitToText): the detail grows with it, the group around it
        // too, and the buttons keep their places below it. The questions
        // are the program's own and fit their two lines.
        {.name = "GroupBox1", .kind = "GroupBox", .left = 7, .top = 24, .width = 495, .height = 121,
         .locks = "L T R B", .tabIndex = 2},
        {.name = "LabelText2", .kind = "Label", .parent = "GroupBox1", .left = 80, .top = 89, .width = 410, .height = 48,
         .locks = "L T R B", .props = {{"Multiline", true}, {"Selectable", false}}},
        {.name = "LabelText", .kind = "Label", .parent = "GroupBox1", .left = 80, .top = 39, .width = 410, .height = 48,
         .textSize = 14, .props = {{"Multiline", true}, {"Bold", true}, {"Selectable", false}}},
        {.name = "Canvas1", .kind = "Canvas", .parent = "GroupBox1", .left = 14, .top = 39, .width = 48, .height = 48,
         .props = {{"AcceptFocus", false}, {"TabStop", false}}},
        {.name = "YesButton", .kind = "PushButton", .left = 318, .top = 157, .width = 80, .height = 20,
         .locks = "R B", .tabIndex = 1, .text = "Yes", .events = {"Action"}},
        {.name = "CancelButton", .kind = "PushButton", .left = 410, .top = 157, .width = 80, .height = 20,
         .locks = "R B", .tabIndex = 0, .text = "Cancel", .props = {{"Cancel", true}}, .events = {"Action"}},
    };
    return rows;
}

// Where the question's answer is kept for the asking code.
bool*& yesAnswer()
{
    static bool* answer = nullptr;
    return answer;
}

QString withLineEnds(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

constexpr QSize kBoxSize(382, 137);
constexpr QSize kYesSize(509, 185);

// The design's row named `name` (one the table holds).
const ControlRow& row(const std::vector<ControlRow>& rows, const char* name)
{
    return *std::find_if(rows.begin(), rows.end(), [name](const ControlRow& r) { return r.name == QLatin1String(name); });
}

// A text window is as tall as its text needs: `text`, wrapped at its width
// in its font, has `room` design pixels (those it can grow into without
// reaching what lies below it); a longer text makes the window (content
// `design`) taller by what it needs beyond them. The rows' locks let the
// text grow with the window and keep what is below it under the text.
void fitToText(DialogWindow& window, QSize design, const QLabel& text, int room)
{
    const int grow = std::max(0, text.heightForWidth(text.width()) - platform::ToDesktop(room));
    const QSize content = platform::ToDesktop(design) + QSize(0, grow);
    QWidget* sheet = window.Builder().Content();
    if (!sheet || sheet == &window) {
        window.setFixedSize(content);
        return;
    }
    // A window larger than its screen scrolls its content: the sheet grows.
    sheet->setMinimumSize(content);
    window.setFixedSize(platform::WindowSizeForContent(&window, content));
}

// The message box's text ends above "OK" (the design's room holds four
// lines of the design font).
void fitToText(MyMsgBoxWin& box)
{
    const int room = row(table(), "PushButton1").top - row(table(), "MyMsgBoxText").top - 4;
    fitToText(box, kBoxSize, *box.MyMsgBoxText(), room);
}

} // namespace

// A screen reader says the words of a window's labels that caption
// nothing as the window opens, after its name: the box's text and the
// question's two lines are said so, once. (Told as the window's
// description as well, they were said twice.)
MyMsgBoxWin::MyMsgBoxWin()
    : DialogWindow(kBoxSize, Frame::Sheet, QString())
{
    BuildControls(table());
    SetBackdrop(Canvas1(), icon48());
    // The main window owns it, so that a click on the main window does not
    // bury the result the user is to read; it stays non-modal all the same.
    if (QWidget* owner = MainWindow())
        setParent(owner, windowFlags());
    // Its opener names no parent: it opens over the window in front.
    CentreOver(FrontWindow());
}

QWidget* MyMsgBoxWin::Canvas1() const
{
    return Control<QWidget>("Canvas1");
}

QLabel* MyMsgBoxWin::MyMsgBoxText() const
{
    return Control<QLabel>("MyMsgBoxText");
}

QPushButton* MyMsgBoxWin::PushButton1() const
{
    return Control<QPushButton>("PushButton1");
}

void MyMsgBoxWin::PushButton1_Action(QPushButton*)
{
    close();
}

void MyMsgBox(const QString& text)
{
    MyMsgBoxWin& box = MyMsgBoxWin::Instance();
    box.MyMsgBoxText()->setText(withLineEnds(text));
    fitToText(box);
    box.Show();
}

bool ReplaceMyMsgBoxText(const QString& shown, const QString& text)
{
    MyMsgBoxWin* box = MyMsgBoxWin::Current();
    if (!box || !box->isVisible() || box->MyMsgBoxText()->text() != withLineEnds(shown))
        return false;
    box->MyMsgBoxText()->setText(withLineEnds(text));
    fitToText(*box);
    return true;
}

MyYesWindow::MyYesWindow()
    : DialogWindow(kYesSize, Frame::Sheet, QString())
{
    BuildControls(yesTable());
    SetBackdrop(Canvas1(), icon48());
    CentreOver(FrontWindow());
    // A new question starts at "no", whatever an earlier one was answered.
    if (bool* answer = yesAnswer())
        *answer = false;
}

QWidget* MyYesWindow::GroupBox1() const
{
    return Control<QWidget>("GroupBox1");
}

QLabel* MyYesWindow::LabelText2() const
{
    return Control<QLabel>("LabelText2");
}

QLabel* MyYesWindow::LabelText() const
{
    return Control<QLabel>("LabelText");
}

QWidget* MyYesWindow::Canvas1() const
{
    return Control<QWidget>("Canvas1");
}

QPushButton* MyYesWindow::YesButton() const
{
    return Control<QPushButton>("YesButton");
}

QPushButton* MyYesWindow::CancelButton() const
{
    return Control<QPushButton>("CancelButton");
}

void MyYesWindow::YesButton_Action(QPushButton*)
{
    if (bool* answer = yesAnswer())
        *answer = true;
    accept();
}

void SetYesWindowResponse(bool* answer)
{
    yesAnswer() = answer;
}

void MyYesWindow::CancelButton_Action(QPushButton*)
{
    reject();
}

void MyYesWindow::SetQuestion(const QString& question, const QString& detail)
{
    LabelText()->setText(withLineEnds(question));
    LabelText2()->setText(withLineEnds(detail));
    fitToText(*this, kYesSize, *LabelText2(), row(yesTable(), "LabelText2").height);
}

void MyYesWindow::changeEvent(QEvent* event)
{
    DialogWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CancelButton()->setFocus(Qt::ActiveWindowFocusReason);
}

bool AskYesCancel(const QString& question, const QString& detail)
{
    MyYesWindow& window = MyYesWindow::Instance();
    window.SetQuestion(question, detail);
    window.CancelButton()->setFocus(Qt::OtherFocusReason);
    return platform::prompts().RunModal(window) == QDialog::Accepted;
}

} // namespace dialogs
