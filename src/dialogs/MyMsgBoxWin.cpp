#include "dialogs/MyMsgBoxWin.h"

#include "platform/Prompts.h"

#include <QLabel>
#include <QPushButton>

namespace dialogs {
namespace {

using platform::ControlRow;
using platform::Prop;

const std::vector<ControlRow>& table()
{
    static const std::vector<ControlRow> rows = {
        {.name = "Canvas1", .kind = "Canvas", .left = 20, .top = 41, .width = 48, .height = 48,
         .props = {{"AcceptFocus", false}, {"TabStop", false}}},
        {.name = "MyMsgBoxText", .kind = "Label", .left = 88, .top = 41, .width = 266, .height = 76,
         .props = {{"Multiline", true}, {"Bold", true}, {"Selectable", false}}},
        {.name = "PushButton1", .kind = "PushButton", .left = 274, .top = 105, .width = 80, .height = 20,
         .text = "OK", .props = {{"Cancel", true}}, .events = {"Action"}},
    };
    return rows;
}

} // namespace

MyMsgBoxWin::MyMsgBoxWin()
    : DialogWindow(QSize(382, 137), Frame::Sheet, QString())
{
    BuildControls(table());
    SetBackdrop(Canvas1(), icon48());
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
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    MyMsgBoxWin& box = MyMsgBoxWin::Instance();
    box.MyMsgBoxText()->setText(lines);
    box.Show();
}

bool AskYesCancel(const QString& question, const QString& detail, QWidget* parent)
{
    const QStringList buttons = {QStringLiteral("Yes"), QStringLiteral("Cancel")};
    return platform::prompts().Ask(question, detail, buttons, -1, 1, parent) == 0;
}

} // namespace dialogs
