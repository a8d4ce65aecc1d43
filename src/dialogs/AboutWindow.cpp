/*
 * Builds the About box from a control table and closes it on Escape, Return, its Ok button or a
 * click on bare surface. The constructor creates the controls, adds the icon and centres the
 * window. The revision text comes later, from the Open event that DialogWindow::Open() raises once
 * construction is over. The license button passes the file name to the viewer through
 * Globals::fileToDisplay.
 */
#include "dialogs/AboutWindow.h"

#include "dialogs/LicenseView.h"
#include "link/Globals.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSysInfo>

namespace dialogs {
namespace {

using platform::ControlRow;

std::vector<ControlRow> table()
{
    // Serves the lines that differ only in place and text. StaticText1 and StaticText2 are written
    // out below because one has a larger text size and the other an Open event.
    const auto line = [](const char* name, int left, int top, int width, const QString& text) {
        return ControlRow{.name = name, .kind = "Label", .parent = "GroupBox1", .left = left, .top = top,
                          .width = width, .height = 20, .text = text, .textSize = 12,
                          .props = {{"TextAlign", 1}, {"Selectable", false}}};
    };
    std::vector<ControlRow> rows = {
        {.name = "GroupBox1", .kind = "GroupBox", .left = 20, .top = 20, .width = 358, .height = 141},
        {.name = "StaticText2", .kind = "Label", .parent = "GroupBox1", .left = 127, .top = 54, .width = 144,
         .height = 20, .textSize = 12, .props = {{"TextAlign", 1}, {"Selectable", false}}, .events = {"Open"}},
        line("StaticText3", 92, 94, 214, QStringLiteral("Software by Vantorel")),
        line("StaticText4", 68, 74, 262, QStringLiteral("\u00a9 Vantorel. All rights reserved.")),
        {.name = "Canvas1", .kind = "Canvas", .parent = "GroupBox1", .left = 37, .top = 34, .width = 51,
         .height = 51, .props = {{"AcceptFocus", false}}},
        {.name = "StaticText1", .kind = "Label", .parent = "GroupBox1", .left = 113, .top = 34, .width = 179,
         .height = 20, .text = "Vantorel VLA2200 Utility", .textSize = 13,
         .props = {{"TextAlign", 1}, {"Selectable", false}}},
        line("StaticText5", 102, 114, 194, QStringLiteral("Thanks to our beta testers")),
        line("StaticText6", 40, 133, 319, QStringLiteral("The VLA2200 Utility for %1").arg(PlatformName())),
        {.name = "PushButton1", .kind = "PushButton", .left = 288, .top = 176, .width = 90, .height = 20,
         .tabIndex = 1, .text = "Ok", .events = {"Action"}},
        {.name = "PushButton2", .kind = "PushButton", .left = 20, .top = 176, .width = 182, .height = 20,
         .tabIndex = 0, .text = "View License Agreement", .events = {"Action"}},
    };
    return rows;
}

} // namespace

QString PlatformName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macOS");
    // Other systems go by Qt's product name, or by the bare kernel name when Qt has none.
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.isEmpty() ? kernel : pretty;
}

AboutWindow::AboutWindow()
    : DialogWindow(QSize(398, 213), Frame::Document, QStringLiteral("About"))
{
    // The controls must exist before the backdrop is set: SetBackdrop does nothing on a null
    // canvas, so the reverse order would lose the icon without any error.
    BuildControls(table());
    SetBackdrop(Canvas1(), icon48());
    // This window is not shown yet, so the active window is another one of the program or null;
    // with null, centre() uses the primary screen.
    CentreOver(QApplication::activeWindow());
}

// Each accessor finds its control by the name given in table(), so a row renamed there must be
// renamed here too.
QGroupBox* AboutWindow::GroupBox1() const { return Control<QGroupBox>("GroupBox1"); }
QLabel* AboutWindow::StaticText1() const { return Control<QLabel>("StaticText1"); }
QLabel* AboutWindow::StaticText2() const { return Control<QLabel>("StaticText2"); }
QLabel* AboutWindow::StaticText3() const { return Control<QLabel>("StaticText3"); }
QLabel* AboutWindow::StaticText4() const { return Control<QLabel>("StaticText4"); }
QLabel* AboutWindow::StaticText5() const { return Control<QLabel>("StaticText5"); }
QLabel* AboutWindow::StaticText6() const { return Control<QLabel>("StaticText6"); }
QWidget* AboutWindow::Canvas1() const { return Control<QWidget>("Canvas1"); }
QPushButton* AboutWindow::PushButton1() const { return Control<QPushButton>("PushButton1"); }
QPushButton* AboutWindow::PushButton2() const { return Control<QPushButton>("PushButton2"); }

void AboutWindow::StaticText2_Open(QLabel* label)
{
    label->setText(QStringLiteral("Revision ") + QCoreApplication::applicationVersion());
}

void AboutWindow::PushButton1_Action(QPushButton*)
{
    close();
}

void AboutWindow::PushButton2_Action(QPushButton*)
{
    // Set before Instance(), because a new viewer may already run its opening, and even end,
    // inside that call.
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    // One viewer, reused while it is open. A viewer that closed during its
    // own opening (the file missing) has said so once: it is not opened a
    // second time.
    LicenseView& viewer = LicenseView::Instance();
    if (viewer.Ended())
        return;
    viewer.setWindowTitle(QStringLiteral("VLA2200 Utility License Agreement"));
    viewer.Show();
}

// Handled before the base class, which swallows Escape and lets Return press only a default
// button.
void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    // As a click on its surface does: the window only shows what it is,
    // and a keyboard user reads it and goes on.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        close();
        return;
    default:
        DialogWindow::keyPressEvent(event);
    }
}

// A press only records where it fell; the closing waits for the release. childAt() gives null
// where no child widget lies under the pointer.
void AboutWindow::mousePressEvent(QMouseEvent* event)
{
    // Only a press on the window's own surface counts, not one that a
    // control let through.
    m_pressedOnSurface = childAt(event->position().toPoint()) == nullptr;
    event->accept();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The press decides, not the place of release: a press on the surface that is let go over a
    // button still closes the window.
    if (m_pressedOnSurface)
        close();
    // The object still exists after close(), since Qt carries out WA_DeleteOnClose through
    // deleteLater(). Clearing the flag keeps a later release without its own surface press from
    // closing the window.
    m_pressedOnSurface = false;
}

} // namespace dialogs
