/*
 * Provides a bevelled container panel and a bar that resizes a docked neighbour. Each TPanel
 * setter stores a field and calls Changed, which realigns the children inside the area
 * AdjustClientRect leaves and repaints TPanelWidget. That QFrame reads the panel's fields in
 * paintEvent. TSplitter owns a plain QWidget with an event filter that picks the resize cursor.
 * Its mouse handlers track a drag in screen coordinates and call MoveSplitter, which uses
 * FindControl to find the touching control with the same alignment and resizes it within the
 * MinSize limits.
 */
#include "platform/ui/ExtCtrls.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/QtBridge.h"

// ---------------------------------------------------------------------------
// TPanel

namespace {

// Paints the panel's bevels and caption from the layer's settings.
class TPanelWidget : public QFrame {
public:
    // The background is filled so that the palette colour shows under the bevels and caption.
    explicit TPanelWidget(const TPanel* panel) : FPanel(panel) { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        // r shrinks inward layer by layer (frame, outer bevel, BorderWidth gap, inner bevel), the
        // same inset AdjustClientRect gives children; the caption is centred in what remains.
        QRect r = rect();
        // Draws w nested one-pixel rings, light on top and left with dark on bottom and right for
        // bvRaised, and the reverse for bvLowered. bvSpace draws nothing but still takes w pixels;
        // bvNone takes none.
        auto bevel = [&](TBevelCut cut) {
            if (cut == bvNone) return;
            const int w = FPanel->BevelWidth();
            if (cut != bvSpace) {
                const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
                const QColor& topLeft = cut == bvRaised ? light : dark;
                const QColor& bottomRight = cut == bvRaised ? dark : light;
                for (int i = 0; i < w; ++i) {
                    // QRect's right and bottom are inclusive, hence the extra -1; ring i sits i
                    // pixels in.
                    const QRect b = r.adjusted(i, i, -i - 1, -i - 1);
                    p.setPen(topLeft);
                    p.drawLine(b.topLeft(), b.topRight());
                    p.drawLine(b.topLeft(), b.bottomLeft());
                    p.setPen(bottomRight);
                    p.drawLine(b.bottomLeft(), b.bottomRight());
                    p.drawLine(b.topRight(), b.bottomRight());
                }
            }
            r.adjust(w, w, -w, -w);
        };
        // Only bsSingle draws a frame, and SetBorderStyle stores only bsNone or bsSingle.
        if (FPanel->BorderStyle() == bsSingle) {
            p.setPen(ToQColor(clWindowFrame));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
        bevel(FPanel->BevelOuter());
        r.adjust(FPanel->BorderWidth(), FPanel->BorderWidth(), -FPanel->BorderWidth(), -FPanel->BorderWidth());
        bevel(FPanel->BevelInner());
        if (FPanel->Caption().empty()) return;
        // taCenter, and any other value, centres horizontally; the text is always centred
        // vertically.
        const Qt::Alignment h = FPanel->Alignment() == taLeftJustify    ? Qt::AlignLeft
                                : FPanel->Alignment() == taRightJustify ? Qt::AlignRight
                                                                        : Qt::AlignHCenter;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(h | Qt::AlignVCenter), ToQString(FPanel->Caption()));
    }

private:
    const TPanel* FPanel;
};

} // namespace

const TClassInfo& TPanel::StaticClass()
{
    // Shared by both bevel properties, in TBevelCut's declaration order.
    static const std::vector<std::string> bevels{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    static const TClassInfo info =
        TClassBuilder<TPanel>("TPanel", TWinControl::StaticClass())
            .Prop<TAlignment>("Alignment", &TPanel::Alignment, &TPanel::SetAlignment,
                              {"taLeftJustify", "taRightJustify", "taCenter"})
            .Prop<TBevelCut>("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner, bevels)
            .Prop<TBevelCut>("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter, bevels)
            .Prop<int>("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth)
            .Prop<TBorderStyle>("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle,
                                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
            .Prop<int>("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth)
            .Prop<std::string>("Caption", &TPanel::Caption, &TPanel::SetCaption)
            .Build();
    return info;
}

// TNoWidget makes the base class create no widget, so the panel installs its own painting widget.
TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    SetWidget(new TPanelWidget(this));
    SetBounds(0, 0, 185, 41);
}

TPanel::~TPanel()
{
    // Children go first, then the widget, while the fields it paints from still exist.
    BeginDestroy();
    DestroyChildren();
    DestroyWidget(); // it paints from this panel's fields
}

void TPanel::Changed()
{
    // Realign first so children take the new client area, then repaint the bevels and caption.
    Realign();
    if (Widget()) Widget()->update();
}

void TPanel::SetCaption(const std::string& v)
{
    FCaption = v;
    Changed();
}

void TPanel::SetAlignment(TAlignment v)
{
    FAlignment = v;
    Changed();
}

void TPanel::SetBevelInner(TBevelCut v)
{
    FBevelInner = v;
    Changed();
}

void TPanel::SetBevelOuter(TBevelCut v)
{
    FBevelOuter = v;
    Changed();
}

void TPanel::SetBevelWidth(int v)
{
    // Values of 0 or below are stored as 1.
    FBevelWidth = std::max(1, v);
    Changed();
}

void TPanel::SetBorderStyle(TBorderStyle v)
{
    // Any style other than bsNone, such as bsSizeable or bsDialog, is stored as bsSingle.
    FBorderStyle = v == bsNone ? bsNone : bsSingle;
    Changed();
}

void TPanel::SetBorderWidth(int v)
{
    FBorderWidth = std::max(0, v);
    Changed();
}

// With BorderWidth 2, bsSingle and two non-none bevels of width 1, the inset is 2 + 1 + 1 + 1 = 5,
// so a 185 by 41 panel offers 175 by 31 at (5, 5). bvSpace counts like any other bevel.
void TPanel::AdjustClientRect(int& left, int& top, int& width, int& height) const
{
    int inset = FBorderWidth;
    if (FBorderStyle == bsSingle) ++inset;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    left += inset;
    top += inset;
    width -= 2 * inset;
    height -= 2 * inset;
}

// ---------------------------------------------------------------------------
// TSplitter

// Shows the resize cursor for the splitter's direction.
class TSplitterFilter : public QObject {
public:
    explicit TSplitterFilter(TSplitter* splitter) : FSplitter(splitter) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The cursor is chosen on each Enter because Align may have changed since construction;
        // returning false lets the event reach the widget.
        if (event->type() == QEvent::Enter)
            WidgetOf(FSplitter)->setCursor(FSplitter->Align() == alTop || FSplitter->Align() == alBottom
                                               ? Qt::SplitVCursor
                                               : Qt::SplitHCursor);
        return false;
    }

private:
    TSplitter* FSplitter;
};

const TClassInfo& TSplitter::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TSplitter>("TSplitter", TControl::StaticClass())
                                       .Prop<int>("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize)
                                       .Field("OnMoved", &TSplitter::OnMoved)
                                       .Build();
    return info;
}

// The splitter owns the filter, and the initial horizontal cursor matches the alLeft alignment set
// below.
TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner), FFilter(std::make_unique<TSplitterFilter>(this))
{
    auto* w = new QWidget;
    w->setCursor(Qt::SplitHCursor);
    SetWidget(w);
    w->installEventFilter(FFilter.get());
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
}

TSplitter::~TSplitter()
{
    BeginDestroy();
    DestroyWidget();
}

// A drag with the left button moves the splitter. Positions are taken on the
// screen: the splitter itself moves under the mouse while it is dragged.
int TSplitter::DragAxis(int x, int y) const
{
    const TPoint p = ClientToScreen({x, y});
    // Y for top and bottom splitters, X for every other alignment.
    return Align() == alTop || Align() == alBottom ? p.Y : p.X;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Only the left button starts a drag, and FLast records where it began.
    if (button == mbLeft) {
        FDragging = true;
        FLast = DragAxis(x, y);
    }
    TControl::MouseDown(button, shift, x, y);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    if (FDragging) {
        const int pos = DragAxis(x, y);
        // FLast advances only by the distance actually moved. When a limit stops the splitter at
        // 110 while the mouse goes on to 150, the mouse must come back below 110 before the
        // splitter moves back.
        FLast += MoveSplitter(pos - FLast);
    }
    TControl::MouseMove(shift, x, y);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // OnMoved fires after the base MouseUp, and only when a left-button drag ends, even if nothing
    // moved.
    const bool dragged = FDragging && button == mbLeft;
    if (dragged) FDragging = false;
    TControl::MouseUp(button, shift, x, y);
    if (dragged) OnMoved(this);
}

// Returns the first visible sibling with the same alignment whose far edge touches the splitter's
// near edge. For alLeft, its Left + Width equals the splitter's Left; for alRight, its Left equals
// the splitter's right edge; top and bottom work alike. No parent, alNone or alClient gives
// nullptr.
TControl* TSplitter::FindControl() const
{
    const TWinControl* parent = Parent();
    if (!parent || Align() == alNone || Align() == alClient) return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        switch (Align()) {
        case alLeft:
            if (c->Left() + c->Width() == Left()) return c;
            break;
        case alRight:
            if (c->Left() == Left() + Width()) return c;
            break;
        case alTop:
            if (c->Top() + c->Height() == Top()) return c;
            break;
        case alBottom:
            if (c->Top() == Top() + Height()) return c;
            break;
        default: break;
        }
    }
    return nullptr;
}

int TSplitter::MoveSplitter(int delta)
{
    TControl* c = FindControl();
    if (!c || delta == 0) return 0;
    const bool horizontal = Align() == alLeft || Align() == alRight;
    // The space not taken by controls docked along the same axis.
    const TWinControl* parent = Parent();
    // free starts at the parent's whole width or height and loses every visible control docked on
    // that axis, the splitter included. With a 600-wide parent, a 200 left panel, the 3-pixel
    // splitter and a 100 right panel, free is 297.
    int free = horizontal ? parent->Width() : parent->Height();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const TControl* o = parent->Controls(i);
        if (!o->Visible()) continue;
        if (horizontal && (o->Align() == alLeft || o->Align() == alRight)) free -= o->Width();
        if (!horizontal && (o->Align() == alTop || o->Align() == alBottom)) free -= o->Height();
    }
    const int old = horizontal ? c->Width() : c->Height();
    const bool grows = Align() == alLeft || Align() == alTop; // moving right or down enlarges it
    // For a left or top control a positive delta enlarges it; for a right or bottom control it
    // shrinks it.
    int size = grows ? old + delta : old - delta;
    // The upper limit leaves at least FMinSize of free space but never drops below old. With old
    // 200, free 297 and MinSize 30, size is capped at 467.
    size = std::min(size, std::max(old, old + free - FMinSize));
    // The lower limit is FMinSize, or old when old is already smaller: a 20-pixel control cannot
    // shrink, but it is not forced up to 30 either.
    size = std::max(size, std::min(old, FMinSize));
    if (size == old) return 0;
    if (horizontal) c->SetWidth(size);
    else c->SetHeight(size);
    // The result is in the splitter's own direction. A left control grown by 10 and a right
    // control shrunk by 10 both mean the splitter moved +10.
    return grows ? size - old : old - size;
}
