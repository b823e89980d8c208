#include "platform/ui/KeyInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include "platform/ui/internal/QtBridge.h"

bool TypeCharacter(TWinControl& Target, char Ch)
{
    const auto c = static_cast<unsigned char>(Ch);
    if (c < 0x20 || c > 0x7E) return false;
    QWidget* widget = WidgetOf(&Target);
    if (!widget) return false;
    // The keyboard's key codes for ASCII are the upper-case characters' codes
    // (Qt::Key_A is 'A', Qt::Key_Period is '.'); a letter typed in upper case
    // comes with Shift.
    const int key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    const Qt::KeyboardModifiers modifiers = (c >= 'A' && c <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier;
    const QString text = QString(QChar(char16_t(c)));
    QPointer<QWidget> alive(widget);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    if (alive) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(widget, &release);
    }
    return true;
}
