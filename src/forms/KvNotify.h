#pragma once
// TfrmNotify: the modal dialog that edits the list of people told when a
// background job has finished (by internal message, SMS or e-mail). The
// receivers are rows of a grid; a receiver is picked from the system's users
// (the host's quick pick) or, when the company runs the portal, from the
// portal's user directory. The list leaves the dialog as one XML text (or
// "N" for nobody), the format the job's parameters carry:
//
//   <?xml version="1.0" encoding="GB2312"?><Root><R1 ID=".." Name=".."
//   [Mob=".."] [Mail=".."] [Type="1"] Msg="YNN"/>...</Root>
//
// one element per grid row with a receiver code, named by the row's number.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "forms/KVForm.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TfrmBaseGene;

// The portal's answer to the user directory request ("PORTAL.getAllUser"),
// a text from another program: true when its Status code is "0"; Reason is
// the Status's Description (an answer that is no XML fails without one).
bool PortalAnswerOk(const std::string& Answer, std::string& Reason);
// The most users a portal directory is read with.
inline constexpr std::size_t MaxPortalUsers = 10000;
// [code, name] of each Record of the answer that holds both an "Id" and a
// "Name" field, at most MaxPortalUsers; none for an answer that is no XML.
std::vector<std::pair<std::string, std::string>> PortalAnswerUsers(const std::string& Answer);

class TfrmNotify : public TKVForm {
    ORVANE_CLASS_INFO
public:
    // The grid's columns.
    enum : int { colID, colName, colMob, colMail, colType, colMsg, colSms, colMailFlag, ColumnCount };
    // The most receivers a list is read with.
    static constexpr int MaxReceivers = 1000;

    explicit TfrmNotify(TfrmBaseGene* AOwner);

    TStringAlignGrid* grReceive = nullptr;
    TMemo* me04 = nullptr; // line 0: the hint of the receiver column
    TMemo* me01 = nullptr; // the receiver types; a label's first character is its code
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;

    std::string PortalMode; // "Y": receivers come from the portal
    std::string PortalUrl;
    std::string ReceiverXml;

    // Fills the grid from a receiver list (a text that is no list gives one
    // empty row). Every R element is taken, in the list's order.
    void LoadReceiverXml(const std::string& Xml);
    // The list of the grid's rows that have a receiver code; "N" for none.
    void BuildReceiverXml(std::string& Xml);
    // The portal's user directory (its answer as it came), or "" when there
    // is no portal address, the call failed or the portal refused (the
    // reason is shown).
    void GetPortalUsersXml(std::string& Xml);
    // The request the portal's directory is asked with.
    std::string PortalUsersRequest() const;

    void FormCreate(TObject* Sender) override;
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void grReceiveKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void grReceiveShowHintCell(TObject* Sender, int ACol, int ARow, std::string& Hint);
    // The receiver pick of the current row (the ellipsis button and F2).
    void grReceiveEditButtonClick(TObject* Sender);
    void BitBtn1Click(TObject* Sender);

private:
    TfrmBaseGene* Caller() const;
    // The one type label left in me01.
    std::string TypeLabel() const;
    void PickSystemUser();
    void PickPortalUser();
    // The picked receiver into the current row, of the one type left and
    // marked for a message.
    void PutReceiver(const std::string& Code, const std::string& Name);
};

// The receiver dialog for Owner: ResultXml is the edited list after OK and
// CurrentXml otherwise. PortalFlag "Y" picks from the portal at PortalUrl.
void SelectNotifyReceivers(TfrmBaseGene* Owner, const std::string& CurrentXml, const std::string& PortalFlag,
                           std::string& ResultXml, const std::string& PortalUrl);
