// Owner-drawn controls (declared in Controls.h): the widget shows a bitmap
// that Paint drew through the control's canvas.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/GraphicsQt.h"
#include "platform/ui/internal/QtBridge.h"

// The widget of an owner-drawn control: on every paint event the control
// paints its bitmap, which is then copied to the screen.
class TPaintSurface : public QWidget {
public:
    explicit TPaintSurface(std::function<void(TPaintSurface*)> paint) : FPaint(std::move(paint))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    static void PaintControl(TControl* control, TBitmap& buffer, const std::function<void()>& paint,
                             TPaintSurface* surface)
    {
        if (control->Destroying()) return;
        buffer.SetSize(surface->width(), surface->height());
        try {
            paint();
        } catch (...) {
            Application->HandleCurrentException();
        }
        if (buffer.Empty()) return;
        QPainter p(surface);
        p.drawImage(0, 0, ImageOf(buffer));
    }

protected:
    void paintEvent(QPaintEvent*) override { FPaint(this); }
    // The control has had the mouse (through the layer's filter); as with a
    // window of its own, the press does not go on to the parent's control,
    // which would take it for a click of its own.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::function<void(TPaintSurface*)> FPaint;
};

namespace {

// Paints into `target` through `canvas`, then points the canvas back at
// the control's own bitmap.
void PaintInto(TCanvas& canvas, TBitmap& target, TBitmap& buffer, const std::function<void()>& paint)
{
    canvas.SetTarget(&target);
    try {
        paint();
    } catch (...) {
        canvas.SetTarget(&buffer);
        throw;
    }
    canvas.SetTarget(&buffer);
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomControl

const TClassInfo& TCustomControl::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TCustomControl>("TCustomControl", TWinControl::StaticClass()).Build();
    return info;
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FBuffer(std::make_unique<TBitmap>()),
      FCanvas(std::make_unique<TCanvas>(FBuffer.get()))
{
    FCanvas->Font()->Assign(*Font());
    SetWidget(new TPaintSurface([this](TPaintSurface* surface) {
        TPaintSurface::PaintControl(this, *FBuffer, [this] { Paint(); }, surface);
    }));
    // An owner-drawn window control takes the focus by click and Tab and
    // gets the keys through the virtual key methods.
    Widget()->setFocusPolicy(Qt::StrongFocus);
}

// Gaining or losing the focus repaints, so Paint can show it (DrawFocusRect).
void TCustomControl::DoEnter()
{
    TWinControl::DoEnter();
    Invalidate();
}

void TCustomControl::DoExit()
{
    TWinControl::DoExit();
    Invalidate();
}

bool TCustomControl::HasBar(TScrollBarKind kind) const
{
    return FScrollBars == ssBoth || (kind == sbHorizontal ? FScrollBars == ssHorizontal : FScrollBars == ssVertical);
}

void TCustomControl::SetScrollBars(TScrollStyle v)
{
    FScrollBars = v;
    ShowScrollBars();
    Invalidate();
}

void TCustomControl::SetScrollRange(TScrollBarKind kind, int min, int max, int page)
{
    TScrollInfo& s = FScroll[kind];
    s.Min = min;
    s.Max = std::max(min, max);
    s.Page = std::max(1, page);
    SetScrollPos(kind, s.Pos);
}

void TCustomControl::SetScrollPos(TScrollBarKind kind, int pos)
{
    TScrollInfo& s = FScroll[kind];
    s.Pos = std::clamp(pos, s.Min, std::max(s.Min, s.Max - s.Page + 1));
    ShowScrollBars();
}

int TCustomControl::ClientWidth() const
{
    return std::max(0, Width() - (HasBar(sbVertical) ? FScroll[sbVertical].Bar->sizeHint().width() : 0));
}

int TCustomControl::ClientHeight() const
{
    return std::max(0, Height() - (HasBar(sbHorizontal) ? FScroll[sbHorizontal].Bar->sizeHint().height() : 0));
}

void TCustomControl::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    ShowScrollBars();
}

void TCustomControl::Scroll(TScrollBarKind, int) { Invalidate(); }

// The bars show the layer's values; a change the layer makes is not taken
// for the user's.
void TCustomControl::ShowScrollBars()
{
    if (!Widget()) return;
    // A control without scroll bars makes none; bars once made are kept and
    // hidden.
    if (FScrollBars == ssNone && !FScroll[sbHorizontal].Bar) return;
    TSyncGuard syncing(FSyncingBars);
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        TScrollInfo& s = FScroll[kind];
        if (!s.Bar) {
            auto* bar = new QScrollBar(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, Widget());
            bar->setFocusPolicy(Qt::NoFocus);
            QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, kind](int value) {
                if (FSyncingBars > 0) return;
                RunFromWidget(this, [&] {
                    FScroll[kind].Pos = value;
                    Scroll(kind, value);
                });
            });
            s.Bar = bar;
        }
        auto* bar = WidgetAs<QScrollBar>(s.Bar);
        bar->setRange(s.Min, std::max(s.Min, s.Max - s.Page + 1));
        bar->setPageStep(s.Page);
        bar->setValue(s.Pos);
        bar->setVisible(HasBar(kind));
    }
    const int w = ClientWidth(), h = ClientHeight();
    FScroll[sbHorizontal].Bar->setGeometry(0, h, w, Height() - h);
    FScroll[sbVertical].Bar->setGeometry(w, 0, Width() - w, h);
}

TCustomControl::~TCustomControl()
{
    BeginDestroy();
    DestroyChildren();
    DestroyWidget();
}

void TCustomControl::Paint()
{
    FCanvas->Brush()->SetColor(Color());
    FCanvas->FillRect(Rect(0, 0, Width(), Height()));
}

void TCustomControl::Invalidate()
{
    if (Widget()) Widget()->update();
}

void TCustomControl::Repaint()
{
    if (Widget()) Widget()->repaint();
}

void TCustomControl::PaintTo(TBitmap& bitmap)
{
    bitmap.SetSize(Width(), Height());
    PaintInto(*FCanvas, bitmap, *FBuffer, [this] { Paint(); });
}

void TCustomControl::FontChanged()
{
    TWinControl::FontChanged();
    if (FCanvas) FCanvas->Font()->Assign(*Font());
    Invalidate();
}

void TCustomControl::ApplyColor()
{
    TWinControl::ApplyColor();
    Invalidate();
}

// ---------------------------------------------------------------------------
// TGraphicControl

const TClassInfo& TGraphicControl::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TGraphicControl>("TGraphicControl", TControl::StaticClass()).Build();
    return info;
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FBuffer(std::make_unique<TBitmap>()), FCanvas(std::make_unique<TCanvas>(FBuffer.get()))
{
    FCanvas->Font()->Assign(*Font());
    SetWidget(new TPaintSurface([this](TPaintSurface* surface) {
        TPaintSurface::PaintControl(this, *FBuffer, [this] { PaintOverParent(); }, surface);
    }));
}

TGraphicControl::~TGraphicControl()
{
    BeginDestroy();
    DestroyWidget();
}

void TGraphicControl::Invalidate()
{
    if (Widget()) Widget()->update();
}

void TGraphicControl::Repaint()
{
    if (Widget()) Widget()->repaint();
}

void TGraphicControl::PaintTo(TBitmap& bitmap)
{
    bitmap.SetSize(Width(), Height());
    PaintInto(*FCanvas, bitmap, *FBuffer, [this] { PaintOverParent(); });
}

void TGraphicControl::PaintOverParent()
{
    // No window of its own: the parent's colour shows where Paint draws
    // nothing.
    FCanvas->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
    FCanvas->FillRect(FCanvas->ClipRect());
    Paint();
}

void TGraphicControl::FontChanged()
{
    TControl::FontChanged();
    if (FCanvas) FCanvas->Font()->Assign(*Font());
    Invalidate();
}

void TGraphicControl::ApplyColor()
{
    TControl::ApplyColor();
    Invalidate();
}
