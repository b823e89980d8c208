#include "forms/QTVB58CF.h"

#include "forms/MakeComponent.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"

const TClassInfo& TfrmQTVB58::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TfrmQTVB58>("TfrmQTVB58", TfrmBaseBatch::StaticClass())
                                       .Field("pnl01", &TfrmQTVB58::pnl01)
                                       .Field("pnlDate", &TfrmQTVB58::pnlDate)
                                       .Field("pnlButtons", &TfrmQTVB58::pnlButtons)
                                       .Field("lbl01", &TfrmQTVB58::lbl01)
                                       .Field("me01", &TfrmQTVB58::me01)
                                       .Field("fbtn02", &TfrmQTVB58::fbtn02)
                                       .Field("Pnl02", &TfrmQTVB58::Pnl02)
                                       .Field("gd02", &TfrmQTVB58::gd02)
                                       .Field("btn03", &TfrmQTVB58::btn03)
                                       .Field("btn04", &TfrmQTVB58::btn04)
                                       .Field("Memo1", &TfrmQTVB58::Memo1)
                                       .Field("cds01", &TfrmQTVB58::cds01)
                                       .Field("Reloaded", &TfrmQTVB58::Reloaded)
                                       .Build();
    return info;
}

namespace {

// The program's quick pick: the option form's, then the date picker for me01.
const bool QuickPickRegistered = [] {
    TfrmBaseGene::RegisterDynamic(TfrmQTVB58::StaticClass(), TfrmBaseGene::dmQuickPick,
                                  [](TfrmBaseGene& f, std::uint16_t key, TWinControl* c) {
                                      static_cast<TfrmQTVB58&>(f).QuickPickDate(key, c);
                                  });
    return true;
}();

void SetDesignFont(TFont* font)
{
    font->SetName("宋体");
    font->SetHeight(-13);
}

// A plain panel that only groups controls.
TPanel* GroupPanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align, int height)
{
    auto* panel = MakeComponent<TPanel>(owner, parent, name);
    panel->SetCaption("");
    panel->SetBevelOuter(bvNone);
    panel->SetHeight(height);
    panel->SetAlign(align);
    return panel;
}

TField* AddField(TClientDataSet* data, const char* name, TFieldType type, int size, const char* label, int width,
                 bool readOnly)
{
    TField* field = data->AddField(name, type, size);
    field->SetDisplayLabel(label);
    field->DisplayWidth = width;
    field->ReadOnly = readOnly;
    return field;
}

// The rate a currency row carries: a number greater than 0.
bool PositiveRate(const TField* rate) { return !rate->IsNull() && CompareFloat(rate->AsFloat(), 0) > 0; }

} // namespace

// The window's definition: its components and settings.
TfrmQTVB58::TfrmQTVB58(TComponent* AOwner) : TfrmBaseBatch(AOwner)
{
    (void)QuickPickRegistered;
    SetName("frmQTVB58");
    SetBounds(Left(), Top(), 576, 425);

    pnl01 = MakeComponent<TPanel>(this, tsOption1, "pnl01");
    pnl01->SetCaption("");
    pnl01->SetBevelOuter(bvNone);
    pnl01->SetAlign(alClient);
    pnlDate = GroupPanel(this, pnl01, "pnlDate", alTop, 34);
    pnlButtons = GroupPanel(this, pnl01, "pnlButtons", alBottom, 36);

    me01 = MakeComponent<TMaskEdit>(this, pnlDate, "me01");
    me01->SetHint("[F2]日期快手");
    SetDesignFont(me01->Font());
    me01->SetBounds(124, 7, 96, 21);
    me01->OnEnter = TNotifyEvent(this, &TfrmQTVB58::me01Enter);
    me01->OnExit = TNotifyEvent(this, &TfrmQTVB58::me01Exit);
    lbl01 = MakeComponent<TDBLabel>(this, pnlDate, "lbl01");
    SetDesignFont(lbl01->Font());
    lbl01->SetCaption("选择调汇日期");
    lbl01->SetPos(psLeft);
    lbl01->SetGap(4);
    lbl01->SetFocusControl(me01);
    fbtn02 = MakeComponent<TF2Button>(this, pnlDate, "fbtn02");
    fbtn02->SetHint("日期快手");
    fbtn02->SetGlyphIndex(9);
    fbtn02->SetFlat(true);
    fbtn02->SetGap(2);
    fbtn02->SetF2Control(me01);

    Pnl02 = MakeComponent<TPanel>(this, pnl01, "Pnl02");
    Pnl02->SetCaption("");
    Pnl02->SetBevelOuter(bvLowered);
    Pnl02->SetAlign(alClient);

    cds01 = MakeComponent<TClientDataSet>(this, nullptr, "cds01");
    cds01MF001C = AddField(cds01, "MF001C", TFieldType::ftString, 1, "选择", 5, false);
    cds01MF001 = AddField(cds01, "MF001", TFieldType::ftString, 4, "币种", 8, true);
    cds01MF002 = AddField(cds01, "MF002", TFieldType::ftString, 10, "名称", 20, true);
    cds01MG007 = AddField(cds01, "MG007", TFieldType::ftFloat, 0, "调整汇率", 15, false);
    cds01MG007->OnValidate = TFieldNotifyEvent(this, &TfrmQTVB58::cds01MG007Validate);
    cds01MG007->OnSetText = TFieldSetTextEvent(this, &TfrmQTVB58::cds01MG007SetText);
    cds01->ControlType.Add("MF001C;CheckBox;Y;N");
    cds01->CreateDataSet();
    ds01 = MakeComponent<TDataSource>(this, nullptr, "ds01");
    ds01->SetDataSet(cds01);

    gd02 = MakeComponent<TFDBGrid>(this, Pnl02, "gd02");
    gd02->SetAlign(alClient);
    gd02->SetOptions(DBGridOption(dgEditing) | DBGridOption(dgTitles) | DBGridOption(dgColLines) |
                     DBGridOption(dgRowLines) | DBGridOption(dgAllowInsert));
    gd02->SetScrollBars(ssBoth);
    gd02->SetTitleColor(clBtnFace);
    SetDesignFont(gd02->TitleFont());
    gd02->SetDataSource(ds01);

    btn03 = MakeComponent<TBitBtn>(this, pnlButtons, "btn03");
    btn03->SetCaption("全选");
    btn03->SetBounds(8, 6, 85, 25);
    btn03->OnClick = TNotifyEvent(this, &TfrmQTVB58::btn03Click);
    btn04 = MakeComponent<TBitBtn>(this, pnlButtons, "btn04");
    btn04->SetCaption("全不选");
    btn04->SetBounds(100, 6, 85, 25);
    btn04->OnClick = TNotifyEvent(this, &TfrmQTVB58::btn04Click);

    Memo1 = MakeComponent<TMemo>(this, tsOption2, "Memo1");
    Memo1->SetVisible(false);
    Memo1->Lines()->Add("汇差调整单别");

    // Direct processing sits with the other run buttons at the bottom.
    btnQuery->SetParent(Panel1);
    btnQuery->SetBounds(btnOk->Left() - 85, btnOk->Top(), 75, 25);

    // The run buttons check first, then run the inherited handlers.
    btnOk->OnClick = TNotifyEvent(this, &TfrmQTVB58::btnOkClick);
    btnQuery->OnClick = TNotifyEvent(this, &TfrmQTVB58::btnQueryClick);
}

std::vector<TClientDataSet*> TfrmQTVB58::OwnedDataSets() const
{
    std::vector<TClientDataSet*> sets = TfrmBaseBatch::OwnedDataSets();
    sets.push_back(cds01);
    return sets;
}

void TfrmQTVB58::FormShow(TObject* Sender)
{
    TfrmBaseBatch::FormShow(Sender);
    // The caption of the interface's language keeps its gap to the date.
    lbl01->AlignToControl();
    // The window is not shrunk past its buttons, nor below a few rates.
    SetMinimumSize(btnCancel->Left() + btnCancel->Width() + 8, 320);
}

void TfrmQTVB58::DeclareProgram()
{
    TfrmBaseBatch::DeclareProgram();
    SetOptionCount(2);
    HostServices = hsQuickPickWindow | 1;
    SetDateFields("me01");
    SetRequiredFields(" me01");
}

void TfrmQTVB58::LabelColumns()
{
    const struct {
        TField* field;
        const char *key, *design;
    } labels[] = {{cds01MF001C, "sMF001C", "选择"},
                  {cds01MF001, "sMF001", "币种"},
                  {cds01MF002, "sMF002", "名称"},
                  {cds01MG007, "sMG007", "调整汇率"}};
    for (const auto& l : labels) {
        std::string text;
        GetLangString("TfrmQTVB58", l.key, text, true, l.design);
        l.field->SetDisplayLabel(text);
    }
    // Reopening the empty dataset rebuilds the grid's titles.
    cds01->Close();
    cds01->CreateDataSet();
}

Variant TfrmQTVB58::SimpleSqlParams(const std::string& Sql, const std::string& Fields)
{
    return VarArrayOf({Sql, Fields, std::string(), "N"});
}

Variant TfrmQTVB58::SimpleSql(const std::string& Sql, const std::string& Fields)
{
    Variant reply;
    CallServerMethod("SimpleSql", SimpleSqlParams(Sql, Fields), reply);
    return reply;
}

const char* const TfrmQTVB58::ForeignCurrencySql = "SELECT MA018,MA001 FROM $$ACRMA";

std::string TfrmQTVB58::CurrenciesSql(const std::string& HomeCurrency)
{
    return " SELECT 'Y' AS MF001C,MF001,MF002 FROM $$CMSMF AS CMSMF  where MF001<>" + QuotedStr(HomeCurrency) +
           " ORDER BY MF001 DESC ";
}

void TfrmQTVB58::StartupCalls(TAppServerClient::TStartup& Startup)
{
    TfrmBaseBatch::StartupCalls(Startup);
    // As CallServerMethod names them; the home currency is known from the
    // system parameters the host has served by now.
    Startup.CallMethod("SIMPLESQL", SimpleSqlParams(ForeignCurrencySql, "MA018,MA001"), CompanyID, DatabaseName);
    Startup.CallMethod("SIMPLESQL", SimpleSqlParams(CurrenciesSql(GetSysParam("Sys003")), "MF001C,MF001,MF002"),
                       CompanyID, DatabaseName);
}

bool TfrmQTVB58::Initialize(const Variant& Params)
{
    bool result = TfrmBaseBatch::Initialize(Params);
    Reloaded = false;
    try {
        // Foreign currency must be in use for an adjustment to mean anything.
        const Variant flags = SimpleSql(ForeignCurrencySql, "MA018,MA001");
        if (VarIsArray(flags) && VarToStr(flags[0][0]) == "N") {
            ShowMessageCode("E", "200589", 0, {std::string()});
            Application->PostMessage(this, WM_CLOSE);
        }
    } catch (const EPlatformError& e) {
        // Without the answer nothing may run: the window says why.
        AddErrorText(e.what());
        result = false;
    }
    try {
        LabelColumns();
        me01->SetEditMask(GetDateEditMask());
        me01->SetText(StorageToDisplayDate(FormatDateTime("yyyymmdd", Date())));
        HomeCurrency = GetSysParam("Sys003");
        cds01MG007->DisplayFormat = "#0.0000000";
        LoadCurrencies();
        // A click below the last currency appends nothing.
        gd02->SetOptions(gd02->Options() & ~DBGridOption(dgAllowInsert));
    } catch (const EPlatformError& e) {
        AddErrorText(e.what());
        result = false;
    }
    return result;
}

void TfrmQTVB58::LoadCurrencies()
{
    try {
        cds01->EmptyDataSet();
    } catch (const EPlatformError&) {
    }
    try {
        const std::string date = ShownDate();
        // From here on the grid holds this date's rates and no other's.
        RatesDate = date;
        Currencies = SimpleSql(CurrenciesSql(HomeCurrency), "MF001C,MF001,MF002");
        if (!VarIsArray(Currencies)) return;
        // Every currency's rate on the date, in one call. A currency without
        // a rate on or before the date keeps an empty rate, so it cannot run
        // unnoticed at a made-up one; when the rates cannot be read at all,
        // every rate stays empty (and a lost server has been told).
        std::vector<std::string> codes;
        for (int i = VarArrayLowBound(Currencies, 1); i <= VarArrayHighBound(Currencies, 1); ++i)
            codes.push_back(VarToStr(Currencies[i][1]));
        std::vector<std::optional<double>> rates(codes.size());
        if (AppServer.IsObject()) {
            try {
                rates = AppClient.ExchangeRates(codes, date, CompanyID, DatabaseName);
            } catch (const EPlatformError&) {
            }
        }
        cds01->DisableControls();
        try {
            for (int i = VarArrayLowBound(Currencies, 1); i <= VarArrayHighBound(Currencies, 1); ++i) {
                const Variant& row = Currencies[i];
                // The dataset keeps texts as the database has them; the
                // replies of a window already converted come converted.
                auto stored = [this](const Variant& v) { return Converted ? ToDatabase(v) : v; };
                cds01->Append();
                cds01MF001C->SetAsString(VarToStr(row[0]));
                SetFieldText(cds01MF001, VarToStr(stored(row[1])), false);
                SetFieldText(cds01MF002, VarToStr(stored(row[2])), false);
                const auto& rate = rates[static_cast<std::size_t>(i - VarArrayLowBound(Currencies, 1))];
                SetFieldTextQuiet(cds01MG007, rate ? FloatToStr(*rate) : std::string(), true);
                cds01->Post();
            }
        } catch (...) {
            cds01->EnableControls();
            throw;
        }
        cds01->First();
        cds01->EnableControls();
    } catch (const EPlatformError&) {
        if (cds01->State() != TDataSetState::dsBrowse && cds01->Active()) cds01->Cancel();
    }
}

void TfrmQTVB58::me01Enter(TObject* Sender) { DateOnEnter = me01->Text(); }

std::string TfrmQTVB58::ShownDate() { return DisplayToStorageDate(me01->Text()); }

void TfrmQTVB58::me01Exit(TObject* Sender)
{
    // An unchanged date keeps the rates typed for it, but only while the grid
    // holds that date's rates: a date refused while the focus stayed here
    // reloaded the grid under the text held on entering.
    if (me01->Text() == DateOnEnter && ShownDate() == RatesDate) return;
    ReloadForShownDate();
}

bool TfrmQTVB58::ReloadForShownDate()
{
    ValidationFailed = false;
    const std::string date = ShownDate();
    if (!date.empty()) {
        const bool valid = date >= GetSysParam("Sys027") + "01" && date > GetSysParam("Sys028") + "01";
        if (!valid) {
            ShowMessageCode("E", "100453", 0, {std::string()});
            if (me01->CanFocus()) {
                me01->SetFocus();
                me01->SelectAll(); // the corrected date is typed over the refused one
            }
            ValidationFailed = true;
        }
    }
    Reloaded = true;
    LoadCurrencies();
    return !ValidationFailed;
}

void TfrmQTVB58::AfterSchemeOpened() { me01Exit(me01); }

void TfrmQTVB58::QuickPickDate(std::uint16_t Key, TWinControl* Control)
{
    CallInheritedDynamic(TfrmQTVB58::StaticClass(), dmQuickPick, Key, Control);
    if (Control == me01) me01->SetText(PickDate(me01->Text()));
}

void TfrmQTVB58::TickAll(const std::string& Value)
{
    if (!cds01->Active()) return;
    gd02->HideEditor();
    const int at = cds01->RecNo();
    cds01->DisableControls();
    try {
        for (cds01->First(); !cds01->Eof(); cds01->Next()) {
            cds01->Edit();
            cds01MF001C->SetAsString(Value);
            cds01->Post();
        }
        if (at > 0) cds01->SetRecNo(at);
    } catch (...) {
        cds01->EnableControls();
        throw;
    }
    cds01->EnableControls();
}

void TfrmQTVB58::btn03Click(TObject* Sender) { TickAll("Y"); }

void TfrmQTVB58::btn04Click(TObject* Sender) { TickAll("N"); }

void TfrmQTVB58::cds01MG007SetText(TField* Sender, const std::string& Text)
{
    // An empty text empties the rate (its check then asks for one).
    if (!Trim(Text).empty() && !TryStrToFloat(Trim(Text))) {
        ShowMessageCode("E", "100203", 0, {Sender->DisplayLabel()});
        throw EAbort();
    }
    if (Trim(Text).empty()) Sender->Clear();
    else Sender->SetAsFloat(*TryStrToFloat(Trim(Text)));
}

void TfrmQTVB58::cds01MG007Validate(TField* Sender)
{
    if (Trim(Sender->Text()).empty()) {
        ShowMessageCode("E", "000037", 0, {Sender->DisplayLabel()});
        throw EAbort();
    }
    if (CompareFloat(Sender->AsFloat(), 0) <= 0) {
        ShowMessageCode("E", "100006", 0, {Sender->DisplayLabel()});
        throw EAbort();
    }
}

bool TfrmQTVB58::RunAllowed()
{
    // Rates loaded for another date than the one shown are never booked. A
    // run the host requested with its own date takes that date's rates; the
    // user is shown the new rates before anything runs.
    if (ShownDate() != RatesDate) {
        if (!ReloadForShownDate()) return false;
        if (!HostRunReady) {
            ShowMessageCode("E", "200590", 0, {std::string()});
            return false;
        }
    }
    // A rate still in the cell editor counts as typed.
    if (gd02->EditorMode() && !gd02->CommitEdit()) return false;
    if (cds01->Active()) cds01->CheckBrowseMode();
    if (cds01->Active() && !cds01->IsEmpty()) {
        for (int row = 0; row < cds01->RecordCount(); ++row) {
            std::string code;
            {
                TClientDataSet::TRowReader reader(*cds01, row);
                if (cds01MF001C->AsString() != "Y") continue;
                if (cds01MG007->IsNull()) code = "000037";
                else if (!PositiveRate(cds01MG007)) code = "100006";
            }
            if (code.empty()) continue;
            ValidationFailed = true;
            // The row to correct becomes the current one, on its rate.
            cds01->SetRecNo(row + 1);
            gd02->SetSelectedIndex(gd02->ColumnOf("MG007"));
            ShowMessageCode("E", code, 0, {cds01MG007->DisplayLabel()});
            return false;
        }
    }
    if (VarIsArray(SimpleSql("SELECT LD001,LD002 FROM $$ACRLD WHERE LD012='N' ", "LD001,LD002"))) {
        ShowMessageCode("B", "200319", 0, {std::string()});
        return false;
    }
    return true;
}

void TfrmQTVB58::btnQueryClick(TObject* Sender)
{
    if (RunAllowed()) TfrmBaseBatch::btnQueryClick(Sender);
}

void TfrmQTVB58::btnOkClick(TObject* Sender)
{
    if (RunAllowed()) TfrmBaseOpt::btnOkClick(Sender);
}

bool TfrmQTVB58::CollectOptionValues(Variant& Values, std::int32_t N)
{
    // The adjustment documents need their document type; no settings row
    // at all leaves it as unset as an empty one.
    const Variant type = SimpleSql(" SELECT ISNULL(MA033, '') MA033 FROM $$ACRMA ", "MA033");
    if (!VarIsArray(type) || Trim(VarToStr(type[0][0])).empty()) {
        ShowMessageCode("E", "000003", 0, {Memo1->Lines()->Count() > 0 ? Memo1->Lines()->Strings(0) : std::string()});
        pgOption->SetActivePageIndex(0);
        return false;
    }
    bool result = TfrmBaseBatch::CollectOptionValues(Values, N);
    try {
        Values[1] = DisplayToStorageDate(me01->Text());
        int ticked = 0;
        for (int row = 0; row < cds01->RecordCount(); ++row) {
            TClientDataSet::TRowReader reader(*cds01, row);
            if (cds01MF001C->AsString() == "Y") ++ticked;
        }
        Variant rates = VarArrayCreate({0, ticked - 1});
        int k = 0;
        for (int row = 0; row < cds01->RecordCount(); ++row) {
            TClientDataSet::TRowReader reader(*cds01, row);
            if (cds01MF001C->AsString() != "Y") continue;
            rates[k++] = VarArrayOf({cds01MF001->AsString(), cds01MG007->AsFloat()});
        }
        Values[2] = rates;
    } catch (const EPlatformError&) {
        result = false;
    }
    return result;
}

bool TfrmQTVB58::CollectOptionTexts(Variant& Texts, std::int32_t N)
{
    bool result = TfrmBaseBatch::CollectOptionTexts(Texts, N);
    try {
        Texts[1] = VarArrayOf({lbl01->Caption(), "me01"});
        Texts[2] = VarArrayOf({"gd02", "gd02"});
    } catch (const EPlatformError&) {
        result = false;
    }
    return result;
}
