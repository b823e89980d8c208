#pragma once
// TSelectPanel: the option forms' control for a condition that is a range
// (from ... to ...) or a list of chosen values.
//
// It is a group box that builds its own sub-controls and shows one of three
// styles: sp_Range (two masked edits, "起" and "止", each with a pick button),
// sp_Discrete (a report list of chosen values with a pick button that adds
// values, one that deletes the selected rows and one that empties the list),
// sp_UserChoice (a check box "区间选择" switches between the two: ticked shows
// the range). The sub-controls are owned by the panel, have no names (so a
// form's own name lookups never find them) and are reached through the
// fields below. Pick buttons ask the form that owns the panel for a quick
// pick (WM_QUICKPICK) the way quick-pick buttons do. When the focus leaves
// the panel it puts the two ends of the range in order, then runs OnExit.
//
// The panel's saved value (spSaveValue) is the text under which a condition
// scheme stores it (SchemeText.h).
#include <string>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/SchemeText.h"

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };

class TSelectPanel;

// A masked edit whose OnChange can be switched off while the panel re-masks it.
class TZubMaskEdit : public TMaskEdit {
    ORVANE_CLASS_INFO
public:
    explicit TZubMaskEdit(TComponent* AOwner) : TMaskEdit(AOwner) {}
    bool ChangeNotify = true;

protected:
    void Change() override
    {
        if (ChangeNotify) TMaskEdit::Change();
    }
};

// The panel's list of chosen values: rows of a caption and sub-values.
class TZubListView : public TListView {
    ORVANE_CLASS_INFO
public:
    explicit TZubListView(TComponent* AOwner);
    // Columns sized to their texts after every added row.
    bool ColumnsAutoSize = true;
    // Adds a row (caption Texts[0], sub-values the rest), adding columns
    // "Data2", "Data3" ... as needed and filling every row up to the most
    // sub-values; then the panel removes duplicates and, with
    // ColumnsAutoSize, the columns are sized. False for no texts or on a
    // failure (the rows added so far stay).
    bool AddRow(const std::vector<std::string>& Texts);
    void ClearRows();
    // Each column as wide as its longest text (in bytes of the system code
    // page) times the width of "W".
    void AutoSizeColumns();
    // The row's text in a column: 0 the caption, k the (k-1)-th sub-value.
    static std::string ColumnText(const TListItem* Item, int Column);

protected:
    // A left press takes the focus first; one that cannot does nothing else.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
};

class TZubCheckBox : public TBitCheckBox {
    ORVANE_CLASS_INFO
public:
    using TBitCheckBox::TBitCheckBox;
};

using TOpenWinClickEvent = TEvent<void(TObject* SenderParent, TWinControl* Sender)>;
using TDeleteClickEvent = TEvent<void(TObject* Sender, bool& Accept)>;
using TStyleChangingEvent =
    TEvent<void(TObject* Sender, TSelectStyle NowStyle, TSelectStyle& NewStyle, bool& Accept)>;
using TStyleChangeEvent = TEvent<void(TObject* Sender, TSelectStyle OldStyle, TSelectStyle NewStyle)>;
using TItemSelectEvent = TEvent<void(TObject* Sender, TListItem* xItem, int xIndex, bool xIsSelect)>;

class TSelectPanel : public TGroupBox {
    ORVANE_CLASS_INFO
public:
    // A new panel is 353 x 45, sp_Range, with "起"/"止", the pick buttons
    // shown with picture 8, and an empty list with the one column "Data".
    explicit TSelectPanel(TComponent* AOwner);
    ~TSelectPanel() override;

    // --- Sub-controls ---------------------------------------------------------
    TZubCheckBox* ChoiceCheckBox = nullptr;
    TPanel* RangePanel = nullptr;
    TLabel* BeginLabel = nullptr;
    TZubMaskEdit* BeginEdit = nullptr;
    TF2Button* BeginButton = nullptr;
    TLabel* EndLabel = nullptr;
    TZubMaskEdit* EndEdit = nullptr;
    TF2Button* EndButton = nullptr;
    TPanel* ListPanel = nullptr;
    TZubListView* ListView = nullptr;
    TF2Button* ListButton = nullptr;
    TGSpeedButton* DeleteButton = nullptr;
    TGSpeedButton* ClearButton = nullptr;

    // --- Properties -------------------------------------------------------------
    // Asks OnStyleChanging (which may refuse or choose another style), shows
    // the parts of the new style, exchanges the size with OtherWidth and
    // OtherHeight when going to or from sp_Range (one-row layout), arranges,
    // runs OnStyleChange and only then reads as the new style.
    TSelectStyle Style() const { return FStyle; }
    void SetStyle(TSelectStyle v);
    // sp_UserChoice: whether the range is shown (the check box is ticked).
    // Assigning it in another style does nothing.
    bool UserChoice() const { return FUserChoice; }
    void SetUserChoice(bool v);
    const std::string& HintWord() const { return FHintWord; }
    void SetHintWord(const std::string& v);
    // Label captions: the first for the one-row layout, the second for the
    // two-row layout and sp_UserChoice.
    const std::vector<std::string>& BeginWords() const { return FBeginWords; }
    void SetBeginWords(const std::vector<std::string>& v);
    const std::vector<std::string>& FinalWords() const { return FFinalWords; }
    void SetFinalWords(const std::vector<std::string>& v);
    // Hints of the check box, the edits and buttons, the list and its buttons.
    const std::vector<std::string>& ChildHints() const { return FChildHints; }
    void SetChildHints(const std::vector<std::string>& v);
    // Both edits' mask; BlankMaskText becomes the text of an empty edit under it.
    const std::string& EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& v);
    const std::string& BlankMaskText() const { return FBlankMaskText; }
    TValueType ValueType = vt_String;
    TDateType DateType = dt_NoneCare;
    std::string DateSign = "/";
    bool AutoChangeDateSite = true;
    bool UseDiscard = false;
    std::string Discard;
    bool CanOpenWin() const { return FCanOpenWin; }
    void SetCanOpenWin(bool v);
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int v);
    // The two-row range layout; only in sp_Range.
    bool UseVertical() const { return FUseVertical; }
    void SetUseVertical(bool v);
    int OtherWidth = 200, OtherHeight = 105;
    std::vector<std::string> ColumnCaptions() const;
    void SetColumnCaptions(const std::vector<std::string>& v);
    bool ShowColumnHeader() const { return ListView->ShowColumnHeaders(); }
    void SetShowColumnHeader(bool v) { ListView->SetShowColumnHeaders(v); }
    bool SortListBox() const { return FSortListBox; }
    void SetSortListBox(bool v);
    TCheckDuplicate CheckDuplicate() const { return FCheckDuplicate; }
    void SetCheckDuplicate(TCheckDuplicate v);
    int SortColumn = 0;
    bool SortAscending = true;

    // --- Operations -------------------------------------------------------------
    // sp_Range, or sp_UserChoice with the box ticked.
    bool IsRangeActive() const;
    // Focuses the begin edit when the range is shown, else the list.
    void SetFocus() override;
    // The panel and every control in it.
    void SetEnabled(bool v) override;
    // Removes neighbouring rows with equal captions (cd_CheckCase exactly,
    // cd_CaseInsensitive without case); nothing for cd_None.
    void RemoveDuplicates();
    // The rows' order: the texts of SortColumn, then column 0, then column
    // 1, without case; reversed when not SortAscending.
    int CompareRows(const TListItem* A, const TListItem* B) const;
    // Runs when the focus leaves the panel: trims the texts (unless the
    // mask starts with "!") and swaps the ends when they are out of order
    // for ValueType.
    void OrderRange();
    // A date text in DateType's field order as a day number; 0 when it
    // cannot be read (a year and month alone read as its first day).
    double ParseRangeDate(const std::string& Text) const;
    // The list's rows (caption and sub-values).
    std::vector<TPanelRow> Rows() const;
    void SetRows(const std::vector<TPanelRow>& Rows);
    // The saved value: the style's name and the range's texts or the rows.
    TPanelValue Value() const;
    std::string spSaveValue() const { return FormatPanelValue(Value()); }
    // Reads a saved value; the style named in it decides how (the panel's
    // own Style is not changed). Unknown styles are ignored.
    void SetValue(const TPanelValue& Value);
    void spLoadValue(const std::string& Text) { SetValue(ParsePanelValue(Text)); }
    void ArrangeControls();

    // --- Events ---------------------------------------------------------------
    TOpenWinClickEvent OnOpenWinClick;
    TNotifyEvent OnClearClick;
    TDeleteClickEvent OnDeleteClick;
    TNotifyEvent OnTypeClick;
    TStyleChangingEvent OnStyleChanging;
    TStyleChangeEvent OnStyleChange;
    TItemSelectEvent OnItemSelect;
    TLVChangeEvent OnItemChange;

    // A new size re-arranges the sub-controls.
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void FontChanged() override;

private:
    void ShowParts(TSelectStyle style);
    void ExchangeSize();
    void ArrangeRangeRow();
    void ArrangeRangeColumns();
    void ArrangeList();
    void PlaceParts(TWinControl* front, TWinControl* back, int left, int top, int width, int height);
    void PickClick(TWinControl* target);
    void DeleteClick(TObject*);
    void ClearClick(TObject*);
    void ChoiceClick(TObject*);
    void ColumnClick(TObject*, TListColumn* column);
    void SubControlExit(TObject* Sender);
    void ApplyWords();
    int CaptionHeight() const;

    TSelectStyle FStyle = sp_Range;
    bool FUserChoice = true;
    std::string FHintWord = "区间选择";
    std::vector<std::string> FBeginWords{"起", "起"}, FFinalWords{"止", "止"};
    std::vector<std::string> FChildHints;
    std::string FEditMask, FBlankMaskText;
    bool FCanOpenWin = true;
    int FGlyphIndex = 8;
    bool FUseVertical = false;
    bool FSortListBox = false;
    TCheckDuplicate FCheckDuplicate = cd_None;
    bool FArranging = false;
};
