// A grid over 50,000 records: reading the rows of one screen without moving
// the cursor, painting one screen of the suite's grid, and moving to the
// last record with a bound control listening.
#include <benchmark/benchmark.h>

#include <string>

#include "controls/FDBGrid.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Forms.h"

namespace {

// With these counts, Arg(Records - ScreenRows) = 49,970 reads the last screen, rows 49,970 to
// 49,999.
constexpr int Records = 50000;
constexpr int ScreenRows = 30;

// Counts DataSetScrolled notifications that reach a bound link when the cursor moves.
class TCountingLink : public TDataLink {
public:
    int Scrolls = 0;

protected:
    void DataSetScrolled(int) override { ++Scrolls; }
};

struct TCurrencies {
    TClientDataSet DataSet;
    TDataSource Source;
    TCountingLink Link;
    TField *Sel, *Code, *Rate;

    TCurrencies()
    {
        Sel = DataSet.AddField("MF001C", TFieldType::ftString);
        Code = DataSet.AddField("MF001", TFieldType::ftString);
        Rate = DataSet.AddField("MG007", TFieldType::ftFloat);
        // DisplayText for Rate shows seven decimals, for example 7.5000000.
        Rate->DisplayFormat = "#0.0000000";
        DataSet.CreateDataSet();
        // Controls are disabled while the 50,000 rows are appended and are only re-enabled after
        // First().
        DataSet.DisableControls();
        for (int i = 0; i < Records; ++i) {
            DataSet.Append();
            Sel->SetAsString(i % 2 ? "Y" : "N");
            Code->SetAsString("C" + std::to_string(i));
            // The rate is 7 + i/1000; for example, i = 1500 gives 8.5.
            Rate->SetAsFloat(7 + i / 1000.0);
            DataSet.Post();
        }
        DataSet.First();
        DataSet.EnableControls();
        // The source and link are attached after filling, so Scrolls counts only moves made by the
        // benchmarks.
        Source.SetDataSet(&DataSet);
        Link.SetDataSource(&Source);
    }
};

TCurrencies& Data()
{
    static TCurrencies data;
    return data;
}

void BM_ReadOneScreenOfRows(benchmark::State& state)
{
    TCurrencies& d = Data();
    const int top = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int row = top; row < top + ScreenRows; ++row) {
            // A new reader is made for each row, and the three field reads that follow use that
            // row.
            TClientDataSet::TRowReader reader(d.DataSet, row);
            benchmark::DoNotOptimize(d.Sel->DisplayText());
            benchmark::DoNotOptimize(d.Code->DisplayText());
            benchmark::DoNotOptimize(d.Rate->DisplayText());
        }
    }
}
BENCHMARK(BM_ReadOneScreenOfRows)->Arg(0)->Arg(Records - ScreenRows);

void BM_PaintOneScreen(benchmark::State& state)
{
    TCurrencies& d = Data();
    Application->Initialize();
    d.DataSet.ControlType.Add("MF001C;CheckBox;Y;N");
    TFDBGrid grid(nullptr);
    // The title and the rows inside the horizontal scroll bar.
    grid.SetBounds(0, 0, 400, 19 * (ScreenRows + 1) + grid.Height() - grid.ClientHeight());
    grid.CHNCurrencyFields()->SetEnabled(true);
    grid.CHNCurrencyFields()->SetCurrencyNames("MG007");
    grid.SetDataSource(&d.Source);
    // An argument of 1 paints the last screen of records; 0 paints the first.
    if (state.range(0)) d.DataSet.Last();
    else d.DataSet.First();
    TBitmap picture;
    for (auto _ : state) grid.PaintTo(picture);
    grid.SetDataSource(nullptr);
}
BENCHMARK(BM_PaintOneScreen)->Arg(0)->Arg(1);

void BM_MoveToLastRecord(benchmark::State& state)
{
    TCurrencies& d = Data();
    for (auto _ : state) {
        // Calling First before Last makes every Last a full move across all 50,000 records.
        d.DataSet.First();
        d.DataSet.Last();
    }
    benchmark::DoNotOptimize(d.Link.Scrolls);
}
BENCHMARK(BM_MoveToLastRecord);

} // namespace
