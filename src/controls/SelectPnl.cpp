#include "controls/SelectPnl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/DateTime.h"
#include "platform/core/Guards.h"
#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/os/CodePage.h"
#include "platform/os/Registry.h"
#include "platform/ui/Forms.h"

namespace {

const std::vector<std::string> DefaultChildHints = {
    "用户自定输入方式",   "区间选择-起始信息", "区间选择-起始信息开窗", "区间选择-截止信息", "区间选择-截止信息开窗",
    "多选-己选择的信息", "多选-信息开窗",      "多选-删除一笔信息",     "多选-删除己选信息"};

// Texts compared without case (letters of the Latin alphabet; Chinese has none).
int CompareTextLocale(const std::string& a, const std::string& b)
{
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

// A word list as the text of its lines (as TStringList reads and writes it).
std::string JoinLines(const std::vector<std::string>& lines)
{
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    return list.Text();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    TStringList list;
    list.SetText(text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

bool IsInside(const TControl* control, const TWinControl* container)
{
    for (const TControl* c = control; c; c = c->Parent())
        if (c == container) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// TZubMaskEdit, TZubCheckBox

const TClassInfo& TZubMaskEdit::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TZubMaskEdit>("TZubMaskEdit", TMaskEdit::StaticClass()).Build();
    return info;
}

const TClassInfo& TZubCheckBox::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TZubCheckBox>("TZubCheckBox", TBitCheckBox::StaticClass()).Build();
    return info;
}

// ---------------------------------------------------------------------------
// TZubListView

const TClassInfo& TZubListView::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TZubListView>("TZubListView", TListView::StaticClass())
                                       .Field("ColumnsAutoSize", &TZubListView::ColumnsAutoSize)
                                       .Build();
    return info;
}

TZubListView::TZubListView(TComponent* AOwner) : TListView(AOwner) {}

std::string TZubListView::ColumnText(const TListItem* Item, int Column)
{
    if (Column == 0) return Item->Caption();
    const TStrings* sub = Item->SubItems();
    return Column - 1 < sub->Count() ? (*sub)[Column - 1] : std::string();
}

bool TZubListView::AddRow(const std::vector<std::string>& Texts)
{
    if (Texts.empty()) return false;
    try {
        while (Columns()->Count() < static_cast<int>(Texts.size())) {
            const int number = Columns()->Count() + 1;
            Columns()->Add()->SetCaption("Data" + IntToStr(number));
        }
        {
            // The row is whole before a sorted list places it (after its equals).
            const TSortType sorting = SortType();
            SetSortType(stNone);
            TListItem* item = Items()->Add();
            for (std::size_t i = 1; i < Texts.size(); ++i) item->SubItems()->Add(Texts[i]);
            item->SetCaption(Texts[0]);
            SetSortType(sorting);
        }
        int most = 0;
        for (int i = 0; i < Items()->Count(); ++i) most = std::max(most, Items()->Item(i)->SubItems()->Count());
        for (int i = 0; i < Items()->Count(); ++i)
            while (Items()->Item(i)->SubItems()->Count() < most) Items()->Item(i)->SubItems()->Add("");
        if (auto* panel = dynamic_cast<TSelectPanel*>(Owner())) panel->RemoveDuplicates();
        if (ColumnsAutoSize) AutoSizeColumns();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TZubListView::ClearRows() { Items()->Clear(); }

void TZubListView::AutoSizeColumns()
{
    TBitmap scratch;
    scratch.Canvas()->Font()->Assign(*Font());
    const int w = scratch.Canvas()->TextWidth("W");
    int codePage = 936;
    try {
        codePage = os::GetACP();
    } catch (const std::exception&) {
    }
    auto bytes = [codePage](const std::string& text) {
        try {
            return os::CodePageByteLength(text, codePage);
        } catch (const std::exception&) {
            return static_cast<int>(text.size());
        }
    };
    for (int c = 0; c < Columns()->Count(); ++c) {
        int longest = bytes(Columns()->Items(c)->Caption());
        for (int i = 0; i < Items()->Count(); ++i) longest = std::max(longest, bytes(ColumnText(Items()->Item(i), c)));
        Columns()->Items(c)->SetWidth(w * longest);
    }
}

void TZubListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        if (!CanFocus()) return;
        SetFocus();
    }
    TListView::MouseDown(button, shift, x, y);
}

// ---------------------------------------------------------------------------
// TSelectPanel

const TClassInfo& TSelectPanel::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TSelectPanel>("TSelectPanel", TGroupBox::StaticClass())
            .Prop<TSelectStyle>("Style", &TSelectPanel::Style, &TSelectPanel::SetStyle,
                                {"sp_Range", "sp_Discrete", "sp_UserChoice"})
            .Prop<bool>("UserChoice", &TSelectPanel::UserChoice, &TSelectPanel::SetUserChoice)
            .Prop<std::string>("HintWord", &TSelectPanel::HintWord, &TSelectPanel::SetHintWord)
            // The word lists as texts of lines, so a language package translates them.
            .Prop<std::string>(
                "BeginWords", [](const TSelectPanel& p) { return JoinLines(p.BeginWords()); },
                [](TSelectPanel& p, const std::string& v) { p.SetBeginWords(SplitLines(v)); })
            .Prop<std::string>(
                "FinalWords", [](const TSelectPanel& p) { return JoinLines(p.FinalWords()); },
                [](TSelectPanel& p, const std::string& v) { p.SetFinalWords(SplitLines(v)); })
            .Prop<std::string>(
                "ChildHints", [](const TSelectPanel& p) { return JoinLines(p.ChildHints()); },
                [](TSelectPanel& p, const std::string& v) { p.SetChildHints(SplitLines(v)); })
            .Prop<std::string>("EditMask", &TSelectPanel::EditMask, &TSelectPanel::SetEditMask)
            .Prop<bool>("CanOpenWin", &TSelectPanel::CanOpenWin, &TSelectPanel::SetCanOpenWin)
            .Prop<int>("GlyphIndex", &TSelectPanel::GlyphIndex, &TSelectPanel::SetGlyphIndex)
            .Prop<bool>("UseVertical", &TSelectPanel::UseVertical, &TSelectPanel::SetUseVertical)
            .Prop<bool>("ShowColumnHeader", &TSelectPanel::ShowColumnHeader, &TSelectPanel::SetShowColumnHeader)
            .Prop<bool>("SortListBox", &TSelectPanel::SortListBox, &TSelectPanel::SetSortListBox)
            .Prop<TCheckDuplicate>("CheckDuplicate", &TSelectPanel::CheckDuplicate, &TSelectPanel::SetCheckDuplicate,
                                   {"cd_None", "cd_CheckCase", "cd_CaseInsensitive"})
            .Field("OtherWidth", &TSelectPanel::OtherWidth)
            .Field("OtherHeight", &TSelectPanel::OtherHeight)
            .Field("AutoChangeDateSite", &TSelectPanel::AutoChangeDateSite)
            .Field("UseDiscard", &TSelectPanel::UseDiscard)
            .Field("Discard", &TSelectPanel::Discard)
            .Field("DateSign", &TSelectPanel::DateSign)
            .Build();
    return info;
}

TSelectPanel::TSelectPanel(TComponent* AOwner) : TGroupBox(AOwner), FChildHints(DefaultChildHints)
{
    FArranging = true; // nothing is arranged before every sub-control exists
    ChoiceCheckBox = new TZubCheckBox(this);
    ChoiceCheckBox->SetParent(this);
    ChoiceCheckBox->SetBounds(16, 17, 97, 17);
    ChoiceCheckBox->SetChecked(true);
    ChoiceCheckBox->SetVisible(false);
    ChoiceCheckBox->OnClick = TNotifyEvent(this, &TSelectPanel::ChoiceClick);

    auto plainPanel = [this] {
        auto* p = new TPanel(this);
        p->SetParent(this);
        p->SetBevelInner(bvNone);
        p->SetBevelOuter(bvNone);
        p->SetCaption(" ");
        return p;
    };
    auto pickButton = [this](TWinControl* parent) {
        auto* b = new TF2Button(this);
        b->SetParent(parent);
        b->SetBounds(0, 0, 23, 23);
        b->SetFlat(true);
        b->SetNumGlyphs(1);
        b->SetAutoAlign(false);
        return b;
    };
    RangePanel = plainPanel();
    BeginLabel = new TLabel(this);
    BeginLabel->SetParent(RangePanel);
    BeginEdit = new TZubMaskEdit(this);
    BeginEdit->SetParent(RangePanel);
    BeginEdit->SetHeight(24);
    BeginButton = pickButton(RangePanel);
    EndLabel = new TLabel(this);
    EndLabel->SetParent(RangePanel);
    EndEdit = new TZubMaskEdit(this);
    EndEdit->SetParent(RangePanel);
    EndEdit->SetHeight(BeginEdit->Height());
    EndButton = pickButton(RangePanel);

    ListPanel = plainPanel();
    ListView = new TZubListView(this);
    ListView->SetParent(ListPanel);
    ListView->SetViewStyle(vsReport);
    ListView->SetMultiSelect(true);
    ListView->SetRowSelect(true);
    ListView->SetReadOnly(true);
    ListView->SetShowColumnHeaders(false);
    ListView->SetHideSelection(false);
    ListView->Columns()->Add()->SetCaption("Data");
    ListView->OnColumnClick = TLVColumnClickEvent(this, &TSelectPanel::ColumnClick);
    ListView->OnCompare = [this](TObject*, TListItem* a, TListItem* b, int, int& compare) { compare = CompareRows(a, b); };
    ListView->OnSelectItem = [this](TObject* sender, TListItem* item, bool selected) {
        OnItemSelect(sender, item, item ? item->Index() : -1, selected);
    };
    ListView->OnChange = [this](TObject* sender, TListItem* item, TItemChange change) {
        OnItemChange(sender, item, change);
    };
    ListButton = pickButton(ListPanel);
    DeleteButton = new TGSpeedButton(this);
    DeleteButton->SetParent(ListPanel);
    DeleteButton->SetBounds(0, 0, 23, 23);
    DeleteButton->SetFlat(true);
    DeleteButton->SetGlyphIndex(47);
    DeleteButton->SetNumGlyphs(1);
    DeleteButton->OnClick = TNotifyEvent(this, &TSelectPanel::DeleteClick);
    ClearButton = new TGSpeedButton(this);
    ClearButton->SetParent(ListPanel);
    ClearButton->SetBounds(0, 0, 23, 23);
    ClearButton->SetFlat(true);
    ClearButton->SetGlyphIndex(4);
    ClearButton->SetNumGlyphs(2);
    ClearButton->OnClick = TNotifyEvent(this, &TSelectPanel::ClearClick);

    BeginButton->OnClick = [this](TObject*) { PickClick(BeginEdit); };
    EndButton->OnClick = [this](TObject*) { PickClick(EndEdit); };
    ListButton->OnClick = [this](TObject*) { PickClick(ListView); };
    for (TWinControl* c : std::initializer_list<TWinControl*>{BeginEdit, EndEdit, ListView, ChoiceCheckBox}) {
        c->OnExit = TNotifyEvent(this, &TSelectPanel::SubControlExit);
        c->OnKeyDown = [this](TObject* s, std::uint16_t& k, TShiftState sh) { OnKeyDown(s, k, sh); };
        c->OnKeyPress = [this](TObject* s, char& k) { OnKeyPress(s, k); };
        c->OnKeyUp = [this](TObject* s, std::uint16_t& k, TShiftState sh) { OnKeyUp(s, k, sh); };
    }
    for (TControl* c : std::initializer_list<TControl*>{BeginEdit, EndEdit, ListView}) {
        c->OnClick = [this](TObject* s) { OnClick(s); };
        c->OnDblClick = [this](TObject* s) { OnDblClick(s); };
    }
    SetChildHints(DefaultChildHints);
    SetGlyphIndex(8);
    SetHintWord(FHintWord);
    FArranging = false;
    SetBounds(Left(), Top(), 353, 45);
    ShowParts(FStyle);
    ArrangeControls();
}

TSelectPanel::~TSelectPanel()
{
    BeginDestroy();
    DestroyChildren();
}

// --- Style ----------------------------------------------------------------------

void TSelectPanel::SetStyle(TSelectStyle v)
{
    TSelectStyle target = v;
    bool accept = true;
    OnStyleChanging(this, FStyle, target, accept);
    if (!accept) return;
    ShowParts(target);
    if (target != FStyle && (target == sp_Range || FStyle == sp_Range) && !FUseVertical) ExchangeSize();
    const TSelectStyle old = FStyle;
    {
        // Arranged for the new style while Style still reads the old one.
        const TSelectStyle keep = FStyle;
        FStyle = target;
        ArrangeControls();
        FStyle = keep;
    }
    OnStyleChange(this, old, target);
    FStyle = target;
}

void TSelectPanel::ShowParts(TSelectStyle style)
{
    ChoiceCheckBox->SetVisible(style == sp_UserChoice);
    const bool range = style == sp_Range || (style == sp_UserChoice && ChoiceCheckBox->Checked());
    RangePanel->SetVisible(range);
    ListPanel->SetVisible(!range);
}

void TSelectPanel::ExchangeSize()
{
    const int w = Width(), h = Height();
    const int ow = OtherWidth, oh = OtherHeight;
    OtherWidth = w;
    OtherHeight = h;
    SetBounds(Left(), Top(), ow, oh);
}

bool TSelectPanel::IsRangeActive() const
{
    return FStyle == sp_Range || (FStyle == sp_UserChoice && ChoiceCheckBox->Checked());
}

void TSelectPanel::SetUserChoice(bool v)
{
    if (FStyle != sp_UserChoice) return;
    ChoiceCheckBox->SetChecked(v);
    FUserChoice = v;
    ArrangeControls();
    ShowParts(FStyle);
    OnTypeClick(this);
}

void TSelectPanel::ChoiceClick(TObject*)
{
    if (FStyle != sp_UserChoice) return;
    FUserChoice = ChoiceCheckBox->Checked();
    ArrangeControls();
    ShowParts(FStyle);
    OnTypeClick(this);
}

// --- Words, hints, mask, buttons -----------------------------------------------

void TSelectPanel::SetHintWord(const std::string& v)
{
    FHintWord = v;
    ChoiceCheckBox->SetCaption(v);
    ArrangeControls();
}

void TSelectPanel::ApplyWords()
{
    const std::size_t which = FStyle == sp_UserChoice ? 1 : 0;
    if (!FBeginWords.empty()) BeginLabel->SetCaption(FBeginWords[std::min(which, FBeginWords.size() - 1)]);
    if (!FFinalWords.empty()) EndLabel->SetCaption(FFinalWords[std::min(which, FFinalWords.size() - 1)]);
}

void TSelectPanel::SetBeginWords(const std::vector<std::string>& v)
{
    FBeginWords.assign(v.begin(), v.begin() + std::min<std::size_t>(v.size(), 2));
    ApplyWords();
    ArrangeControls();
}

void TSelectPanel::SetFinalWords(const std::vector<std::string>& v)
{
    FFinalWords.assign(v.begin(), v.begin() + std::min<std::size_t>(v.size(), 2));
    ApplyWords();
    ArrangeControls();
}

void TSelectPanel::SetChildHints(const std::vector<std::string>& v)
{
    FChildHints = v;
    TControl* targets[] = {ChoiceCheckBox, BeginEdit, BeginButton, EndEdit,   EndButton,
                           ListView,       ListButton, DeleteButton, ClearButton};
    for (std::size_t i = 0; i < std::size(targets) && i < v.size(); ++i) targets[i]->SetHint(v[i]);
}

void TSelectPanel::SetEditMask(const std::string& v)
{
    FEditMask = v;
    const std::string text = BeginEdit->Text();
    BeginEdit->ChangeNotify = false;
    BeginEdit->SetText("");
    BeginEdit->SetEditMask(v);
    EndEdit->SetEditMask(v);
    FBlankMaskText = BeginEdit->Text();
    BeginEdit->SetText(text);
    BeginEdit->ChangeNotify = true;
}

void TSelectPanel::SetCanOpenWin(bool v)
{
    if (v == FCanOpenWin) return;
    FCanOpenWin = v;
    for (TControl* b : std::initializer_list<TControl*>{ListButton, BeginButton, EndButton}) b->SetVisible(v);
    ArrangeControls();
}

void TSelectPanel::SetGlyphIndex(int v)
{
    try {
        BeginButton->SetGlyphIndex(v);
        EndButton->SetGlyphIndex(BeginButton->GlyphIndex());
        ListButton->SetGlyphIndex(BeginButton->GlyphIndex());
    } catch (const std::exception&) {
        for (TGSpeedButton* b : {BeginButton, EndButton, ListButton}) b->SetGlyphIndex(0);
    }
    FGlyphIndex = v;
}

void TSelectPanel::SetUseVertical(bool v)
{
    if (FStyle != sp_Range || v == FUseVertical) return;
    FUseVertical = v;
    ExchangeSize();
    ArrangeControls();
}

// --- Layout ---------------------------------------------------------------------

void TSelectPanel::SetBounds(int left, int top, int width, int height)
{
    TGroupBox::SetBounds(left, top, width, height);
    ArrangeControls();
}

void TSelectPanel::FontChanged()
{
    TGroupBox::FontChanged();
    ArrangeControls();
}

int TSelectPanel::CaptionHeight() const
{
    TBitmap scratch;
    scratch.Canvas()->Font()->Assign(*Font());
    return scratch.Canvas()->TextHeight(Caption().empty() ? "W" : Caption());
}

// Both parts take the same place; only the one of the style is visible.
void TSelectPanel::PlaceParts(TWinControl* front, TWinControl* back, int left, int top, int width, int height)
{
    front->SetBounds(left, top, std::max(0, width), std::max(0, height));
    back->SetBounds(left, top, std::max(0, width), std::max(0, height));
}

void TSelectPanel::ArrangeControls()
{
    if (FArranging || !ListView) return;
    TRestoreGuard arranging(FArranging, true);
    {
        TBitmap scratch;
        scratch.Canvas()->Font()->Assign(*ChoiceCheckBox->Font());
        ChoiceCheckBox->SetBounds(ChoiceCheckBox->Left(), ChoiceCheckBox->Top(),
                                  scratch.Canvas()->TextWidth(FHintWord) + 24,
                                  scratch.Canvas()->TextHeight(FHintWord) + 2);
    }
    ApplyWords();
    const int caption = CaptionHeight();
    switch (FStyle) {
    case sp_Range:
    case sp_Discrete: {
        ChoiceCheckBox->SetVisible(false);
        const int top = caption + 3;
        const int height = Height() - top - 1 - 2;
        const int width = Width() - 2 - 1 - 2;
        if (FStyle == sp_Range) PlaceParts(RangePanel, ListPanel, 2, top, width, height);
        else PlaceParts(ListPanel, RangePanel, 2, top, width, height);
        if (FStyle == sp_Discrete) ArrangeList();
        else if (FUseVertical) ArrangeRangeColumns();
        else ArrangeRangeRow();
        break;
    }
    case sp_UserChoice: {
        ChoiceCheckBox->SetVisible(true);
        ChoiceCheckBox->SetBounds(16, caption + 1, ChoiceCheckBox->Width(), ChoiceCheckBox->Height());
        const int top = ChoiceCheckBox->Height() - 2 + ChoiceCheckBox->Top() + 2;
        if (FUserChoice) PlaceParts(RangePanel, ListPanel, 2, top, Width() - 4, Height() - top - 2);
        else PlaceParts(ListPanel, RangePanel, 2, top, Width() - 4, Height() - top - 2);
        ArrangeRangeColumns();
        ArrangeList();
        break;
    }
    }
}

namespace {

void FitLabel(TLabel* label)
{
    TBitmap scratch;
    scratch.Canvas()->Font()->Assign(*label->Font());
    label->SetBounds(label->Left(), label->Top(), scratch.Canvas()->TextWidth(label->Caption()),
                     scratch.Canvas()->TextHeight(label->Caption()));
}

int Right(const TControl* c) { return c->Left() + c->Width(); }

} // namespace

void TSelectPanel::ArrangeRangeRow()
{
    if (!FBeginWords.empty()) BeginLabel->SetCaption(FBeginWords[0]);
    if (!FFinalWords.empty()) EndLabel->SetCaption(FFinalWords[0]);
    FitLabel(BeginLabel);
    FitLabel(EndLabel);
    const int top = (RangePanel->Height() - BeginEdit->Height()) / 2;
    BeginLabel->SetBounds(2, top, BeginLabel->Width(), BeginLabel->Height());
    int w;
    if (FCanOpenWin)
        w = RangePanel->Width() - BeginLabel->Left() - BeginLabel->Width() - BeginButton->Width() - EndLabel->Width() -
            EndButton->Width() - 8;
    else
        w = RangePanel->Width() - BeginLabel->Left() - BeginLabel->Width() - EndLabel->Width() - 4;
    BeginEdit->SetBounds(Right(BeginLabel) + 1, top, std::max(0, w / 2 - 1), BeginEdit->Height());
    if (FCanOpenWin) BeginButton->SetBounds(Right(BeginEdit) + 2, top, BeginButton->Width(), BeginButton->Height());
    const int endLeft = FCanOpenWin ? Right(BeginButton) + 2 : Right(BeginEdit) + 4;
    EndLabel->SetBounds(endLeft, top, EndLabel->Width(), EndLabel->Height());
    EndEdit->SetBounds(Right(EndLabel) + 2, top, BeginEdit->Width(), EndEdit->Height());
    if (FCanOpenWin) EndButton->SetBounds(Right(EndEdit) + 2, top, EndButton->Width(), EndButton->Height());
}

void TSelectPanel::ArrangeRangeColumns()
{
    if (FBeginWords.size() > 1) BeginLabel->SetCaption(FBeginWords[1]);
    if (FFinalWords.size() > 1) EndLabel->SetCaption(FFinalWords[1]);
    FitLabel(BeginLabel);
    FitLabel(EndLabel);
    const int g = (RangePanel->Height() - BeginEdit->Height() - EndEdit->Height()) / 3;
    BeginLabel->SetBounds(2, g, BeginLabel->Width(), BeginLabel->Height());
    const int w = FCanOpenWin
                      ? RangePanel->Width() - BeginLabel->Left() - BeginLabel->Width() - BeginButton->Width() - 4
                      : RangePanel->Width() - BeginLabel->Left() - BeginLabel->Width() - 2;
    BeginEdit->SetBounds(Right(BeginLabel) + 2, g, std::max(0, w), BeginEdit->Height());
    if (FCanOpenWin) BeginButton->SetBounds(Right(BeginEdit) + 1, g, BeginButton->Width(), BeginButton->Height());
    const int endTop = g + BeginLabel->Top() + BeginEdit->Height();
    EndLabel->SetBounds(BeginLabel->Left(), endTop, EndLabel->Width(), EndLabel->Height());
    EndEdit->SetBounds(BeginEdit->Left(), endTop, BeginEdit->Width(), EndEdit->Height());
    if (FCanOpenWin) EndButton->SetBounds(BeginButton->Left(), endTop, EndButton->Width(), EndButton->Height());
}

void TSelectPanel::ArrangeList()
{
    ListView->SetBounds(ListView->Left(), 0,
                        std::max(0, ListPanel->Width() - ListView->Left() - ListButton->Width() - 3),
                        ListPanel->Height());
    ListButton->SetBounds(ListView->Width() + 2, ListView->Top(), ListButton->Width(), ListButton->Height());
    DeleteButton->SetBounds(ListButton->Left(), ListButton->Top() + ListButton->Height(), DeleteButton->Width(),
                            DeleteButton->Height());
    ClearButton->SetBounds(ListButton->Left(), DeleteButton->Top() + DeleteButton->Height(), ClearButton->Width(),
                           ClearButton->Height());
}

// --- Focus, enabling, events -----------------------------------------------------

void TSelectPanel::SetFocus()
{
    if (IsRangeActive()) {
        if (BeginEdit->CanFocus()) BeginEdit->SetFocus();
    } else if (ListView->CanFocus()) {
        ListView->SetFocus();
    }
}

void TSelectPanel::SetEnabled(bool v)
{
    TGroupBox::SetEnabled(v);
    std::vector<TControl*> pending(1, this);
    while (!pending.empty()) {
        auto* parent = dynamic_cast<TWinControl*>(pending.back());
        pending.pop_back();
        if (!parent) continue;
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* child = parent->Controls(i);
            child->SetEnabled(v);
            pending.push_back(child);
        }
    }
}

void TSelectPanel::PickClick(TWinControl* target)
{
    if (target->CanFocus()) target->SetFocus();
    if (auto* form = dynamic_cast<TWinControl*>(Owner()))
        Application->SendMessage(form, WM_QUICKPICK, 0, QuickPickParam(target));
    OnOpenWinClick(this, target);
}

void TSelectPanel::DeleteClick(TObject*)
{
    bool accept = true;
    OnDeleteClick(DeleteButton, accept);
    if (!accept) return;
    for (int i = 0; i < ListView->Items()->Count();) {
        if (ListView->Items()->Item(i)->Selected()) ListView->Items()->Delete(i);
        else ++i;
    }
}

void TSelectPanel::ClearClick(TObject*)
{
    ListView->ClearRows();
    if (ListView->CanFocus()) ListView->SetFocus();
    OnClearClick(ClearButton);
}

void TSelectPanel::SubControlExit(TObject*)
{
    TForm* form = GetParentForm();
    // A move between the panel's own controls does not leave the panel.
    if (form && form->FocusingControl() && IsInside(form->FocusingControl(), this)) return;
    OrderRange();
    OnExit(this);
}

// --- List -----------------------------------------------------------------------

std::vector<std::string> TSelectPanel::ColumnCaptions() const
{
    std::vector<std::string> captions;
    for (int i = 0; i < ListView->Columns()->Count(); ++i) captions.push_back(ListView->Columns()->Items(i)->Caption());
    return captions;
}

void TSelectPanel::SetColumnCaptions(const std::vector<std::string>& v)
{
    ListView->Columns()->Clear();
    for (const std::string& caption : v) {
        TListColumn* column = ListView->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(-1);
    }
}

void TSelectPanel::SetSortListBox(bool v)
{
    FSortListBox = v;
    ListView->SetSortType(v ? stText : stNone);
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate v)
{
    if (v != cd_None) SetSortListBox(true);
    FCheckDuplicate = v;
    if (!IsRangeActive()) RemoveDuplicates();
}

void TSelectPanel::RemoveDuplicates()
{
    if (FCheckDuplicate == cd_None) return;
    TListItems* items = ListView->Items();
    for (int i = items->Count() - 1; i >= 1; --i) {
        const std::string a = items->Item(i)->Caption(), b = items->Item(i - 1)->Caption();
        const bool same = FCheckDuplicate == cd_CheckCase ? a == b : UpperCase(a) == UpperCase(b);
        if (same) items->Delete(i);
    }
}

int TSelectPanel::CompareRows(const TListItem* A, const TListItem* B) const
{
    std::vector<int> order{SortColumn};
    if (SortColumn != 0) order.push_back(0);
    if (SortColumn != 1) order.push_back(1);
    int result = 0;
    for (int column : order) {
        result = CompareTextLocale(TZubListView::ColumnText(A, column), TZubListView::ColumnText(B, column));
        if (result != 0) break;
    }
    return SortAscending ? result : -result;
}

void TSelectPanel::ColumnClick(TObject*, TListColumn* column)
{
    if (column->Index() == SortColumn) {
        SortAscending = !SortAscending;
    } else {
        SortColumn = column->Index();
        SortAscending = true;
    }
    ListView->AlphaSort();
}

std::vector<TPanelRow> TSelectPanel::Rows() const
{
    std::vector<TPanelRow> rows;
    for (int i = 0; i < ListView->Items()->Count(); ++i) {
        const TListItem* item = ListView->Items()->Item(i);
        TPanelRow row{item->Caption()};
        for (int k = 0; k < item->SubItems()->Count(); ++k) row.push_back((*item->SubItems())[k]);
        rows.push_back(row);
    }
    return rows;
}

void TSelectPanel::SetRows(const std::vector<TPanelRow>& Rows)
{
    ListView->ClearRows();
    for (const TPanelRow& row : Rows) ListView->AddRow(row);
}

TPanelValue TSelectPanel::Value() const
{
    TPanelValue value;
    value.Style = FStyle == sp_Range      ? TPanelStyle::Range
                  : FStyle == sp_Discrete ? TPanelStyle::Discrete
                                          : TPanelStyle::UserChoice;
    value.UserChoice = FUserChoice;
    if (value.RangeShown()) {
        value.Begin = BeginEdit->Text();
        value.End = EndEdit->Text();
    } else {
        value.Rows = Rows();
    }
    return value;
}

void TSelectPanel::SetValue(const TPanelValue& Value)
{
    switch (Value.Style) {
    case TPanelStyle::Range:
        BeginEdit->SetText(Value.Begin);
        EndEdit->SetText(Value.End);
        break;
    case TPanelStyle::Discrete: SetRows(Value.Rows); break;
    case TPanelStyle::UserChoice:
        SetUserChoice(Value.UserChoice);
        if (Value.UserChoice) {
            BeginEdit->SetText(Value.Begin);
            EndEdit->SetText(Value.End);
        } else {
            SetRows(Value.Rows);
        }
        break;
    case TPanelStyle::Unknown: break;
    }
}

// --- Ordering the range ----------------------------------------------------------

double TSelectPanel::ParseRangeDate(const std::string& Text) const
{
    std::string text = Trim(Text);
    if (text.empty() || text == Trim(FBlankMaskText) || DateSign.empty()) return 0;
    std::size_t signs = 0;
    for (std::size_t at = text.find(DateSign); at != std::string::npos; at = text.find(DateSign, at + DateSign.size()))
        ++signs;
    if (signs == 1) {
        switch (DateType) {
        case dt_MMDDYYYY: text = text.substr(0, 2) + DateSign + "01" + text.substr(2, 5); break;
        case dt_DDMMYYYY: text = "01" + DateSign + text; break;
        default: text += DateSign + "01"; break;
        }
    } else if (signs != 2) {
        return 0;
    }
    int f[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = i < 2 ? text.find(DateSign, start) : std::string::npos;
        const auto n = TryStrToInt(Trim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (!n) return 0;
        f[i] = *n;
        start = at == std::string::npos ? text.size() : at + DateSign.size();
    }
    int y = f[0], m = f[1], d = f[2];
    switch (DateType) {
    case dt_MMDDYYYY: y = f[2], m = f[0], d = f[1]; break;
    case dt_DDMMYYYY: y = f[2], m = f[1], d = f[0]; break;
    case dt_YYMMDD:
    case dt_YYYMMDD: y = f[0] + 1911; break;
    default: break;
    }
    TDateTime date = 0;
    return TryEncodeDate(y, m, d, date) ? date : 0;
}

namespace {

// A number text rewritten as its whole part and fraction, each read as a
// whole number without blanks; what cannot be read counts 0.
double FloatOf(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    return end && *end == '\0' ? value : 0;
}

} // namespace

void TSelectPanel::OrderRange()
{
    if (BeginEdit->EditMask().empty() || BeginEdit->EditMask()[0] != '!') {
        BeginEdit->SetText(Trim(BeginEdit->Text()));
        EndEdit->SetText(Trim(EndEdit->Text()));
    }
    const std::string b = BeginEdit->Text(), e = EndEdit->Text();
    if (b.empty() || e.empty()) return;
    const bool blank = b == FBlankMaskText || e == FBlankMaskText;
    const bool discarded = UseDiscard && (Trim(b) == Discard || Trim(e) == Discard);
    bool swap = false;
    switch (ValueType) {
    case vt_String:
    case vt_Time: swap = !blank && !discarded && b > e; break;
    case vt_Number: swap = StrToIntDef(Trim(b), 0) > StrToIntDef(Trim(e), 0); break;
    case vt_Date:
        if (AutoChangeDateSite && !blank && !discarded)
            swap = DateType == dt_NoneCare ? b > e : ParseRangeDate(b) > ParseRangeDate(e);
        break;
    case vt_Float: swap = FloatOf(e) < FloatOf(b); break;
    case vt_OtherMask: break;
    }
    if (!swap) return;
    BeginEdit->SetText(e);
    EndEdit->SetText(b);
}
