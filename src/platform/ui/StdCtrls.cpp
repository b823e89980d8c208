/*
 * Builds the standard controls (button, edit, label, check box, radio button, group box, memo,
 * combo box and list box) on Qt widgets, plus TStrings, a string list that reports every change.
 * Each control creates its widget in its constructor and publishes its properties through a class
 * builder. Widget signals come back through guarded callbacks that skip work during destruction
 * and hand exceptions to the application. TStrings passes the kind and index of each change to a
 * hook; the memo, combo box and list box use that hook to mirror the list into their widget. An
 * FSyncing guard keeps the widget signals caused by those updates from being treated as user
 * actions. The check box and radio button keep their own state and redraw the widget from it.
 */
#include "platform/ui/StdCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "platform/ui/internal/ControlSignals.h"
#include "platform/ui/internal/QtBridge.h"

// ---------------------------------------------------------------------------
// TButton

const TClassInfo& TButton::StaticClass()
{
    // Each property is published under its name with its getter and setter, on top of the
    // properties inherited from TWinControl.
    static const TClassInfo info = TClassBuilder<TButton>("TButton", TWinControl::StaticClass())
                                       .Prop<bool>("Cancel", &TButton::Cancel, &TButton::SetCancel)
                                       .Prop<std::string>("Caption", &TButton::Caption, &TButton::SetCaption)
                                       .Prop<bool>("Default", &TButton::Default, &TButton::SetDefault)
                                       .Prop<TModalResult>("ModalResult", &TButton::ModalResult,
                                                           &TButton::SetModalResult)
                                       .Build();
    return info;
}

// TNoWidget stops the base from creating a widget; the constructor makes its own and hands it over
// with SetWidget.
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new QPushButton;
    // With autoDefault off, the button becomes a dialog's default button only when Default is set,
    // not just because it has focus.
    w->setAutoDefault(false);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    // Widget clicks run Click, except during destruction. Exceptions go to the application handler
    // so none escapes into Qt's signal dispatch.
    QObject::connect(w, &QPushButton::clicked, w, [this] {
        if (Destroying()) return;
        try {
            Click();
        } catch (...) {
            Application->HandleCurrentException();
        }
    });
}

void TButton::SetCaption(const std::string& v)
{
    FCaption = v;
    WidgetAs<QPushButton>(Widget())->setText(ToQString(v));
}

void TButton::SetDefault(bool v)
{
    FDefault = v;
    WidgetAs<QPushButton>(Widget())->setDefault(v);
}

void TButton::Click()
{
    // A modal result other than mrNone is given to the parent form before the click handler runs;
    // with no parent form, only the click handler runs.
    if (FModalResult != mrNone)
        if (TForm* form = GetParentForm()) form->SetModalResult(FModalResult);
    TWinControl::Click();
}

// ---------------------------------------------------------------------------
// TEdit

const TClassInfo& TEdit::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TEdit>("TEdit", TWinControl::StaticClass())
                                       .Prop<int>("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength)
                                       .Prop<bool>("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly)
                                       .Prop<std::string>("Text", &TEdit::Text, &TEdit::SetText)
                                       .Field("OnChange", &TEdit::OnChange)
                                       .Build();
    return info;
}

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new QLineEdit;
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    // Every text change reaches Change, whether typed or made through SetText.
    QObject::connect(w, &QLineEdit::textChanged, w, [this] {
        if (Destroying()) return;
        try {
            Change();
        } catch (...) {
            Application->HandleCurrentException();
        }
    });
}

// The text is read from the widget on each call; no copy is kept.
std::string TEdit::Text() const { return WidgetAs<QLineEdit>(Widget())->text().toStdString(); }

void TEdit::SetText(const std::string& v) { WidgetAs<QLineEdit>(Widget())->setText(QString::fromStdString(v)); }

void TEdit::SetMaxLength(int v)
{
    // A negative length is stored as 0, and 0 means no limit, which the widget receives as 32767.
    FMaxLength = v < 0 ? 0 : v;
    WidgetAs<QLineEdit>(Widget())->setMaxLength(FMaxLength == 0 ? 32767 : FMaxLength);
}

bool TEdit::ReadOnly() const { return WidgetAs<QLineEdit>(Widget())->isReadOnly(); }

void TEdit::SetReadOnly(bool v) { WidgetAs<QLineEdit>(Widget())->setReadOnly(v); }

void TEdit::SelectAll() { WidgetAs<QLineEdit>(Widget())->selectAll(); }

// The constructor calls SetColor before SetWidget, so the widget can be missing here. The colour
// goes to the Base role, which is the background behind the text.
void TEdit::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}

// ---------------------------------------------------------------------------
// TLabel

const TClassInfo& TLabel::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TLabel>("TLabel", TControl::StaticClass())
                                       .Prop<std::string>("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                       .Prop<bool>("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap)
                                       .Build();
    return info;
}

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    auto* w = new QLabel;
    // Plain text format keeps a caption containing angle brackets from being shown as rich text.
    w->setTextFormat(Qt::PlainText);
    SetWidget(w);
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetCaption(const std::string& v)
{
    FCaption = v;
    // Shown as plain text (a caption is never markup), with CR LF or CR
    // breaking lines as LF does.
    WidgetAs<QLabel>(Widget())->setText(WithLineFeeds(v));
}

void TLabel::SetWordWrap(bool v)
{
    FWordWrap = v;
    WidgetAs<QLabel>(Widget())->setWordWrap(v);
}

// ---------------------------------------------------------------------------
// TStrings

const TClassInfo& TStrings::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TStrings>("TStrings", TObject::StaticClass())
            .Prop<std::string>("CommaText", [](const TStrings& s) { return s.CommaText(); },
                               [](TStrings& s, const std::string& v) { s.SetCommaText(v); })
            .Prop<std::string>("Text", [](const TStrings& s) { return s.Text(); },
                               [](TStrings& s, const std::string& v) { s.SetText(v); })
            .Build();
    return info;
}

// While an update is open, only the pending flag is set. EndUpdate later reports everything as a
// single Reset to the hook and OnChange.
void TStrings::Changed(TChange kind, int index)
{
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    if (FHook) FHook(kind, index);
    OnChange(this);
}

void TStrings::EndUpdate()
{
    // An EndUpdate with no update open is ignored, so the count never drops below zero.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0 && FPending) {
        FPending = false;
        Changed(TChange::Reset, -1);
    }
}

void TStrings::Put(int index, std::string s)
{
    TStringList::Put(index, std::move(s));
    Changed(TChange::Put, index);
}

void TStrings::PutObject(int index, TObject* obj)
{
    TStringList::PutObject(index, obj);
    Changed(TChange::Put, index);
}

int TStrings::Add(std::string s) { return AddObject(std::move(s), nullptr); }

int TStrings::AddObject(std::string s, TObject* obj)
{
    const int before = Count();
    const int index = TStringList::AddObject(std::move(s), obj);
    if (Count() != before) Changed(TChange::Insert, index); // a sorted list may ignore a duplicate
    return index;
}

void TStrings::Insert(int index, std::string s)
{
    TStringList::Insert(index, std::move(s));
    Changed(TChange::Insert, index);
}

void TStrings::Delete(int index)
{
    TStringList::Delete(index);
    Changed(TChange::Delete, index);
}

void TStrings::Clear()
{
    // Clearing an empty list reports nothing.
    if (Count() == 0) return;
    TStringList::Clear();
    Changed(TChange::Reset, -1);
}

void TStrings::Assign(const TStringList& other)
{
    // Assigning the list to itself does nothing and reports nothing.
    if (&other == &List()) return;
    TStringList::Assign(other);
    Changed(TChange::Reset, -1);
}

void TStrings::AddStrings(const TStringList& other)
{
    if (other.Count() == 0) return;
    TStringList::AddStrings(other);
    Changed(TChange::Reset, -1);
}

void TStrings::SetText(std::string_view text)
{
    TStringList::SetText(text);
    Changed(TChange::Reset, -1);
}

void TStrings::SetCommaText(std::string_view text)
{
    TStringList::SetCommaText(text);
    Changed(TChange::Reset, -1);
}

void TStrings::SetDelimitedText(std::string_view text)
{
    TStringList::SetDelimitedText(text);
    Changed(TChange::Reset, -1);
}

void TStrings::SetValue(std::string_view name, const std::string& value)
{
    TStringList::SetValue(name, value);
    Changed(TChange::Reset, -1);
}

// Turning sorting on reorders the items, so a Reset is reported. Turning it off keeps the current
// order and reports nothing.
void TStrings::SetSorted(bool value)
{
    if (value == Sorted()) return;
    TStringList::SetSorted(value);
    if (value) Changed(TChange::Reset, -1);
}

void TStrings::Sort()
{
    TStringList::Sort();
    Changed(TChange::Reset, -1);
}

void TStrings::SetCaseSensitive(bool value)
{
    if (value == CaseSensitive()) return;
    TStringList::SetCaseSensitive(value);
    // Case sensitivity changes the order only in a sorted list, so a Reset is reported only then.
    if (Sorted()) Changed(TChange::Reset, -1);
}

// Replaces the text without calling Changed. The memo uses this to take in the widget's own text,
// where a reported Reset would rewrite the widget it was just read from.
void TStrings::Reload(std::string_view text) { TStringList::SetText(text); }

// ---------------------------------------------------------------------------
// TCheckBox

const TClassInfo& TCheckBox::StaticClass()
{
    // Each names list gives the enum's values in order, for reading and writing the property by
    // name.
    static const TClassInfo info =
        TClassBuilder<TCheckBox>("TCheckBox", TWinControl::StaticClass())
            .Prop<TAlignment>("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment,
                              {"taLeftJustify", "taRightJustify", "taCenter"})
            .Prop<bool>("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed)
            .Prop<std::string>("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption)
            .Prop<bool>("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)
            .Prop<TCheckBoxState>("State", &TCheckBox::State, &TCheckBox::SetState,
                                  {"cbUnchecked", "cbChecked", "cbGrayed"})
            .Build();
    return info;
}

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new QCheckBox;
    w->setTristate(true); // so the widget can show cbGrayed; the next state is ours
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
    // By the time clicked fires, QCheckBox has already moved to its own next state.
    QObject::connect(w, &QCheckBox::clicked, w, [this] {
        RunFromWidget(this, [this] {
            ShowState(); // undo the widget's own step before ours
            Toggle();
        });
    });
}

void TCheckBox::SetCaption(const std::string& v)
{
    FCaption = v;
    WidgetAs<QCheckBox>(Widget())->setText(ToQString(v));
}

// Setting the state it already has does nothing and raises no click. Any real change, from code or
// from a click, redraws the widget and calls Click.
void TCheckBox::SetState(TCheckBoxState v)
{
    if (v == FState) return;
    FState = v;
    ShowState();
    Click();
}

// With AllowGrayed, three clicks go unchecked, grayed, checked and back to unchecked. Without it,
// clicks go between unchecked and checked, and a grayed state set in code moves to checked.
void TCheckBox::Toggle()
{
    switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TCheckBox::ShowState()
{
    WidgetAs<QCheckBox>(Widget())->setCheckState(FState == cbChecked   ? Qt::Checked
                                                     : FState == cbGrayed ? Qt::PartiallyChecked
                                                                          : Qt::Unchecked);
}

void TCheckBox::SetAlignment(TAlignment v)
{
    FAlignment = v;
    // taLeftJustify puts the caption to the left of the box, done by laying the widget out right
    // to left.
    Widget()->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---------------------------------------------------------------------------
// TRadioButton

const TClassInfo& TRadioButton::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TRadioButton>("TRadioButton", TWinControl::StaticClass())
            .Prop<std::string>("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption)
            .Prop<bool>("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked)
            .Build();
    return info;
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    auto* w = new QRadioButton;
    w->setAutoExclusive(false); // exclusivity is ours, among controls of one parent
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 113, 17);
    QObject::connect(w, &QRadioButton::clicked, w, [this] {
        RunFromWidget(this, [this] {
            ShowState(); // a click on a checked button must not uncheck it
            SetChecked(true);
        });
    });
}

void TRadioButton::SetCaption(const std::string& v)
{
    FCaption = v;
    WidgetAs<QRadioButton>(Widget())->setText(ToQString(v));
}

// Checking a button unchecks every other TRadioButton under the same parent through
// SetChecked(false). That call returns before Click, so only the newly checked button raises a
// click, and unchecking never does.
void TRadioButton::SetChecked(bool v)
{
    if (v == FChecked) return;
    FChecked = v;
    ShowState();
    if (!v) return;
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other && other != this)
                other->SetChecked(false);
    Click();
}

void TRadioButton::ShowState() { WidgetAs<QRadioButton>(Widget())->setChecked(FChecked); }

// ---------------------------------------------------------------------------
// TGroupBox

const TClassInfo& TGroupBox::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TGroupBox>("TGroupBox", TWinControl::StaticClass())
                                       .Prop<std::string>("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption)
                                       .Build();
    return info;
}

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, TNoWidget{})
{
    SetWidget(new QGroupBox);
    SetBounds(0, 0, 185, 105);
}

TGroupBox::~TGroupBox()
{
    // Child controls are destroyed here, after BeginDestroy.
    BeginDestroy();
    DestroyChildren();
}

void TGroupBox::SetCaption(const std::string& v)
{
    FCaption = v;
    WidgetAs<QGroupBox>(Widget())->setTitle(ToQString(v));
}

// A client rectangle of 0, 0, 185, 105 with a 13-pixel font becomes 2, 15, 181, 88. Without a
// widget, 13 stands in for the font height.
void TGroupBox::AdjustClientRect(int& left, int& top, int& width, int& height) const
{
    // The caption runs along the top border.
    const int caption = Widget() ? Widget()->fontMetrics().height() : 13;
    left += 2;
    top += caption + 2;
    width -= 4;
    height -= caption + 4;
}

// ---------------------------------------------------------------------------
// TMemo

namespace {

// The widget's text with line breaks as "\n" (paragraph and line separators
// are how the document keeps them).
QString PlainText(const QPlainTextEdit* w)
{
    // toRawText leaves the document's separators unconverted, hence the replacements that follow.
    QString text = w->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

const TClassInfo& TMemo::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TMemo>("TMemo", TWinControl::StaticClass())
            .Prop<TStrings*>("Lines", &TMemo::Lines, &TMemo::SetLines)
            .Prop<int>("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength)
            .Prop<bool>("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly)
            .Prop<TScrollStyle>("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars,
                                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"})
            .Prop<std::string>("Text", &TMemo::Text, &TMemo::SetText)
            .Prop<bool>("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns)
            .Prop<bool>("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap)
            .Field("OnChange", &TMemo::OnChange)
            .Build();
    return info;
}

TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FLines([this](TStrings::TChange, int) { LinesChanged(); })
{
    auto* w = new QPlainTextEdit;
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    // A new memo wraps words and shows no scroll bars.
    SetWordWrap(true);
    SetScrollBars(ssNone);
    // The change is noted when it happens and handled once the document is
    // consistent again (editing it inside contentsChange is not safe).
    QObject::connect(w->document(), &QTextDocument::contentsChange, w, [this](int position, int, int added) {
        // Only where the change starts and how many characters were added are kept, for the
        // textChanged that follows; the count of removed characters is not used.
        FChangePosition = position;
        FChangeAdded = added;
    });
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this] {
        // Skipped while the memo writes the widget itself in LinesChanged, SetText or
        // WidgetChanged, so those writes do not come back into FLines.
        if (FSyncing) return;
        RunFromWidget(this, [&] { WidgetChanged(FChangePosition, FChangeAdded); });
    });
}

TMemo::~TMemo()
{
    BeginDestroy();
    DestroyWidget(); // its signals refer to the lines
}

void TMemo::SetLines(TStrings* v)
{
    // The lines are copied, not adopted; null and the memo's own list are ignored.
    if (v && v != &FLines) FLines.Assign(*v);
}

void TMemo::LinesChanged()
{
    {
        TSyncGuard guard(FSyncing);
        // WithLineFeeds turns the list text's line breaks into the LF the widget expects.
        WidgetAs<QPlainTextEdit>(Widget())->setPlainText(WithLineFeeds(FLines.Text()));
    }
    OnChange(this);
}

void TMemo::WidgetChanged(int position, int added)
{
    auto* w = WidgetAs<QPlainTextEdit>(Widget());
    // characterCount includes the document's final paragraph separator, hence the minus one.
    const int length = w->document()->characterCount() - 1;
    if (FMaxLength > 0 && length > FMaxLength && added > 0) {
        // Keep what fits of what was just typed or pasted.
        const int cut = std::min(added, length - FMaxLength);
        TSyncGuard guard(FSyncing);
        QTextCursor c(w->document());
        c.setPosition(position + added - cut);
        c.setPosition(position + added, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    // Reload rather than SetText, so FLines takes the widget's text without calling its hook and
    // rewriting the widget.
    FLines.Reload(FromQString(PlainText(w)));
    OnChange(this);
}

std::string TMemo::Text() const
{
    QString text = PlainText(WidgetAs<QPlainTextEdit>(Widget()));
    // Lines come back joined by CR LF.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return FromQString(text);
}

void TMemo::SetText(const std::string& v)
{
    auto* w = WidgetAs<QPlainTextEdit>(Widget());
    {
        TSyncGuard guard(FSyncing);
        w->setPlainText(WithLineFeeds(v));
    }
    // Reload keeps FLines from reporting back, because the widget already shows v.
    FLines.Reload(v);
    OnChange(this);
}

TPoint TMemo::CaretPos() const
{
    const QTextCursor c = WidgetAs<QPlainTextEdit>(Widget())->textCursor();
    // X is the column within the line and Y is the line number, both counted from 0.
    return TPoint{c.positionInBlock(), c.blockNumber()};
}

void TMemo::SetCaretPos(TPoint p)
{
    auto* w = WidgetAs<QPlainTextEdit>(Widget());
    QTextDocument* doc = w->document();
    // Out-of-range coordinates are clamped to the last line and its end; length() - 1 leaves out
    // the line's separator.
    const QTextBlock block = doc->findBlockByNumber(std::clamp(p.Y, 0, doc->blockCount() - 1));
    QTextCursor c(block);
    c.setPosition(block.position() + std::clamp(p.X, 0, block.length() - 1));
    w->setTextCursor(c);
}

bool TMemo::ReadOnly() const { return WidgetAs<QPlainTextEdit>(Widget())->isReadOnly(); }

void TMemo::SetReadOnly(bool v) { WidgetAs<QPlainTextEdit>(Widget())->setReadOnly(v); }

void TMemo::SetWordWrap(bool v)
{
    FWordWrap = v;
    WidgetAs<QPlainTextEdit>(Widget())->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth
                                                              : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle v)
{
    FScrollBars = v;
    auto* w = WidgetAs<QPlainTextEdit>(Widget());
    const bool h = v == ssHorizontal || v == ssBoth, vert = v == ssVertical || v == ssBoth;
    // Each scroll bar is either always shown or always hidden; there is no as-needed setting.
    w->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    w->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}

// ---------------------------------------------------------------------------
// TComboBox

// The combo box widget reports its list opening and closing.
class TComboWidget : public QComboBox {
public:
    // FOwner is not owned by the widget.
    explicit TComboWidget(TComboBox* owner) : FOwner(owner) {}
    void showPopup() override
    {
        // OnDropDown runs before the list opens and OnCloseUp after it has closed. Both paths also
        // run when SetDroppedDown opens or closes the list from code.
        RunFromWidget(FOwner, [this] { FOwner->OnDropDown(FOwner); });
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        RunFromWidget(FOwner, [this] { FOwner->OnCloseUp(FOwner); });
    }

private:
    TComboBox* FOwner;
};

namespace {

// Compares with ==, so only exact, case-sensitive matches count; returns -1 when nothing matches.
int ExactIndex(const TStrings& items, const std::string& text)
{
    for (int i = 0; i < items.Count(); ++i)
        if (items[i] == text) return i;
    return -1;
}

} // namespace

const TClassInfo& TComboBox::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TComboBox>("TComboBox", TWinControl::StaticClass())
            .Prop<int>("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount)
            .Prop<int>("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex)
            .Prop<TStrings*>("Items", &TComboBox::Items, &TComboBox::SetItems)
            .Prop<int>("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength)
            .Prop<bool>("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted)
            .Prop<TComboBoxStyle>("Style", &TComboBox::Style, &TComboBox::SetStyle,
                                  {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                   "csOwnerDrawVariable"})
            .Prop<std::string>("Text", &TComboBox::Text, &TComboBox::SetText)
            .Field("OnChange", &TComboBox::OnChange)
            .Field("OnCloseUp", &TComboBox::OnCloseUp)
            .Field("OnDropDown", &TComboBox::OnDropDown)
            .Field("OnSelect", &TComboBox::OnSelect)
            .Build();
    return info;
}

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FItems([this](TStrings::TChange kind, int index) { ItemsChanged(kind, index); })
{
    auto* w = new TComboWidget(this);
    w->setInsertPolicy(QComboBox::NoInsert); // Enter must not add the typed text to the list
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
    // activated fires only when the user picks an item, not when setCurrentIndex is called from
    // code.
    QObject::connect(w, &QComboBox::activated, w, [this](int index) {
        if (FSyncing) return;
        RunFromWidget(this, [&] { UserSelect(index); });
    });
    // SetStyle runs last because it creates the line edit and connects its typing signal, which
    // needs the widget in place.
    SetStyle(csDropDown);
}

TComboBox::~TComboBox()
{
    BeginDestroy();
    DestroyWidget();
}

void TComboBox::SetItems(TStrings* v)
{
    if (v && v != &FItems) FItems.Assign(*v);
}

void TComboBox::SetStyle(TComboBoxStyle v)
{
    // The text is read before the style changes, so moving between editable styles keeps what was
    // typed.
    const std::string text = Text();
    FStyle = v;
    auto* w = WidgetAs<QComboBox>(Widget());
    {
        TSyncGuard guard(FSyncing);
        w->setEditable(!IsListStyle());
        if (QLineEdit* edit = w->lineEdit()) {
            w->setCompleter(nullptr); // the text is what the user typed, nothing added
            edit->setMaxLength(FMaxLength == 0 ? 32767 : FMaxLength);
            // The edit lives as long as the editable style; connect it once.
            if (!edit->property("orvaneConnected").toBool()) {
                edit->setProperty("orvaneConnected", true);
                QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& t) {
                    if (FSyncing) return;
                    RunFromWidget(this, [&] { UserEdited(FromQString(t)); });
                });
            }
        }
    }
    // List styles have no typed text, so it is cleared when switching to one.
    FEditText = IsListStyle() ? std::string() : text;
    ShowSelection();
}

void TComboBox::ItemsChanged(TStrings::TChange kind, int index)
{
    auto* w = WidgetAs<QComboBox>(Widget());
    TSyncGuard guard(FSyncing);
    switch (kind) {
    case TStrings::TChange::Insert:
        w->insertItem(index, ToQString(FItems[index]));
        // With item 2 selected, inserting at 1 moves the selection to 3, still on the same string;
        // inserting at the selected index shifts it too.
        if (FItemIndex >= index) ++FItemIndex; // the same item stays selected
        break;
    case TStrings::TChange::Delete:
        w->removeItem(index);
        // Deleting the selected item leaves nothing selected. A list style also drops the shown
        // text, while an editable style keeps what was typed.
        if (FItemIndex == index) {
            FItemIndex = -1;
            if (IsListStyle()) FEditText.clear();
        } else if (FItemIndex > index) {
            --FItemIndex;
        }
        break;
    case TStrings::TChange::Put:
        w->setItemText(index, ToQString(FItems[index]));
        if (index == FItemIndex && IsListStyle()) FEditText = FItems[index];
        break;
    // Reset rebuilds the widget's items and drops the selection.
    case TStrings::TChange::Reset: ShowItems(); FItemIndex = -1; break;
    }
    // FItemIndex and FEditText are the source of truth; the widget's current index and edit text
    // are rewritten from them after every change.
    ShowSelection();
}

void TComboBox::ShowItems()
{
    auto* w = WidgetAs<QComboBox>(Widget());
    TSyncGuard guard(FSyncing);
    w->clear();
    for (int i = 0; i < FItems.Count(); ++i) w->addItem(ToQString(FItems[i]));
}

void TComboBox::ShowSelection()
{
    auto* w = WidgetAs<QComboBox>(Widget());
    TSyncGuard guard(FSyncing);
    w->setCurrentIndex(FItemIndex);
    if (w->isEditable()) w->setEditText(ToQString(FEditText));
}

void TComboBox::SetItemIndex(int v)
{
    // Any out-of-range index, including values below -1, means no selection.
    if (v < -1 || v >= FItems.Count()) v = -1;
    FItemIndex = v;
    FEditText = v >= 0 ? FItems[v] : std::string();
    ShowSelection();
}

std::string TComboBox::Text() const
{
    // A list style's text is always the selected item. An editable style returns what was typed or
    // set, which may match no item.
    if (IsListStyle()) return FItemIndex >= 0 ? FItems[FItemIndex] : std::string();
    return FEditText;
}

void TComboBox::SetText(const std::string& v)
{
    if (IsListStyle()) {
        // IndexOf gives -1 for an absent string, so unknown text clears the selection.
        SetItemIndex(FItems.IndexOf(v));
        return;
    }
    FEditText = v;
    // An editable combo accepts any text and selects the item that matches it exactly, if there is
    // one.
    FItemIndex = ExactIndex(FItems, v);
    ShowSelection();
}

void TComboBox::SetMaxLength(int v)
{
    FMaxLength = v < 0 ? 0 : v;
    if (QLineEdit* edit = WidgetAs<QComboBox>(Widget())->lineEdit())
        edit->setMaxLength(FMaxLength == 0 ? 32767 : FMaxLength);
}

void TComboBox::SetDropDownCount(int v)
{
    // Values below 1 are raised to 1, so the list always shows at least one row.
    FDropDownCount = std::max(1, v);
    WidgetAs<QComboBox>(Widget())->setMaxVisibleItems(FDropDownCount);
}

bool TComboBox::DroppedDown() const
{
    const QComboBox* w = WidgetAs<QComboBox>(Widget());
    return w->view() && w->view()->isVisible();
}

void TComboBox::SetDroppedDown(bool v)
{
    if (v == DroppedDown()) return;
    auto* w = WidgetAs<QComboBox>(Widget());
    if (v) w->showPopup();
    else w->hidePopup();
}

void TComboBox::UserSelect(int index)
{
    // Indexes outside the items are ignored.
    if (index < 0 || index >= FItems.Count()) return;
    FItemIndex = index;
    FEditText = FItems[index];
    ShowSelection();
    Click();
    // OnSelect runs if assigned; otherwise OnChange is called in its place.
    if (OnSelect) OnSelect(this);
    else OnChange(this);
}

void TComboBox::UserEdited(const std::string& text)
{
    FEditText = text;
    // Typing text that matches an item selects that item; any other text clears the selection.
    FItemIndex = ExactIndex(FItems, text);
    OnChange(this);
}

void TComboBox::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}

// ---------------------------------------------------------------------------
// TListBox

const TClassInfo& TListBox::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TListBox>("TListBox", TWinControl::StaticClass())
                                       .Prop<int>("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex)
                                       .Prop<TStrings*>("Items", &TListBox::Items, &TListBox::SetItems)
                                       .Prop<bool>("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect)
                                       .Prop<bool>("Sorted", &TListBox::Sorted, &TListBox::SetSorted)
                                       .Build();
    return info;
}

TListBox::TListBox(TComponent* AOwner)
    : TWinControl(AOwner, TNoWidget{}), FItems([this](TStrings::TChange kind, int index) { ItemsChanged(kind, index); })
{
    auto* w = new QListWidget;
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    SetColor(clWindow);
    SetWidget(w);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    // Raises Click for each selection change the user makes. Changes made through this class's own
    // methods run under FSyncing and raise none.
    QObject::connect(w, &QListWidget::itemSelectionChanged, w, [this] {
        if (FSyncing) return;
        RunFromWidget(this, [this] { Click(); });
    });
}

TListBox::~TListBox()
{
    BeginDestroy();
    DestroyWidget();
}

void TListBox::SetItems(TStrings* v)
{
    if (v && v != &FItems) FItems.Assign(*v);
}

void TListBox::ItemsChanged(TStrings::TChange kind, int index)
{
    auto* w = WidgetAs<QListWidget>(Widget());
    TSyncGuard guard(FSyncing);
    switch (kind) {
    case TStrings::TChange::Insert: w->insertItem(index, ToQString(FItems[index])); break;
    // takeItem hands the item back to the caller, so it is deleted here.
    case TStrings::TChange::Delete: delete w->takeItem(index); break;
    case TStrings::TChange::Put: w->item(index)->setText(ToQString(FItems[index])); break;
    case TStrings::TChange::Reset:
        w->clear();
        for (int i = 0; i < FItems.Count(); ++i) w->addItem(ToQString(FItems[i]));
        break;
    }
}

int TListBox::ItemIndex() const
{
    auto* w = WidgetAs<QListWidget>(Widget());
    // With multi-select, ItemIndex is the focused row, which need not be selected. Otherwise it is
    // the first selected row, or -1 when none is selected.
    if (FMultiSelect) return w->currentRow();
    const QList<QListWidgetItem*> selected = w->selectedItems();
    return selected.isEmpty() ? -1 : w->row(selected.first());
}

void TListBox::SetItemIndex(int v)
{
    auto* w = WidgetAs<QListWidget>(Widget());
    TSyncGuard guard(FSyncing);
    const bool valid = v >= 0 && v < FItems.Count();
    if (FMultiSelect) {
        // NoUpdate moves only the focus and leaves the selection alone.
        w->setCurrentRow(valid ? v : -1, QItemSelectionModel::NoUpdate);
        return;
    }
    if (valid) w->setCurrentRow(v, QItemSelectionModel::ClearAndSelect);
    else {
        w->clearSelection();
        w->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    }
}

void TListBox::SetMultiSelect(bool v)
{
    if (v == FMultiSelect) return;
    FMultiSelect = v;
    TSyncGuard guard(FSyncing);
    WidgetAs<QListWidget>(Widget())->setSelectionMode(v ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
}

bool TListBox::Selected(int index) const
{
    // Throws EListError with the index for positions outside the items.
    if (index < 0 || index >= FItems.Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return WidgetAs<QListWidget>(Widget())->item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool v)
{
    if (index < 0 || index >= FItems.Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Without multi-select, selecting an item is the same as setting ItemIndex, which clears any
    // other selection. Deselecting clears only that item.
    if (!FMultiSelect && v) {
        SetItemIndex(index);
        return;
    }
    TSyncGuard guard(FSyncing);
    WidgetAs<QListWidget>(Widget())->item(index)->setSelected(v);
}

int TListBox::SelCount() const { return int(WidgetAs<QListWidget>(Widget())->selectedItems().size()); }

void TListBox::ClearSelection()
{
    TSyncGuard guard(FSyncing);
    // Runs under FSyncing, so clearing from code raises no click.
    WidgetAs<QListWidget>(Widget())->clearSelection();
}

void TListBox::ApplyColor()
{
    if (!Widget()) return;
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Base, ToQColor(Color()));
    Widget()->setPalette(p);
}
