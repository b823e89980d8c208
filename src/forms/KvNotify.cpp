/*
 * Runs the receiver dialog. SelectNotifyReceivers builds a TfrmNotify, gives it the portal flag
 * and address, creates it and loads the current list, then returns the XML that BitBtn1Click wrote
 * into ReceiverXml after OK. LoadReceiverXml and BuildReceiverXml convert between that XML and the
 * grid. Both read a receiver's type code as the first character of the single type label
 * FormCreate leaves in me01. The ellipsis button or F2 on the receiver column picks a user, either
 * from the host's quick pick or, in portal mode, from the portal's web service, whose Status is
 * checked and whose Records are shown in the portal user list. Either way, PutReceiver fills the
 * current row.
 */
#include "forms/KvNotify.h"

#include <algorithm>

#include "forms/BaseGene.h"
#include "forms/MakeComponent.h"
#include "forms/PortalUser.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "runtime/LibXml.h"

// Class info listing the form's components by name, chained to TKVForm's.
const TClassInfo& TfrmNotify::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TfrmNotify>("TfrmNotify", TKVForm::StaticClass())
                                       .Field("grReceive", &TfrmNotify::grReceive)
                                       .Field("me04", &TfrmNotify::me04)
                                       .Field("me01", &TfrmNotify::me01)
                                       .Field("BitBtn1", &TfrmNotify::BitBtn1)
                                       .Field("BitBtn2", &TfrmNotify::BitBtn2)
                                       .Build();
    return info;
}

namespace {

// F2's virtual key code, one past F1; it opens the receiver pick just as the ellipsis button does.
constexpr std::uint16_t KeyF2 = VK_F1 + 1;
constexpr const char* SystemUserLabel = "1.系统用户";
constexpr const char* PortalUserLabel = "5.Portal用户";
// An invisible memo used only to store texts: me04 and me01 are read for their lines and never
// shown.
TMemo* HiddenMemo(TfrmNotify* form, const char* name, std::initializer_list<const char*> lines)
{
    auto* memo = MakeComponent<TMemo>(form, form, name);
    for (const char* line : lines) memo->Lines()->Add(line);
    memo->SetVisible(false);
    return memo;
}

// Whether an element of the list is a receiver: "R" and the row's number.
bool IsReceiverElement(const std::string& name)
{
    // At least one character must follow the R and all of them must be digits: "R12" passes, while
    // "R" alone and "R1a" fail.
    return name.size() > 1 && name[0] == 'R' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TfrmNotify::TfrmNotify(TfrmBaseGene* AOwner) : TKVForm(AOwner)
{
    SetName("frmNotify");
    SetCaption("被通知人");
    SetBorderIcons(BorderIcon(biSystemMenu));
    SetBounds(Left(), Top(), 660, 292);
    // KeyPreview lets FormKeyDown see F2 before the grid does.
    KeyPreview = true;
    OnKeyDown = TKeyEvent(this, &TfrmNotify::FormKeyDown);

    grReceive = MakeComponent<TStringAlignGrid>(this, this, "grReceive");
    grReceive->SetBounds(6, 6, 646, 236);
    grReceive->SetColCount(ColumnCount);
    grReceive->SetFixedCols(0);
    // Two rows with one fixed row: the headers plus one empty data row to type into.
    grReceive->SetRowCount(2);
    grReceive->SetFixedRows(1);
    grReceive->SetDefaultRowHeight(22);
    // goEditing and goAlwaysShowEditor let cells be typed into directly and show the column
    // editors set in FormCreate.
    grReceive->SetOptions(GridOption(goFixedVertLine) | GridOption(goFixedHorzLine) | GridOption(goVertLine) |
                          GridOption(goHorzLine) | GridOption(goRangeSelect) | GridOption(goColSizing) |
                          GridOption(goEditing) | GridOption(goAlwaysShowEditor));
    // Headers and widths follow the column enum's order, colID first.
    const char* headers[ColumnCount] = {"收件人", "姓名", "手机号码", "邮箱地址", "类型", "消息", "短信", "邮件"};
    const int widths[ColumnCount] = {90, 80, 100, 170, 90, 36, 36, 36};
    for (int c = 0; c < ColumnCount; ++c) {
        grReceive->SetCells(c, 0, headers[c]);
        grReceive->SetColWidths(c, widths[c]);
    }
    grReceive->OnKeyDown = TKeyEvent(this, &TfrmNotify::grReceiveKeyDown);
    grReceive->OnShowHintCell = TShowHintCellEvent(this, &TfrmNotify::grReceiveShowHintCell);
    grReceive->OnEditButtonClick = TNotifyEvent(this, &TfrmNotify::grReceiveEditButtonClick);

    me04 = HiddenMemo(this, "me04", {"[F2]系统用户开窗"});
    me01 = HiddenMemo(this, "me01", {SystemUserLabel, PortalUserLabel});

    BitBtn1 = MakeComponent<TBitBtn>(this, this, "BitBtn1");
    BitBtn1->SetCaption("确定");
    BitBtn1->SetDefault(true);
    // mrOk closes the dialog after BitBtn1Click has written ReceiverXml.
    BitBtn1->SetModalResult(mrOk);
    BitBtn1->SetBounds(490, 252, 75, 25);
    BitBtn1->OnClick = TNotifyEvent(this, &TfrmNotify::BitBtn1Click);
    BitBtn2 = MakeComponent<TBitBtn>(this, this, "BitBtn2");
    BitBtn2->SetCaption("取消");
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    BitBtn2->SetBounds(576, 252, 75, 25);

    // The dialog converts texts with the same types as the form that opened it.
    KvConverter->UIConvertType = AOwner->KvConverter->UIConvertType;
    KvConverter->DBConvertType = AOwner->KvConverter->DBConvertType;
}

// The constructor takes a TfrmBaseGene as owner, so the owner is read back as one for UserID,
// CompanyID and the quick pick.
TfrmBaseGene* TfrmNotify::Caller() const { return static_cast<TfrmBaseGene*>(Owner()); }

void TfrmNotify::FormCreate(TObject* Sender)
{
    TKVForm::FormCreate(Sender);
    // The type labels in the user's language (read here: a package applied
    // on show could not know which one is left); the one of the other
    // source goes, so exactly one is left.
    const bool portal = PortalMode == "Y" && !PortalUrl.empty();
    std::string label;
    if (portal) GetLangString("TfrmNotify", "sPortalUser", label, false, PortalUserLabel);
    else GetLangString("TfrmNotify", "sSystemUser", label, false, SystemUserLabel);
    me01->Lines()->Clear();
    me01->Lines()->Add(label);

    // The ellipsis button on the receiver column leads to grReceiveEditButtonClick; the type's
    // pick list offers only the one label kept.
    grReceive->SetColEditor(colID, ceEllipsis);
    grReceive->SetColEditor(colType, cePickList, {label});
    // The three flag columns are check boxes holding "Y" or "N".
    for (int c : {colMsg, colSms, colMailFlag}) grReceive->SetColEditor(c, ceCheckBox, {"Y", "N"});

    ConvertForm();
    TranslateGridHeaders("TfrmNotify", *grReceive);
}

// Empty when me01 has no line, which makes LoadReceiverXml drop every Type and PutReceiver leave
// the type empty.
std::string TfrmNotify::TypeLabel() const { return me01->Lines()->Count() ? (*me01->Lines())[0] : std::string(); }

void TfrmNotify::LoadReceiverXml(const std::string& Xml)
{
    const xml::TDomDocument doc = LoadXml(Xml);
    std::vector<xml::TDomNode> receivers;
    // Only direct children of the root are read, at most MaxReceivers, and of those only the ones
    // named R plus digits.
    if (const xml::TDomNode root = doc.Root(); root.Valid())
        for (const xml::TDomNode& child : root.SelectNodes("*", MaxReceivers))
            if (IsReceiverElement(child.Name())) receivers.push_back(child);
    // Header plus at least one data row: three receivers give RowCount 4, and none gives 2 with
    // one empty row.
    grReceive->SetRowCount(1 + std::max<int>(1, static_cast<int>(receivers.size())));
    // Every data cell is cleared first, so no value of an earlier list is left behind.
    for (int r = 1; r < grReceive->RowCount(); ++r)
        for (int c = 0; c < ColumnCount; ++c) grReceive->SetCells(c, r, "");
    const std::string label = TypeLabel();
    for (std::size_t k = 0; k < receivers.size(); ++k) {
        const xml::TDomNode& element = receivers[k];
        const int row = static_cast<int>(k) + 1;
        std::string value;
        grReceive->SetCells(colID, row, GetAttr(element, "ID"));
        grReceive->SetCells(colName, row, GetAttr(element, "Name"));
        if (element.GetAttribute("Mob", value)) grReceive->SetCells(colMob, row, value);
        if (element.GetAttribute("Mail", value)) grReceive->SetCells(colMail, row, value);
        // The label "1.系统用户" has the code "1". A stored Type "5" does not match it, so that row's
        // type stays empty.
        if (element.GetAttribute("Type", value) && !label.empty() && FirstChar(label) == value)
            grReceive->SetCells(colType, row, label);
        // Msg's characters map in order to the message, SMS and mail columns. "YNY" sets colMsg
        // and colMailFlag to "Y", while a short "Y" sets only colMsg.
        if (element.GetAttribute("Msg", value))
            for (int i = 0; i < 3; ++i)
                if (i < static_cast<int>(value.size()) && value[i] == 'Y') grReceive->SetCells(colMsg + i, row, "Y");
    }
}

void TfrmNotify::BuildReceiverXml(std::string& Xml)
{
    // root.Xml() gives only the element, so the declaration is put in front of it again when the
    // text is returned.
    const xml::TDomDocument doc = LoadXml(std::string(XmlDeclarationGB) + "<Root/>");
    const xml::TDomNode root = doc.Root();
    bool taken = false;
    for (int r = 1; r < grReceive->RowCount(); ++r) {
        // A row without a receiver code is left out, even if other cells are filled.
        if (grReceive->Cells(colID, r).empty()) continue;
        // The element is named by its grid row: rows 1 and 3 filled give R1 and R3, which
        // LoadReceiverXml reads back as rows 1 and 2.
        const xml::TDomNode element = SelectNode(root, "R" + IntToStr(r), true);
        SetAttr(element, "ID", grReceive->Cells(colID, r));
        SetAttr(element, "Name", grReceive->Cells(colName, r));
        if (!grReceive->Cells(colMob, r).empty()) SetAttr(element, "Mob", grReceive->Cells(colMob, r));
        if (!grReceive->Cells(colMail, r).empty()) SetAttr(element, "Mail", grReceive->Cells(colMail, r));
        // Only the label's first character is stored as the type.
        if (!grReceive->Cells(colType, r).empty()) SetAttr(element, "Type", FirstChar(grReceive->Cells(colType, r)));
        // The three check cells are joined in the same order LoadReceiverXml reads them.
        SetAttr(element, "Msg",
                grReceive->CellValue(colMsg, r) + grReceive->CellValue(colSms, r) +
                    grReceive->CellValue(colMailFlag, r));
        taken = true;
    }
    // "N" when no row has a receiver code.
    Xml = taken ? std::string(XmlDeclarationGB) + root.Xml() : std::string("N");
}

void TfrmNotify::BitBtn1Click(TObject*) { BuildReceiverXml(ReceiverXml); }

void TfrmNotify::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState)
{
    // The F2 pick runs only while the grid has focus; Key is zeroed so the grid does not handle it
    // too.
    if (Key == KeyF2 && ActiveControl() == grReceive) {
        grReceiveEditButtonClick(grReceive);
        Key = 0;
    }
}

void TfrmNotify::grReceiveKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift)
{
    // Down on the last row appends a blank row and moves to it; Key is zeroed so the grid does not
    // move again.
    if (Key == VK_DOWN && grReceive->Row() == grReceive->RowCount() - 1) {
        grReceive->SetRowCount(grReceive->RowCount() + 1);
        grReceive->SetRow(grReceive->RowCount() - 1);
        Key = 0;
    } else if (Key == VK_DELETE && (Shift & ::Shift(ssCtrl))) {
        Key = 0;
        grReceive->DeleteRow(grReceive->Row());
    }
}

void TfrmNotify::grReceiveShowHintCell(TObject*, int ACol, int ARow, std::string& Hint)
{
    // A hint shows only on the receiver column's data rows of an editable grid; every other cell
    // gets an empty hint.
    Hint = grReceive->Editable() && ACol == colID && ARow >= grReceive->FixedRows() && me04->Lines()->Count()
               ? (*me04->Lines())[0]
               : std::string();
}

void TfrmNotify::grReceiveEditButtonClick(TObject*)
{
    // These guards keep a pick off the header row and off other columns, whether it comes from the
    // button or from F2.
    if (!grReceive->Editable() || grReceive->Row() < grReceive->FixedRows() || grReceive->Col() != colID) return;
    // PortalMode alone chooses the source here. With no PortalUrl, GetPortalUsersXml gives "" and
    // no receiver is put.
    if (PortalMode == "Y") PickPortalUser();
    else PickSystemUser();
}

void TfrmNotify::PutReceiver(const std::string& Code, const std::string& Name)
{
    const int row = grReceive->Row();
    grReceive->SetCells(colID, row, Code);
    grReceive->SetCells(colName, row, Name);
    grReceive->SetCells(colType, row, TypeLabel());
    // Only the message flag is set; the SMS and mail flags keep the row's values.
    grReceive->SetCells(colMsg, row, "Y");
}

void TfrmNotify::PickSystemUser()
{
    Variant picked;
    Caller()->GetQuickPickData("KVTMA", "04", picked, false, "", Variant(std::string()));
    // Nothing picked, or an empty array, leaves the row unchanged.
    if (!VarIsArray(picked) || VarArrayHighBound(picked, 1) < VarArrayLowBound(picked, 1)) return;
    // Only the first picked row is used.
    const Variant row = picked[VarArrayLowBound(picked, 1)];
    if (!VarIsArray(row)) return;
    // item(i) counts from the row's lower bound and gives "" past its upper bound: a row with
    // bounds 0..1 yields a code and a name, and an empty mobile and mail.
    auto item = [&row](int i) {
        const int index = VarArrayLowBound(row, 1) + i;
        return index <= VarArrayHighBound(row, 1) ? VarToStr(row[index]) : std::string();
    };
    PutReceiver(item(0), item(1));
    // Mobile and mail overwrite the row's cells even when they are empty.
    grReceive->SetCells(colMob, grReceive->Row(), item(2));
    grReceive->SetCells(colMail, grReceive->Row(), item(3));
}

bool PortalAnswerOk(const std::string& Answer, std::string& Reason)
{
    std::string code;
    Reason.clear();
    // An unreadable answer leaves code empty, so the result is false; Reason was cleared first.
    try {
        const xml::TDomDocument doc = LoadXmlText(Answer);
        const xml::TDomNode status = doc.DocumentNode().SelectNode("//Status[@code]");
        if (status.Valid()) status.GetAttribute("code", code);
        const xml::TDomNode described = doc.DocumentNode().SelectNode("//Status[@Description]");
        if (described.Valid()) described.GetAttribute("Description", Reason);
    } catch (const std::exception&) {
        code.clear();
    }
    // Only the code "0" counts as success; a missing Status also fails.
    return code == "0";
}

std::vector<std::pair<std::string, std::string>> PortalAnswerUsers(const std::string& Answer)
{
    std::vector<std::pair<std::string, std::string>> users;
    const xml::TDomDocument doc = LoadXmlText(Answer);
    // Each Record's Id and Name are read from their value attributes, at most MaxPortalUsers
    // records.
    for (const xml::TDomNode& record : doc.DocumentNode().SelectNodes("//Record", MaxPortalUsers)) {
        std::string code, name;
        const xml::TDomNode id = record.SelectNode("Field[@name='Id']");
        const xml::TDomNode title = record.SelectNode("Field[@name='Name']");
        // A record without both fields names nobody.
        if (!id.Valid() || !title.Valid() || !id.GetAttribute("value", code) || !title.GetAttribute("value", name))
            continue;
        users.emplace_back(std::move(code), std::move(name));
    }
    return users;
}

void TfrmNotify::PickPortalUser()
{
    std::string answer;
    GetPortalUsersXml(answer);
    // An empty answer means GetPortalUsersXml already showed any message, so nothing more is done.
    if (answer.empty()) return;
    std::vector<std::pair<std::string, std::string>> found;
    try {
        found = PortalAnswerUsers(answer);
    } catch (const std::exception&) {
        return; // an answer that cannot be read names nobody
    }
    Variant users;
    // With no users, users stays an empty Variant, and ShowPortalUsers then shows one empty row
    // and returns false.
    if (!found.empty()) {
        users = VarArrayCreate({0, static_cast<int>(found.size()) - 1});
        for (std::size_t i = 0; i < found.size(); ++i)
            users[static_cast<int>(i)] = VarArrayOf({Variant(found[i].first), Variant(found[i].second)});
    }
    Variant chosen;
    // After confirmation, chosen is a [code, name] pair.
    if (ShowPortalUsers(this, users, chosen) && VarIsArray(chosen))
        PutReceiver(VarToStr(chosen[0]), VarToStr(chosen[1]));
}

std::string TfrmNotify::PortalUsersRequest() const
{
    const std::string codePage = GetSystemCodePage();
    // Code page 936 gives zh_CN, 950 gives zh_TW, and any other gives ch_US.
    const std::string locale = codePage == "936" ? "zh_CN" : codePage == "950" ? "zh_TW" : "ch_US";
    // The codes are escaped, so a code holding a quote or "<" stays one
    // attribute value.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"" +
           XmlAttribute(Caller()->UserID) + "\" password=\"\"/> " +
           "    <Connection application=\"ULVEK\" source=\"\"/> " + "    <Organization name=\"" +
           XmlAttribute(Caller()->CompanyID) + "\"/> " + "    <Locale language=\"" + locale + "\"/> " +
           "  </Access> " + "  <RequestContent/> " + "</Request>";
}

void TfrmNotify::GetPortalUsersXml(std::string& Xml)
{
    // Cleared first, so every failing path leaves Xml empty.
    Xml.clear();
    if (PortalUrl.empty()) return;
    std::string answer;
    try {
        CallWebService(PortalUrl, "PORTAL.getAllUser", PortalUsersRequest(), answer);
    } catch (const std::exception& e) {
        // The message includes whatever answer had arrived before the call failed.
        ShowMessage("Call portal webservice error! " + std::string(e.what()) + "\n\rResult:" + answer);
        return;
    }
    // An empty answer is dropped without a message.
    if (answer.empty()) return;
    std::string reason;
    // A refusal shows the portal's Description as the reason.
    if (!PortalAnswerOk(answer, reason)) {
        ShowMessage("Call portal webservice error! \n\r" + reason);
        return;
    }
    Xml = answer;
}

void SelectNotifyReceivers(TfrmBaseGene* Owner, const std::string& CurrentXml, const std::string& PortalFlag,
                           std::string& ResultXml, const std::string& PortalUrl)
{
    // Preset so that Cancel, or any close that is not OK, returns the list unchanged.
    ResultXml = CurrentXml;
    auto* dialog = new TfrmNotify(Owner);
    try {
        // Set before DoCreate and LoadReceiverXml: the type label chosen in FormCreate depends on
        // them, and the loading matches types against that label.
        dialog->PortalMode = PortalFlag;
        dialog->PortalUrl = PortalUrl;
        dialog->DoCreate();
        dialog->LoadReceiverXml(CurrentXml);
        if (dialog->ShowModal() == mrOk) ResultXml = dialog->ReceiverXml;
    } catch (...) {
        // The dialog is deleted on both paths; an exception is passed on with ResultXml still
        // equal to CurrentXml.
        delete dialog;
        throw;
    }
    delete dialog;
}
