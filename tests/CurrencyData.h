#pragma once
// The adjustment form's list of currencies as the data and grid tests build
// it: a check-box field (MF001C, "Y" on even records), a read-only code
// (MF001, "C1", "C2" ...) and the rate (MG007, the record number), owned by
// `owner` with a data source, on a registry-less system (code page 936).
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/data/DataSource.h"

namespace testsupport {

struct CurrencyData {
    explicit CurrencyData(TComponent* owner)
    {
        Env.emplace("ORVANE_REGISTRY", Dir.File("registry.ini"));
        DataSet = new TClientDataSet(owner);
        Sel = DataSet->AddField("MF001C", TFieldType::ftString, 1);
        Code = DataSet->AddField("MF001", TFieldType::ftString, 4);
        Rate = DataSet->AddField("MG007", TFieldType::ftFloat);
        Code->ReadOnly = true;
        DataSet->ControlType.Add("MF001C;CheckBox;Y;N");
        Source = new TDataSource(owner);
        Source->SetDataSet(DataSet);
    }

    // Opens the dataset with `count` records, the cursor on the first; the
    // controls hear of it once.
    void Fill(int count)
    {
        DataSet->CreateDataSet();
        DataSet->DisableControls();
        for (int i = 1; i <= count; ++i) {
            DataSet->Append();
            Sel->SetAsString(i % 2 ? "N" : "Y");
            Code->ReadOnly = false;
            Code->SetAsString("C" + std::to_string(i));
            Code->ReadOnly = true;
            Rate->SetAsFloat(i);
            DataSet->Post();
        }
        DataSet->First();
        DataSet->EnableControls();
    }

    TempDir Dir;
    std::optional<ScopedEnv> Env;
    TClientDataSet* DataSet = nullptr;
    TDataSource* Source = nullptr;
    TField *Sel = nullptr, *Code = nullptr, *Rate = nullptr;
};

} // namespace testsupport
