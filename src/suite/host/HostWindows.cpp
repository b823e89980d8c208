/*
 * Builds the host's own windows in code: a row pick list, a date picker, a help viewer and a file
 * property sheet. Each is a TForm whose constructor creates, places and parents its controls on a
 * fixed pixel layout, then calls DoCreate. The pick list, date picker and property sheet each have
 * an Answer method, so automation can close them without a user: it parses the answer, changes the
 * selection or date as a user would, then sets and returns the modal result. The date picker and
 * help window take their captions from one static table chosen by language code. HelpTopicText
 * reads a section of a text file, and ShowHostHelp shows it in a window run by a caller-supplied
 * function.
 */
#include "suite/host/HostWindows.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/LibStrs.h"

namespace {

// Pixel sizes shared by every layout below: the gap to edges and between controls, and the size of
// each button. Positions are computed from them, so changing one moves every button row.
constexpr int Margin = 8, ButtonWidth = 75, ButtonHeight = 25;

// The form is both owner and parent, so the button is freed with the form. Its modal result lets a
// click close a modally run form with that result, with no click handler needed.
TButton* AddButton(TForm* form, const char* name, const std::string& caption, TModalResult result, int left, int top)
{
    auto* button = new TButton(form);
    button->SetName(name);
    button->SetParent(form);
    button->SetCaption(caption);
    button->SetModalResult(result);
    button->SetBounds(left, top, ButtonWidth, ButtonHeight);
    return button;
}

} // namespace

// Validates start dates, automation answers and SetDate's input; the emptiness test runs before
// IsValidDate8 is called.
bool IsStorageDate(const std::string& text) { return !text.empty() && IsValidDate8(text); }

// Today from the platform's clock, written as eight digits with leading zeros, the same form
// IsStorageDate accepts.
std::string TodayText() { return FormatDateTime("yyyymmdd", Date()); }

// Pick list ------------------------------------------------------------------

TPickListForm::TPickListForm(TComponent* AOwner, const std::string& caption, const std::vector<std::string>& columns,
                             const Variant& rows, bool multiSelect, const std::string& defaultKey)
    : TForm(AOwner), FColumns(columns), FMultiSelect(multiSelect)
{
    SetName("frmHostPickList");
    SetCaption(caption);
    SetPosition(poScreenCenter);
    // Fixed 520 by 360 form. The list and button bounds below repeat these two numbers, so a size
    // change must be made there too.
    SetBounds(0, 0, 520, 360);

    lvRows = new TListView(this);
    lvRows->SetName("lvRows");
    lvRows->SetParent(this);
    // List height is 360 - 3*8 - 25 = 311, which leaves one margin above the list, one between the
    // list and the buttons, and one below the button row.
    lvRows->SetBounds(Margin, Margin, 520 - 2 * Margin, 360 - 3 * Margin - ButtonHeight);
    lvRows->SetViewStyle(vsReport);
    lvRows->SetRowSelect(true);
    // Report view with whole-row selection; read-only stops in-place editing of the captions.
    lvRows->SetReadOnly(true);
    lvRows->SetMultiSelect(multiSelect);
    for (const std::string& c : columns) {
        TListColumn* column = lvRows->Columns()->Add();
        column->SetCaption(c);
        column->SetWidth(110);
    }
    // Only a one-dimensional array of rows is taken; any other value leaves FRows and the list
    // empty. Each row is kept as given, so PickedRows can return the row value itself.
    if (VarIsArray(rows) && VarArrayDimCount(rows) == 1) {
        for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) FRows.push_back(rows[r]);
    }
    lvRows->Items()->BeginUpdate();
    TListItem* preselect = nullptr;
    for (const Variant& row : FRows) {
        TListItem* item = lvRows->Items()->Add();
        // An array row puts its lowest-indexed element in the caption and the rest in the sub-item
        // columns, in order; a scalar row fills only the caption.
        if (VarIsArray(row)) {
            const int low = VarArrayLowBound(row, 1);
            for (int k = low; k <= VarArrayHighBound(row, 1); ++k) {
                const std::string text = VarToStr(row[k]);
                if (k == low) item->SetCaption(text);
                else item->SubItems()->Add(text);
            }
        } else {
            item->SetCaption(VarToStr(row));
        }
        // Only the first item whose caption equals the default key is kept; later equal captions
        // are not preselected, and an empty key matches nothing.
        if (!preselect && !defaultKey.empty() && item->Caption() == defaultKey) preselect = item;
    }
    lvRows->Items()->EndUpdate();
    // Without a match the first row is selected, so pressing OK on an untouched window returns a
    // row whenever the list has one.
    if (!preselect && lvRows->Items()->Count() > 0) preselect = lvRows->Items()->Item(0);
    if (preselect) {
        lvRows->SetSelected(preselect);
        lvRows->SetItemFocused(preselect);
    }

    // Button row top is 360 - 8 - 25 = 327. OK sits at 520 - 2*83 = 354 and Cancel at 437,
    // right-aligned with one margin between them.
    const int top = 360 - Margin - ButtonHeight;
    btnOK = AddButton(this, "btnOK", "OK", mrOk, 520 - 2 * (ButtonWidth + Margin), top);
    // Default makes Enter press OK; on the next button, Cancel makes Escape press Cancel.
    btnOK->SetDefault(true);
    btnCancel = AddButton(this, "btnCancel", "Cancel", mrCancel, 520 - (ButtonWidth + Margin), top);
    btnCancel->SetCancel(true);
    // Called last, once every control exists.
    DoCreate();
}

// Result is ascending item indexes. Items were added one per FRows entry in order, so each index
// is also an index into FRows.
std::vector<int> TPickListForm::SelectedRows() const
{
    std::vector<int> picked;
    for (int i = 0; i < lvRows->Items()->Count(); ++i)
        if (lvRows->Items()->Item(i)->Selected()) picked.push_back(i);
    return picked;
}

Variant TPickListForm::PickedRows() const
{
    const std::vector<int> picked = SelectedRows();
    if (picked.empty()) return Variant();
    // Array bounds are 0 to n-1 for n picked rows; with two rows picked the bounds are 0 and 1.
    Variant result = VarArrayCreate({0, static_cast<int>(picked.size()) - 1});
    for (std::size_t i = 0; i < picked.size(); ++i) {
        const Variant& row = FRows[static_cast<std::size_t>(picked[i])];
        // A scalar row is wrapped in a one-element array, so every entry of the result is a row
        // array, just as array rows are.
        result[static_cast<int>(i)] = VarIsArray(row) ? row : VarArrayOf({row});
    }
    return result;
}

TModalResult TPickListForm::Answer(const std::string& answer)
{
    // Trim with SameText lets " ok " or "cancel" match. Cancel sets mrCancel whatever is selected.
    const std::string a = Trim(answer);
    if (SameText(a, "Cancel")) {
        SetModalResult(mrCancel);
        return mrCancel;
    }
    // Anything other than OK is a comma list of row indexes. Every part is checked before the
    // selection changes, so a bad answer throws and leaves the current selection untouched.
    if (!SameText(a, "OK")) {
        std::vector<int> rows;
        for (const std::string& part : SplitTrimmed(a)) {
            const auto index = TryStrToInt(part);
            // With three rows, "0,5" fails on "5" and the message names rows 0 to 2; a non-number
            // such as "x" fails the same way.
            if (!index || *index < 0 || *index >= lvRows->Items()->Count())
                throw EInvalidOperation("The pick list has no row \"" + part + "\" (rows 0 to " +
                                        std::to_string(lvRows->Items()->Count() - 1) + ")");
            rows.push_back(*index);
        }
        // Counts the parts given, so "1,2" in a single-select list throws before anything is
        // selected.
        if (rows.size() > 1 && !FMultiSelect) throw EInvalidOperation("This pick list takes one row only");
        // The answered rows replace the selection rather than add to it.
        lvRows->ClearSelection();
        for (int r : rows) lvRows->Items()->Item(r)->SetSelected(true);
    }
    // OK with nothing selected, as in an empty list, yields mrCancel, so a caller never gets mrOk
    // without a row.
    const TModalResult result = SelectedRows().empty() ? mrCancel : mrOk;
    SetModalResult(result);
    return result;
}

// Date picker ----------------------------------------------------------------

namespace {

// The captions of the host's own windows in the interface's language.
struct THostCaptions {
    const char* DatePick;
    const char* Today;
    const char* OK;
    const char* Cancel;
    const char* RocYear;
    const char* Help;
    const char* Close;
    const char* NoHelp;        // "%s": the topic
    const char* NoHelpTopic;   // "%s": the topic, then the file
};

// Function-local statics built once and returned by reference. The fields point at string
// literals, so captions stay valid after the call. Any code other than exactly "CHS" or "CHT"
// (case matters) gets the English set. NoHelp takes one %s and NoHelpTopic two, the file first.
const THostCaptions& CaptionsFor(const std::string& language)
{
    static const THostCaptions chs{"选择日期", "今天", "确定", "取消", "民国", "说明", "关闭",
                                   "没有安装说明文件，无法显示主题 %s 的说明。",
                                   "说明文件 %s 中没有主题 %s 的说明。"};
    static const THostCaptions cht{"選擇日期", "今天", "確定", "取消", "民國", "說明", "關閉",
                                   "沒有安裝說明檔案，無法顯示主題 %s 的說明。",
                                   "說明檔案 %s 中沒有主題 %s 的說明。"};
    static const THostCaptions eng{"Pick a date", "Today", "OK", "Cancel", "ROC", "Help", "Close",
                                   "No help is installed: the help for topic %s cannot be shown.",
                                   "The help file %s holds no help for topic %s."};
    if (language == "CHS") return chs;
    if (language == "CHT") return cht;
    return eng;
}

} // namespace

// A trimmed start that is a valid storage date is kept; anything else, including empty text,
// becomes today. So StartDate() always holds a valid date.
TDatePickForm::TDatePickForm(TComponent* AOwner, const std::string& startDate, bool rocYears,
                             const std::string& language)
    : TForm(AOwner), FStart(IsStorageDate(Trim(startDate)) ? Trim(startDate) : TodayText()), FRocYears(rocYears)
{
    const THostCaptions& captions = CaptionsFor(language);
    SetName("frmHostDatePick");
    SetCaption(captions.DatePick);
    SetPosition(poScreenCenter);
    constexpr int calendarWidth = 300, calendarHeight = 210;
    // Form width is 300 + 2*8 = 316.
    const int width = calendarWidth + 2 * Margin;

    lblDate = new TLabel(this);
    lblDate->SetName("lblDate");
    lblDate->SetParent(this);
    lblDate->SetBounds(Margin, Margin, calendarWidth, 20);

    calDate = new TMonthCalendar(this);
    calDate->SetName("calDate");
    calDate->SetParent(this);
    // The calendar gets the same language code for its month names and weekday heads.
    calDate->SetLanguage(language);
    calDate->SetBounds(Margin, 2 * Margin + 20, calendarWidth, calendarHeight);
    // FStart was validated above, so this SetDate always takes effect.
    SetDate(FStart);
    // A click refreshes the label from the calendar's date; a double click closes the form with OK
    // through the modal result.
    calDate->OnClick = [this](TObject*) { ShowLabel(); };
    calDate->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };

    // Button row top is 3*8 + 20 + 210 = 254, below the label and the calendar.
    const int top = 3 * Margin + 20 + calendarHeight;
    btnToday = AddButton(this, "btnToday", captions.Today, mrNone, Margin, top);
    btnToday->OnClick = [this](TObject*) { SetDate(TodayText()); };
    // OK at 316 - 166 = 150 and Cancel at 233; the form height set below is 254 + 25 + 8 = 287.
    btnOK = AddButton(this, "btnOK", captions.OK, mrOk, width - 2 * (ButtonWidth + Margin), top);
    btnOK->SetDefault(true);
    btnCancel = AddButton(this, "btnCancel", captions.Cancel, mrCancel, width - (ButtonWidth + Margin), top);
    btnCancel->SetCancel(true);
    SetBounds(0, 0, width, top + ButtonHeight + Margin);
    // Must be set before the ShowLabel call just below, which reads it.
    FRocCaption = captions.RocYear;
    ShowLabel();
    // Keyboard input goes to the calendar first.
    SetActiveControl(calDate);
    DoCreate();
}

// Reads the calendar each time; no date is cached, so this reflects clicks, Today and SetDate
// alike.
std::string TDatePickForm::Date() const { return FormatDateTime("yyyymmdd", calDate->Date()); }

void TDatePickForm::SetDate(const std::string& yyyymmdd)
{
    // Invalid text leaves the calendar on its current day.
    if (!IsStorageDate(yyyymmdd)) return;
    calDate->SetDate(Date8ToDate(yyyymmdd));
}

void TDatePickForm::ShowLabel()
{
    const std::string d = Date();
    // Assumes Date() gives eight digits: "YYYYMMDD" becomes "YYYY/MM/DD".
    std::string text = d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2);
    if (FRocYears) {
        // Year Y is shown as Y - 1911, so 1912 shows as 1. Any year up to 1911 gives 0 or less,
        // and the bracketed part is left out.
        const int roc = std::stoi(d.substr(0, 4)) - 1911;
        if (roc > 0)
            text += "  (" + FRocCaption + " " + std::to_string(roc) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2) + ")";
    }
    lblDate->SetCaption(text);
}

TModalResult TDatePickForm::Answer(const std::string& answer)
{
    const std::string a = Trim(answer);
    if (SameText(a, "Cancel")) {
        SetModalResult(mrCancel);
        return mrCancel;
    }
    if (!SameText(a, "OK")) {
        // Checked here because SetDate silently ignores bad text; without this check a typo would
        // return mrOk with the old date.
        if (!IsStorageDate(a)) throw EInvalidOperation("\"" + a + "\" is no date YYYYMMDD");
        SetDate(a);
    }
    SetModalResult(mrOk);
    return mrOk;
}

// Help -----------------------------------------------------------------------

THelpForm::THelpForm(TComponent* AOwner, const std::string& caption, const std::string& text, const std::string& language)
    : TForm(AOwner), FText(text)
{
    const THostCaptions& captions = CaptionsFor(language);
    SetName("frmHostHelp");
    // Caption is the localized Help word, " - ", then the caller's caption.
    SetCaption(captions.Help + std::string(" - ") + caption);
    SetPosition(poScreenCenter);
    constexpr int width = 560, height = 400;
    memText = new TMemo(this);
    memText->SetName("memText");
    memText->SetParent(this);
    // Memo is 560 - 16 = 544 wide and 400 - 24 - 25 = 351 high, leaving the bottom row for Close.
    memText->SetBounds(Margin, Margin, width - 2 * Margin, height - 3 * Margin - ButtonHeight);
    memText->SetReadOnly(true);
    memText->SetScrollBars(ssVertical);
    memText->SetText(text);
    // Close at 560 - 8 - 75 = 477, top 400 - 8 - 25 = 367.
    btnClose = AddButton(this, "btnClose", captions.Close, mrOk, width - Margin - ButtonWidth, height - Margin - ButtonHeight);
    btnClose->SetDefault(true);
    // Close is both default and cancel button, so Enter and Escape both close the window, each
    // with mrOk.
    btnClose->SetCancel(true);
    SetBounds(0, 0, width, height);
    SetActiveControl(memText);
    DoCreate();
}

std::optional<std::string> HelpTopicText(const std::string& file, const std::string& topic)
{
    // At most a few megabytes are read: the file comes from the installation,
    // but a wrong name must not make the host read a disk.
    constexpr std::uintmax_t MaxHelpFile = 4u << 20;
    // The error_code overloads make a missing or unreadable file return none instead of throwing.
    // On error file_size returns the largest uintmax_t, which is over the 4 << 20 = 4194304 byte
    // limit.
    std::error_code ec;
    const std::filesystem::path path(file);
    if (file.empty() || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > MaxHelpFile)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string line, text;
    bool inTopic = false, found = false;
    // A topic " sales " becomes the head "[SALES]". Spaces inside a file's brackets still count,
    // so "[ SALES ]" does not match.
    const std::string head = "[" + UpperCase(Trim(topic)) + "]";
    while (std::getline(in, line)) {
        // Drops the CR of CRLF line ends so heads and text compare the same on either kind of
        // file.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        // A head is any line that starts with '[' and ends with ']' after trimming.
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
            // The first head after the topic ends it. Only the first matching section is read, and
            // nothing after it.
            if (inTopic) break;
            inTopic = UpperCase(trimmed) == head;
            found = found || inTopic;
            continue;
        }
        // Body lines keep their own spacing and each ends in "\n": "[SALES]", "a", "[X]" gives
        // "a\n".
        if (inTopic) text += line + "\n";
    }
    // A head with no lines under it gives an empty string, not none, so the help window opens
    // empty.
    if (!found) return std::nullopt;
    return text;
}

void ShowHostHelp(const std::string& system, const std::string& topic, const std::string& helpFile,
                  const std::string& language, const std::function<TModalResult(TForm&)>& runWindow)
{
    const THostCaptions& captions = CaptionsFor(language);
    // System "S" and topic "T" give "S T"; an empty system gives just "T".
    const std::string name = Trim(system).empty() ? Trim(topic) : Trim(system) + " " + Trim(topic);
    const std::optional<std::string> text = HelpTopicText(helpFile, topic);
    if (!text) {
        // An existing file that was too large or lacked the topic counts as installed, so the
        // message names both the file and the topic.
        const bool installed = !helpFile.empty() && std::filesystem::is_regular_file(std::filesystem::path(helpFile));
        MessageDlg(installed ? Format(captions.NoHelpTopic, {Variant(helpFile), Variant(name)})
                             : Format(captions.NoHelp, {Variant(name)}),
                   mtInformation, MsgDlgButton(mbOK));
        return;
    }
    // The window is owned here and destroyed when the function returns, after runWindow has shown
    // or answered it.
    std::unique_ptr<THelpForm> form(new THelpForm(Application, name, *text, language));
    runWindow(*form);
}

TFilePropertiesForm::TFilePropertiesForm(TComponent* AOwner, const std::string& file, const std::string& version)
    : TForm(AOwner)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(file);
    // Throws before any control exists, so no sheet is built for a missing path or a folder.
    if (!fs::is_regular_file(path, ec)) throw EInvalidOperation("\"" + file + "\" is no file");
    const std::uintmax_t size = fs::file_size(path, ec);
    // Lines in display order. Modified is empty when FileTimeStamp cannot read the time.
    FProperties = {{"Name", path.filename().string()},
                   {"Folder", path.parent_path().string()},
                   {"Size", IntToStr(static_cast<std::int64_t>(size)) + " bytes"},
                   {"Modified", FileTimeStamp(file)},
                   {"Version", version}};

    SetName("frmHostFileProperties");
    SetCaption(path.filename().string() + " Properties");
    SetPosition(poScreenCenter);
    constexpr int captionWidth = 70, valueWidth = 330, lineHeight = 22;
    // Width is 3*8 + 70 + 330 = 424: a caption column and a value column with margins around and
    // between them.
    const int width = 3 * Margin + captionWidth + valueWidth;
    int top = Margin;
    // Each property is one row of two unnamed labels, 22 pixels high.
    for (const auto& [caption, value] : FProperties) {
        auto* name = new TLabel(this);
        name->SetParent(this);
        name->SetCaption(caption + ":");
        name->SetBounds(Margin, top, captionWidth, lineHeight);
        auto* text = new TLabel(this);
        text->SetParent(this);
        text->SetCaption(value);
        text->SetBounds(2 * Margin + captionWidth, top, valueWidth, lineHeight);
        top += lineHeight;
    }
    // With the five lines, top is 8 + 5*22 = 118, plus a margin gives 126 for the button; the form
    // height is then 126 + 25 + 8 = 159.
    top += Margin;
    btnOK = AddButton(this, "btnOK", "OK", mrOk, width - Margin - ButtonWidth, top);
    btnOK->SetDefault(true);
    // Enter and Escape both close the sheet with OK.
    btnOK->SetCancel(true);
    SetBounds(0, 0, width, top + ButtonHeight + Margin);
    DoCreate();
}

TModalResult TFilePropertiesForm::Answer(const std::string& answer)
{
    // Any answer other than OK, even unknown text, gives mrCancel; this Answer never throws.
    const TModalResult result = SameText(Trim(answer), "OK") ? mrOk : mrCancel;
    SetModalResult(result);
    return result;
}

std::string FileTimeStamp(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload turns a missing file into an empty result instead of an exception.
    const auto written = fs::last_write_time(fs::path(path), ec);
    if (ec) return std::string();
    // Converts the file clock's time to the system clock with to_sys, then casts to the system
    // clock's duration, because to_time_t takes only that type.
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(written)));
    std::tm local{};
    // localtime_r is the POSIX form that writes into the caller's struct.
    localtime_r(&t, &local);
    char stamp[32];
    // The 19-character stamp and its terminating NUL fit in 32 bytes.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}
