#include "dialogs/DialogWindow.h"

#include "platform/DesktopFit.h"
#include "platform/KeyAccess.h"
#include "platform/OnScreen.h"
#include "platform/Prompts.h"
#include "platform/ScreenReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtDebug>

namespace dialogs {
namespace {

Qt::WindowFlags flagsFor(DialogWindow::Frame frame)
{
    const Qt::WindowFlags titleOnly = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (frame) {
    case DialogWindow::Frame::Sheet:
        return Qt::Dialog | titleOnly;
    case DialogWindow::Frame::ModalDialog:
        return Qt::Dialog | titleOnly | Qt::WindowCloseButtonHint;
    case DialogWindow::Frame::Document:
        break;
    }
    return Qt::Window | titleOnly | Qt::WindowCloseButtonHint;
}

} // namespace

DialogWindow::DialogWindow(QSize contentSize, Frame frame, const QString& title)
    : QDialog(nullptr, flagsFor(frame))
    , m_builder(new platform::WindowBuilder(platform::ContentArea(this, contentSize), this, contentSize))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(platform::WindowSizeFor(this, contentSize));
    setSizeGripEnabled(false);
    platform::ReturnFocusToOpener(this);
    platform::KeepOnScreenWhenShown(*this);
    nameUntitled();
}

void DialogWindow::BuildControls(const std::vector<platform::ControlRow>& table)
{
    if (!m_builder->Build(table))
        qCritical("%s: %s", metaObject()->className(), qPrintable(m_builder->Error()));
    m_builder->ApplyTabOrder();
    platform::NameByCaptionsBeside(*m_builder);
    // Labels show their text as it is: a message may hold "<" or "&".
    for (const platform::ControlInfo& info : m_builder->Controls())
        if (auto* label = qobject_cast<QLabel*>(info.object.data()))
            label->setTextFormat(Qt::PlainText);
}

void DialogWindow::ShowModalOver(QWidget* owner)
{
    // A dialog of its owner, whatever its frame: the window manager then
    // keeps it above the owner, which a click on the owner would otherwise
    // raise over it. Its title-bar buttons stay as they are.
    if (owner && parentWidget() != owner->window())
        setParent(owner->window(), (windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    platform::prompts().RunModal(*this);
}

void DialogWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void DialogWindow::CentreOver(QWidget* front)
{
    m_front = front != this ? front : nullptr;
    m_centred = true;
    centre();
}

void DialogWindow::centre()
{
    QRect area;
    if (m_front)
        area = m_front->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QRect frame = frameGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    platform::KeepOnScreen(this);
    m_placedAt = pos();
}

QWidget* DialogWindow::FrontWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return MainWindow();
}

QWidget* DialogWindow::MainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

bool DialogWindow::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowTitleChange)
        nameUntitled();
    return handled;
}

void DialogWindow::nameUntitled()
{
    platform::NameUntitledWindow(*this);
}

void DialogWindow::showEvent(QShowEvent* event)
{
    nameUntitled(); // the native window exists by now
    // Its controls are all there by now (an editor's panes included).
    platform::GiveWindowMnemonics(this);
    QDialog::showEvent(event);
    if (m_centred && !m_shownOnce && pos() == m_placedAt)
        centre(); // the frame's size is known now
    m_shownOnce = true;
    // Whatever placed it, the whole window stays within reach.
    platform::KeepOnScreen(this);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would press an auto-default button on Return and close on
    // Escape. Return presses only a button the window names its default;
    // Escape reaches a cancel button through its own shortcut.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                break;
            }
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        m_ended = true;
}

void DialogWindow::done(int result)
{
    m_ended = true;
    QDialog::done(result);
}

void SetBackdrop(QWidget* canvas, const PictureRef& picture)
{
    if (!canvas || !picture)
        return;
    auto* backdrop = new QLabel(canvas);
    backdrop->setObjectName(QStringLiteral("Backdrop"));
    backdrop->setPixmap(picture->ToPixmap());
    backdrop->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    backdrop->setGeometry(canvas->rect());
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    backdrop->show();
}

} // namespace dialogs
