/*
 * Builds and runs the modal dialog that saves the current options as a named scheme and edits one
 * date rule per date field of the owning window. BuildRules fills the condition combo, the local
 * entry list and the owner's DateRules in step, so an entry's index is also its rule line's index.
 * Picking an entry parses its line into the single row or the begin/end rows. Each later edit
 * writes the controls back into that same line through StoreRule. The OK button checks the name;
 * ShowSaveSchemeDialog returns the name, field list and replace flag.
 */
#include "forms/GeneConditionCF.h"

#include "controls/SelectPnl.h"
#include "forms/BaseGene.h"
#include "forms/MakeComponent.h"
#include "platform/core/SysUtils.h"

const TClassInfo& TfrmGeneCondition::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TfrmGeneCondition>("TfrmGeneCondition", TKVForm::StaticClass())
                                       .Field("edConName", &TfrmGeneCondition::edConName)
                                       .Field("cbodatecondition", &TfrmGeneCondition::cbodatecondition)
                                       .Field("btnOk", &TfrmGeneCondition::btnOk)
                                       .Field("btnCancel", &TfrmGeneCondition::btnCancel)
                                       .Build();
    return info;
}

namespace {

// Keeps the label's current size and moves it only; ArrangeRow later resizes the row labels to
// their text.
TLabel* MakeLabel(TComponent* owner, TWinControl* parent, const char* name, const char* text, int left, int top)
{
    auto* label = MakeComponent<TLabel>(owner, parent, name);
    label->SetCaption(text);
    label->SetBounds(left, top, label->Width(), label->Height());
    return label;
}

// A drop-down-list combo: only the given items can be chosen, and the first is preselected, so
// ItemIndex is 0 rather than -1 once items exist.
TComboBox* Combo(TComponent* owner, TWinControl* parent, const char* name, std::initializer_list<const char*> items,
                 int left, int top, int width)
{
    auto* combo = MakeComponent<TComboBox>(owner, parent, name);
    combo->SetStyle(csDropDownList);
    for (const char* item : items) combo->Items()->Add(item);
    combo->SetItemIndex(0);
    combo->SetBounds(left, top, width, 21);
    return combo;
}

// Accepts -limit to +limit; for example 99 gives -99..99.
TKvSpinEdit* Spin(TComponent* owner, TWinControl* parent, const char* name, int limit, int left, int top, int width)
{
    auto* spin = MakeComponent<TKvSpinEdit>(owner, parent, name);
    spin->SetMinValue(-limit);
    spin->SetMaxValue(limit);
    spin->SetText("0");
    spin->SetBounds(left, top, width, 21);
    return spin;
}

} // namespace

// The row's controls are only named here; the constructor later looks them up by these names to
// fill its fields, so the names passed in must match those lookups.
TfrmGeneCondition::TRuleRow TfrmGeneCondition::MakeRow(TWinControl* parent, int top, const char* check,
                                                        const char* caption, const char* prefix, const char* count,
                                                        const char* unit, const char* mode, const char* days)
{
    auto* on = MakeComponent<TBitCheckBox>(this, parent, check);
    on->SetCaption(caption);
    on->SetBounds(4, top + 2, 78, 17);
    // ArrangeRow finds this prefix label again by the check box name plus "Label".
    MakeLabel(this, parent, (std::string(check) + "Label").c_str(), prefix, 84, top + 4);
    TRuleRow row{on, Spin(this, parent, count, 99, 156, top, 40),
                 Combo(this, parent, unit, {"周", "月"}, 198, top, 56),
                 Combo(this, parent, mode, {"加/减", "第一天", "最后一天"}, 256, top, 76),
                 Spin(this, parent, days, 999, 334, top, 42)};
    MakeLabel(this, parent, (std::string(days) + "Label").c_str(), "天", 380, top + 4);
    // Ticking or unticking stores the rule at once, unlike value changes, which wait for
    // EditingRule.
    on->OnClick = [this, row](TObject*) {
        EnableRow(row);
        StoreRule();
    };
    for (TWinControl* c : std::initializer_list<TWinControl*>{row.Count, row.Unit, row.Mode, row.Days})
        c->OnEnter = [this](TObject*) { EditingRule = true; };
    // OnChange also fires when ShowRow loads a rule; EditingRule is false then, so loading never
    // rewrites the line halfway through.
    auto changed = [this, row](TObject*) {
        EnableRow(row);
        if (EditingRule) StoreRule();
    };
    row.Count->OnChange = changed;
    row.Days->OnChange = changed;
    row.Unit->OnChange = changed;
    row.Mode->OnChange = changed;
    return row;
}

// ExcludedCount trailing names of the list belong to base forms and get no rule.
TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene* AOwner, const std::string& List, int Excluded)
    : TKVForm(AOwner), DateFieldList(List), ExcludedCount(Excluded)
{
    SetName("frmGeneCondition");
    SetBounds(Left(), Top(), 420, 211);
    SetBorderIcons(0);
    KeyPreview = true;
    OnKeyPress = TKeyPressEvent(this, &TfrmGeneCondition::FormKeyPress);

    edConName = MakeComponent<TEdit>(this, this, "edConName");
    edConName->SetMaxLength(20);
    edConName->SetColor(RequiredFieldColor);
    edConName->SetBounds(96, 10, 200, 21);
    lblCondition = MakeComponent<TDBLabel>(this, this, "lblCondition");
    lblCondition->SetCaption("         方案名");
    lblCondition->SetPos(psLeft);
    lblCondition->SetGap(4);
    lblCondition->SetFocusControl(edConName);

    gbDateFields = MakeComponent<TGroupBox>(this, this, "gbDateFields");
    gbDateFields->SetCaption("日期字段");
    gbDateFields->SetBounds(4, 38, 410, 106);
    lblPeriod13 = MakeLabel(this, gbDateFields, "lblPeriod13", "      条件", 8, 22);
    cbodatecondition = Combo(this, gbDateFields, "cbodatecondition", {}, 84, 18, 160);
    cbodatecondition->OnChange = TNotifyEvent(this, &TfrmGeneCondition::cbodateconditionChange);
    pnEdit = MakeComponent<TPanel>(this, gbDateFields, "pnEdit");
    pnEdit->SetCaption("");
    pnEdit->SetBevelOuter(bvNone);
    pnEdit->SetBounds(2, 44, 406, 58);
    // The single-field row on pnEdit and the two range rows on pnSp share the same place;
    // cbodateconditionChange shows one panel or the other.
    MakeRow(pnEdit, 4, "edSetDate", "变动日期", "=预定运行日", "seSetDay1", "cboSetDay1", "cboSetDay2", "seSetDay2");
    edSetDate = dynamic_cast<TBitCheckBox*>(FindComponent("edSetDate"));
    pnSp = MakeComponent<TPanel>(this, gbDateFields, "pnSp");
    pnSp->SetCaption("");
    pnSp->SetBevelOuter(bvNone);
    pnSp->SetBounds(2, 44, 406, 58);
    pnSp->SetVisible(false);
    MakeRow(pnSp, 2, "spDate_B", "起始日期", "        =预定运行日", "seSetDay_B1", "cboSetDay_B1", "cboSetDay_B2",
            "seSetDay_B2");
    MakeRow(pnSp, 30, "spDate_E", "截止日期", "        =预定运行日", "seSetDay_E1", "cboSetDay_E1", "cboSetDay_E2",
            "seSetDay_E2");
    auto find = [this](const char* name) { return FindComponent(name); };
    seSetDay1 = dynamic_cast<TKvSpinEdit*>(find("seSetDay1"));
    seSetDay2 = dynamic_cast<TKvSpinEdit*>(find("seSetDay2"));
    cboSetDay1 = dynamic_cast<TComboBox*>(find("cboSetDay1"));
    cboSetDay2 = dynamic_cast<TComboBox*>(find("cboSetDay2"));
    spDate_B = dynamic_cast<TBitCheckBox*>(find("spDate_B"));
    spDate_E = dynamic_cast<TBitCheckBox*>(find("spDate_E"));
    seSetDay_B1 = dynamic_cast<TKvSpinEdit*>(find("seSetDay_B1"));
    seSetDay_B2 = dynamic_cast<TKvSpinEdit*>(find("seSetDay_B2"));
    seSetDay_E1 = dynamic_cast<TKvSpinEdit*>(find("seSetDay_E1"));
    seSetDay_E2 = dynamic_cast<TKvSpinEdit*>(find("seSetDay_E2"));
    cboSetDay_B1 = dynamic_cast<TComboBox*>(find("cboSetDay_B1"));
    cboSetDay_B2 = dynamic_cast<TComboBox*>(find("cboSetDay_B2"));
    cboSetDay_E1 = dynamic_cast<TComboBox*>(find("cboSetDay_E1"));
    cboSetDay_E2 = dynamic_cast<TComboBox*>(find("cboSetDay_E2"));
    // Disables each row's value controls to match its unticked check box before any rule is
    // loaded.
    for (const TRuleRow& row : {SingleRow(), BeginRow(), EndRow()}) EnableRow(row);
    // A count (or the range's begin days) left empty, zero or unreadable shows "0".
    for (TKvSpinEdit* spin : {seSetDay1, seSetDay_B1, seSetDay_B2, seSetDay_E1, seSetDay_E2})
        spin->OnExit = [spin](TObject*) {
            const auto n = TryStrToInt(Trim(spin->Text()));
            if (!n || *n == 0) spin->SetText("0");
        };

    btnOk = MakeComponent<TBitBtn>(this, this, "btnOk");
    btnOk->SetCaption("确定");
    btnOk->SetBounds(250, 152, 75, 25);
    btnOk->OnClick = TNotifyEvent(this, &TfrmGeneCondition::btnOkClick);
    btnCancel = MakeComponent<TBitBtn>(this, this, "btnCancel");
    btnCancel->SetCaption("取消");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetBounds(334, 152, 75, 25);

    // Takes the owner's conversion settings before ConvertForm so the dialog's texts are converted
    // the same way.
    KvConverter->UIConvertType = AOwner->KvConverter->UIConvertType;
    KvConverter->DBConvertType = AOwner->KvConverter->DBConvertType;
    ConvertForm();
    TForm::SetCaption(AOwner->Caption());
    // Runs after conversion, so the captions put into the combo keep the owner's texts as they
    // are.
    BuildRules();
    Replace = false;
}

TfrmBaseGene* TfrmGeneCondition::Gene() const { return static_cast<TfrmBaseGene*>(Owner()); }

// Rebuilds everything from scratch. The owner's DateRules, the entry list and the combo are
// cleared, then refilled together by add, one line for each date field with a usable control.
void TfrmGeneCondition::BuildRules()
{
    TfrmBaseGene* owner = Gene();
    owner->DateRules.Clear();
    FEntries.clear();
    cbodatecondition->Items()->Clear();
    for (TComboBox* c : {cboSetDay1, cboSetDay2, cboSetDay_B1, cboSetDay_B2, cboSetDay_E1, cboSetDay_E2})
        c->SetItemIndex(0);
    const std::vector<std::string> listed = SplitTrimmed(DateFieldList);
    const std::vector<std::string> own = SplitTrimmed(owner->DateFields);
    // Only the first n of the owner's own field names are walked. For example, five listed names
    // with two excluded allow at most three rules.
    const int n = static_cast<int>(listed.size()) - ExcludedCount;
    // The option entries' captions, by control name (a window that has
    // declared no options has none to give).
    Variant texts;
    // If the option texts cannot be collected, texts stays empty and edits fall back to their own
    // or their label's caption.
    if (n > 0 && owner->OptionCount > 0) {
        try {
            texts = VarArrayCreate({1, owner->OptionCount});
            owner->CollectOptionTexts(texts, owner->OptionCount - owner->BaseOptionCount);
        } catch (const std::exception&) {
            texts = Variant();
        }
    }
    auto add = [&](const std::string& caption, const TDateRule& rule) {
        cbodatecondition->Items()->Add(caption);
        FEntries.push_back(caption);
        owner->DateRules.Add(FormatDateRule(rule));
    };
    for (int k = 0; k < n && k < static_cast<int>(own.size()); ++k) {
        const std::string& name = own[k];
        // A name with no matching control, or a control that is neither a select panel nor an
        // edit, adds no entry.
        TComponent* component = name.empty() ? nullptr : owner->FindComponent(name);
        TDateRule rule;
        rule.Name = name;
        // A select panel is a date range, so its rule uses the begin and end rows.
        if (dynamic_cast<TSelectPanel*>(component)) {
            rule.Range = true;
            add(GetStrProp(component, "Caption"), rule);
        } else if (dynamic_cast<TEdit*>(component)) {
            bool found = false;
            if (VarIsArray(texts))
                for (int i = VarArrayLowBound(texts, 1); i <= VarArrayHighBound(texts, 1); ++i)
                    if (VarIsArray(texts[i]) && VarToStr(texts[i][1]) == name) {
                        add(VarToStr(texts[i][0]), rule);
                        found = true;
                    }
            if (found) continue;
            std::string caption = IsPublishedProp(component, "Caption") ? GetStrProp(component, "Caption") : "";
            // Without a Caption property, the caption comes from a label on the owner whose
            // FocusControl is this edit; failing that, the field name itself is used.
            for (int i = 0; caption.empty() && i < owner->ComponentCount(); ++i)
                if (auto* label = dynamic_cast<TDBLabel*>(owner->Components(i)); label && label->FocusControl() == component)
                    caption = label->Caption();
            add(caption.empty() ? name : caption, rule);
        }
    }
    // With no entries there is nothing to edit, so the whole date group is disabled.
    if (FEntries.empty()) {
        gbDateFields->SetEnabled(false);
        return;
    }
    cbodatecondition->SetItemIndex(0);
    // Calls the change handler directly to show the first rule, because setting ItemIndex does not
    // necessarily fire OnChange.
    cbodateconditionChange(cbodatecondition);
    gbDateFields->SetEnabled(true);
}

void TfrmGeneCondition::ShowRow(const TRuleRow& row, const TDateRuleSide& side)
{
    row.On->SetChecked(side.On);
    row.Count->SetText(side.Count);
    // A unit or mode that is empty or unreadable selects item 0.
    row.Unit->SetItemIndex(StrToIntDef(side.Unit, 0));
    row.Mode->SetItemIndex(StrToIntDef(side.Mode, 0));
    row.Days->SetText(side.Days);
    EnableRow(row);
}

// Rebuilds one side of a rule from a row. A count that is empty or unreadable becomes "0", and a
// combo with no selection counts as item 0.
TDateRuleSide TfrmGeneCondition::RowSide(const TRuleRow& row)
{
    auto number = [](TKvSpinEdit* spin) {
        const auto n = TryStrToInt(Trim(spin->Text()));
        return IntToStr(n ? *n : 0);
    };
    return {row.On->Checked(), number(row.Count), IntToStr(std::max(0, row.Unit->ItemIndex())),
            IntToStr(std::max(0, row.Mode->ItemIndex())), number(row.Days)};
}

void TfrmGeneCondition::EnableRow(const TRuleRow& row)
{
    const bool on = row.On->Checked();
    // The check box does not govern Days; the next line sets it by the mode alone.
    for (TControl* c : std::initializer_list<TControl*>{row.Count, row.Unit, row.Mode}) c->SetEnabled(on);
    // The days count only for plus/minus, whether or not the rule is on.
    row.Days->SetEnabled(row.Mode->ItemIndex() == 0);
}

void TfrmGeneCondition::cbodateconditionChange(TObject*)
{
    // Cleared before loading, so the OnChange events that ShowRow triggers do not store anything.
    EditingRule = false;
    const int index = cbodatecondition->ItemIndex();
    TDateRule rule;
    // Does nothing when the index is out of range or the line does not parse, so both panels keep
    // their current state.
    if (index < 0 || index >= Gene()->DateRules.Count() || !ParseDateRule(Gene()->DateRules[index], rule)) return;
    pnSp->SetVisible(rule.Range);
    pnEdit->SetVisible(!rule.Range);
    if (rule.Range) {
        ShowRow(BeginRow(), rule.Begin);
        ShowRow(EndRow(), rule.End);
    } else {
        ShowRow(SingleRow(), rule.Begin);
    }
    // Writes the loaded values straight back, so the line takes the normalised form that RowSide
    // produces.
    StoreRule();
}

void TfrmGeneCondition::StoreRule()
{
    const int index = cbodatecondition->ItemIndex();
    TDateRule rule;
    // Parsing the current line keeps the rule's name and range flag; only its sides are replaced
    // from the controls.
    if (index < 0 || index >= Gene()->DateRules.Count() || !ParseDateRule(Gene()->DateRules[index], rule)) return;
    if (rule.Range) {
        rule.Begin = RowSide(BeginRow());
        rule.End = RowSide(EndRow());
    } else {
        rule.Begin = RowSide(SingleRow());
    }
    Gene()->DateRules.Put(index, FormatDateRule(rule));
}

void TfrmGeneCondition::FormShow(TObject* Sender)
{
    // The base handler applies the language packages first, so the rows are measured against the
    // translated captions.
    TKVForm::FormShow(Sender);
    for (const TRuleRow& row : {SingleRow(), BeginRow(), EndRow()}) ArrangeRow(row);
    lblCondition->AlignToControl();
}

void TfrmGeneCondition::ArrangeRow(const TRuleRow& row)
{
    // Finds the row's prefix label through the name MakeRow gave it; a row without one is left
    // alone.
    auto* label = dynamic_cast<TLabel*>(FindComponent(row.On->Name() + "Label"));
    if (!label) return;
    TBitmap scratch;
    scratch.Canvas()->Font()->Assign(*label->Font());
    // Leading spaces that padded the design caption are dropped, then the text is measured in the
    // label's font on an off-screen canvas.
    const std::string text = TrimLeft(label->Caption());
    const int width = scratch.Canvas()->TextWidth(text);
    label->SetCaption(text);
    // Right-aligns the label 4 pixels before the count. For example, a count at left 156 and text
    // 60 wide put the label at 92. A check box at 4 is then at most 92 - 4 - 2 = 86 wide.
    label->SetBounds(row.Count->Left() - 4 - width, label->Top(), width, label->Height());
    row.On->SetWidth(std::min(row.On->FitWidth(), label->Left() - row.On->Left() - 2));
}

void TfrmGeneCondition::FormKeyPress(TObject*, char& Key)
{
    if (Key != '\r') return;
    Key = 0;
    // Swallows Enter and moves the focus to the next control in tab order.
    SelectNext(ActiveControl(), true, true);
}

void TfrmGeneCondition::btnOkClick(TObject*)
{
    const std::string name = Trim(edConName->Text());
    if (name.empty()) {
        std::string text;
        GetLangString("TfrmGeneCondition", "sEmptyProjName", text, true, "方案名不可空白!");
        ShowMessageDialog(text, mtError, MsgDlgButton(mbOK));
        if (edConName->CanFocus()) edConName->SetFocus();
        return;
    }
    TfrmBaseGene* owner = Gene();
    Variant found;
    // When the name, user and program match no saved scheme, the dialog closes with OK and Replace
    // stays false.
    if (!owner->CheckOrQueryValue("GENES", "01", false, found,
                                  VarArrayOf({edConName->Text(), owner->UserID, owner->ProgramID}))) {
        SetModalResult(mrOk);
        return;
    }
    std::string question;
    GetLangString("TfrmGeneCondition", "sReplaceProj", question, true,
                  "此方案名已存在！是否将原来的方案替换为此方案?");
    // Cancelling keeps the dialog open with the focus on the name, so the user can choose another
    // one.
    if (ShowMessageDialog(question, mtConfirmation, MsgDlgButtons({mbOK, mbCancel})) == mrOk) {
        Replace = true;
        SetModalResult(mrOk);
    } else if (edConName->CanFocus()) {
        edConName->SetFocus();
    }
}

// Three empty texts stand for a cancelled dialog.
Variant ShowSaveSchemeDialog(const std::string& DateFieldList, TfrmBaseGene* Owner, int ExcludedCount)
{
    auto* dialog = new TfrmGeneCondition(Owner, DateFieldList, ExcludedCount);
    Variant result = VarArrayOf({std::string(), std::string(), std::string()});
    try {
        // Runs the creation handler, which the constructor alone does not run.
        dialog->DoCreate();
        if (dialog->ShowModal() != mrCancel && dialog->ModalResult() == mrOk)
            result = VarArrayOf({dialog->edConName->Text(), DateFieldList, dialog->Replace});
    } catch (...) {
        // Frees the dialog on any error and rethrows, so an exception from creation or showing
        // leaks nothing.
        delete dialog;
        throw;
    }
    delete dialog;
    return result;
}
