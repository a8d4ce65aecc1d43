/*
 * Reads Qt's record of held keys and buttons, as of the last event delivered rather than the
 * hardware's state.
 */
#include "platform/Keyboard.h"

#include <QGuiApplication>

namespace platform {

bool CommandKeyDown()
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

bool ContextualClick()
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    return (buttons & Qt::RightButton) || ((buttons & Qt::LeftButton) && CommandKeyDown());
}

} // namespace platform
