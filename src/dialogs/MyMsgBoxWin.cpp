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
        {.name = "GroupBox1", .kind = "GroupBox", .left = 7, .top = 24, .width = 495, .height = 121, .tabIndex = 2},
        {.name = "LabelText2", .kind = "Label", .parent = "GroupBox1", .left = 80, .top = 89, .width = 410, .height = 48,
         .props = {{"Multiline", true}, {"Selectable", false}}},
        {.name = "LabelText", .kind = "Label", .parent = "GroupBox1", .left = 80, .top = 39, .width = 410, .height = 48,
         .textSize = 14, .props = {{"Multiline", true}, {"Bold", true}, {"Selectable", false}}},
        {.name = "Canvas1", .kind = "Canvas", .parent = "GroupBox1", .left = 14, .top = 39, .width = 48, .height = 48,
         .props = {{"AcceptFocus", false}, {"TabStop", false}}},
        {.name = "YesButton", .kind = "PushButton", .left = 318, .top = 157, .width = 80, .height = 20, .tabIndex = 1,
         .text = "Yes", .events = {"Action"}},
        {.name = "CancelButton", .kind = "PushButton", .left = 410, .top = 157, .width = 80, .height = 20, .tabIndex = 0,
         .text = "Cancel", .props = {{"Cancel", true}}, .events = {"Action"}},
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

// The message box is as tall as its message needs: the text, wrapped at
// its width in its font, ends above "OK" (the design's room holds four
// lines of the design font); a longer one makes the box taller.
void fitToText(MyMsgBoxWin& box)
{
    const QLabel* text = box.MyMsgBoxText();
    const QSize design = platform::ToDesktop(kBoxSize);
    const auto top = [](const char* name) {
        const auto& rows = table();
        const auto row = std::find_if(rows.begin(), rows.end(), [name](const ControlRow& r) { return r.name == QLatin1String(name); });
        return row->top;
    };
    const int room = platform::ToDesktop(top("PushButton1") - top("MyMsgBoxText") - 4);
    const int grow = std::max(0, text->heightForWidth(text->width()) - room);
    box.setFixedSize(platform::WindowSizeFor(&box, kBoxSize).width(), design.height() + grow);
}

} // namespace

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
    : DialogWindow(QSize(509, 185), Frame::Sheet, QString())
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

void MyYesWindow::changeEvent(QEvent* event)
{
    DialogWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CancelButton()->setFocus(Qt::ActiveWindowFocusReason);
}

bool AskYesCancel(const QString& question, const QString& detail)
{
    MyYesWindow& window = MyYesWindow::Instance();
    window.LabelText()->setText(withLineEnds(question));
    window.LabelText2()->setText(withLineEnds(detail));
    window.CancelButton()->setFocus(Qt::OtherFocusReason);
    return platform::prompts().RunModal(window) == QDialog::Accepted;
}

} // namespace dialogs
