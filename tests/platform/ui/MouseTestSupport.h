#pragma once
// The mouse and the keyboard as the user works them, sent through a
// control's widget so the layer's event path (focus, MouseDown, Click,
// DblClick, the key methods) runs as it does for the window system.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/ui/Controls.h"
#include "platform/ui/internal/QtBridge.h"

namespace uitest {

// A key pressed and released in the control's widget (`text`: the
// character it types, if any).
inline void Type(TWinControl* c, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(WidgetOf(c), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(WidgetOf(c), &release);
}

inline void SendMouse(TControl* control, QEvent::Type type, int x, int y, Qt::MouseButton button)
{
    const QPointF at(x, y);
    QWidget* w = WidgetOf(control);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A press and release at (x, y) of the client area.
inline void ClickAt(TControl* control, int x, int y, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(control, QEvent::MouseButtonPress, x, y, button);
    SendMouse(control, QEvent::MouseButtonRelease, x, y, button);
}

// A double click as the window system sends it: the second press comes as
// a double-click event.
inline void DoubleClickAt(TControl* control, int x, int y)
{
    ClickAt(control, x, y);
    SendMouse(control, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
    SendMouse(control, QEvent::MouseButtonRelease, x, y, Qt::LeftButton);
}

} // namespace uitest
