#pragma once
// Internal to platform_ui: the Qt side of a control. One event filter per
// control turns Qt's input and focus reports into calls of the layer.
#include <QObject>
#include <QString>
#include <string>
#include <QWidget>

#include "platform/core/Classes.h"
#include "platform/ui/Graphics.h"

class TControl;
class QColor;

class TControlBridge : public QObject {
public:
    explicit TControlBridge(TControl* control) : FControl(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    // While positive, Qt's focus reports are ignored (widgets being deleted
    // or hidden by the layer itself).
    static int FocusMuted;

private:
    bool KeyPressed(QObject* watched, QEvent* event);
    bool KeyReleased(QEvent* event);
    bool Mouse(QEvent* event);
    TControl* FControl;
    bool FForwarding = false; // a character passed on to the widget by us
};

QColor ToQColor(TColor color);

// The Qt widget that displays a control (nullptr for none).
QWidget* WidgetOf(const TControl* control);

// The Qt menu a popup menu last showed (nullptr before the first popup).
class TPopupMenu;
class QMenu;
QMenu* MenuOf(const TPopupMenu& menu);

// Line breaks as the classic controls and text functions take them: CR LF,
// LF or CR.
QString WithLineFeeds(const std::string& text);

// The one way from a widget to the Qt class the layer made it as. A widget
// of another class (or none) is a fault of the layer: it is reported, never
// used as the wrong class.
template <class W>
W* WidgetAs(QWidget* widget)
{
    auto* w = dynamic_cast<W*>(widget);
    if (!w) throw EInvalidOperation("The control's window is not of the expected kind");
    return w;
}
