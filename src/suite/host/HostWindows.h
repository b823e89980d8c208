#pragma once
// The host's own windows, opened for a module through the quick-pick
// service: the pick list (rows of a table, one or several to choose) and
// the date picker; and the help window of F1 and a file's property sheet.
// All are ordinary forms of the platform layer; the host runs them modally,
// or in its automation mode hands them to the script, which answers them
// with Answer() instead of a user.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/ui/Forms.h"

class TButton;
class TEdit;
class TLabel;
class TListView;
class TMemo;
class TMonthCalendar;

// A list of rows with column captions, OK and Cancel. Several rows may be
// picked when MultiSelect. The row whose first column equals the default
// key is selected when the window opens (else the first row).
class TPickListForm : public TForm {
public:
    TPickListForm(TComponent* AOwner, const std::string& caption, const std::vector<std::string>& columns,
                  const Variant& rows, bool multiSelect, const std::string& defaultKey);

    const std::string& Table() const { return FTable; }
    void SetTable(const std::string& table) { FTable = table; }
    const std::vector<std::string>& Columns() const { return FColumns; }
    // The rows shown, each an array of the column values.
    const std::vector<Variant>& Rows() const { return FRows; }
    bool MultiSelect() const { return FMultiSelect; }
    // Indexes of the selected rows, in list order.
    std::vector<int> SelectedRows() const;
    // The selected rows as an array (indexed from 0) of row arrays;
    // unassigned when nothing is selected.
    Variant PickedRows() const;

    // An answer of the automation mode: "Cancel", "OK" (the current
    // selection) or row indexes from 0 separated by "," (several only with
    // MultiSelect). Sets the modal result; raises EInvalidOperation for an
    // answer naming rows that do not exist.
    TModalResult Answer(const std::string& answer);

    TListView* lvRows = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    std::string FTable;
    std::vector<std::string> FColumns;
    std::vector<Variant> FRows;
    bool FMultiSelect = false;
};

// A date picker: a month calendar starting on the given date (today when it
// is none), buttons for today, OK and Cancel, with month names, weekday heads
// and captions in the language ("CHS", "CHT", else English). Enter or a
// double click on a day picks it; Escape and Cancel pick nothing. With
// RocYears the line above the calendar also shows the year counted from
// 1912 (the company writes dates that way).
class TDatePickForm : public TForm {
public:
    TDatePickForm(TComponent* AOwner, const std::string& startDate, bool rocYears,
                  const std::string& language = "ENG");

    // The selected day as YYYYMMDD.
    std::string Date() const;
    // Selects a YYYYMMDD day; anything else is ignored.
    void SetDate(const std::string& yyyymmdd);
    const std::string& StartDate() const { return FStart; }
    bool RocYears() const { return FRocYears; }

    // An answer of the automation mode: "Cancel", "OK" (the date shown) or
    // a date YYYYMMDD. Raises EInvalidOperation for anything else.
    TModalResult Answer(const std::string& answer);

    TLabel* lblDate = nullptr;
    TMonthCalendar* calDate = nullptr;
    TButton* btnToday = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void ShowLabel();
    std::string FStart;
    std::string FRocCaption;
    bool FRocYears = false;
};

// The host's help for a topic: the section of the help file headed by the
// topic, in a read-only text with a Close button.
class THelpForm : public TForm {
public:
    THelpForm(TComponent* AOwner, const std::string& caption, const std::string& text, const std::string& language);
    const std::string& Text() const { return FText; }

    TMemo* memText = nullptr;
    TButton* btnClose = nullptr;

private:
    std::string FText;
};

// The text of a topic in a help file: the lines after the line "[TOPIC]"
// (compared without case) up to the next such head; none when the file does
// not exist, is too large or has no such topic.
std::optional<std::string> HelpTopicText(const std::string& file, const std::string& topic);
// F1's help: the topic's text from the help file in a help window run by
// runWindow; without a help file, or without the topic in it, a message
// that names the topic says so.
void ShowHostHelp(const std::string& system, const std::string& topic, const std::string& helpFile,
                  const std::string& language, const std::function<TModalResult(TForm&)>& runWindow);

// The property sheet of a file (what the shell verb "properties" shows on
// this platform): its name, folder, size, time of the last change and the
// version its program reports, and an OK button. Made only for a file that
// exists.
class TFilePropertiesForm : public TForm {
public:
    TFilePropertiesForm(TComponent* AOwner, const std::string& file, const std::string& version);

    // The lines shown: caption and value.
    const std::vector<std::pair<std::string, std::string>>& Properties() const { return FProperties; }
    // An answer of the automation mode: "OK" or "Cancel" both close it.
    TModalResult Answer(const std::string& answer);

    TButton* btnOK = nullptr;

private:
    std::vector<std::pair<std::string, std::string>> FProperties;
};

// True for an eight-digit YYYYMMDD text naming a real date from 17530101 to
// 99991231.
bool IsStorageDate(const std::string& text);
// When a file was last changed, "yyyy-mm-dd hh:nn:ss" in local time; "" when
// it cannot be read.
std::string FileTimeStamp(const std::string& path);
// Today as YYYYMMDD.
std::string TodayText();
