/*
 * Gives the process three fonts, each built on the first call, and the same object on every later
 * call. The hint and menu fonts get an OnChange that turns the font into a Qt font and hands it to
 * QToolTip or to the QMenu class font.
 */
#include "platform/ui/SystemFonts.h"

#include <QApplication>
#include <QToolTip>

#include "platform/ui/Forms.h"
#include "platform/ui/internal/GraphicsQt.h"

namespace {

// Makes the font's changes run `apply` with the Qt font.
TFont& Applied(TFont& font, void (*apply)(const QFont&))
{
    font.OnChange = [&font, apply](TObject*) { apply(ToQFont(font)); };
    return font;
}

} // namespace

TFont& ScreenHintFont()
{
    static TFont font;
    static TFont& hooked = Applied(font, [](const QFont& f) { QToolTip::setFont(f); });
    return hooked;
}

TFont& ScreenMenuFont()
{
    static TFont font;
    static TFont& hooked = Applied(font, [](const QFont& f) { QApplication::setFont(f, "QMenu"); });
    return hooked;
}

TFont& ScreenIconFont()
{
    // This font gets no OnChange, so a change to it reaches no Qt font.
    static TFont font;
    return font;
}
