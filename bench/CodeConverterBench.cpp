// Converting 10 MB of mixed simplified-Chinese and Latin text to traditional
// (GB → Big5) through TCodeConverter (value → translator library →
// OpenCC) and through OpenCC called directly on the same text. The ratio
// benchmark times both in each iteration and reports direct / converter
// time as "ratio" (1.0: the converter adds nothing).
#include <benchmark/benchmark.h>

#include <opencc/SimpleConverter.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "l10n/CodeConverter.h"
#include "platform/os/Library.h"

namespace {

// Deterministic mixed text: invoice phrases, names, numbers, ASCII words and
// line breaks, about `bytes` long.
const std::string& Text()
{
    // Built once by this lambda on the first call, so each benchmark gets the same string and the
    // cost of building it falls outside the timed loops.
    static const std::string text = [] {
        const char* const pieces[] = {"调汇单据", "发票号码", "应收账款", "客户名称", "币别", "汇率",
                                      "简体中文", "数据库", "确定", "取消", "选项", "台湾分公司",
                                      "INV-2026-", "12345.67", " ", "，", "。", "\r\n",
                                      "Accounts receivable ", "说明：", "东莞", "广州"};
        // A fixed seed gives the same piece sequence, and so the same text, on every run.
        std::mt19937 rng(20261212);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
        std::string s;
        s.reserve(10u << 20);
        while (s.size() < (10u << 20)) s += pieces[pick(rng)];
        return s;
    }();
    return text;
}

// A client installation whose interface runs in Big5, for the converter.
class Installation {
public:
    Installation()
    {
        std::random_device rd;
        // A random suffix keeps separate runs from sharing or deleting each other's folder.
        FDir = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(FDir);
        const std::string dir = FDir.string() + "/";
        std::ofstream(dir + "registry.ini")
            << "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" << dir
            << "\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=950\n";
        std::ofstream(dir + "OrvaneC.ini") << "[Server]\nComputerName=127.0.0.1\n[CodePage]\nUICodePage=950\n";
        // ORVANE_REGISTRY must point at the registry file before TCodeConverter is constructed;
        // Converter() ensures this by creating the Installation first.
        setenv("ORVANE_REGISTRY", (dir + "registry.ini").c_str(), 1);
        os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    }
    ~Installation()
    {
        // Errors are captured in ec and ignored, so a failed cleanup cannot throw from the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }

private:
    std::filesystem::path FDir;
};

const opencc::SimpleConverter& Direct()
{
    // Loaded from s2tw.json on first use and shared by both benchmarks that call OpenCC directly.
    static const opencc::SimpleConverter converter(std::string(OPENCC_DATA_DIR) + "/s2tw.json");
    return converter;
}

TCodeConverter& Converter()
{
    // Function-local statics are constructed in the order they are reached and destroyed in
    // reverse, so the folder exists before the converter and outlives it.
    static Installation install;
    static TCodeConverter converter(nullptr);
    return converter;
}

void BM_OpenCCDirect(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) benchmark::DoNotOptimize(Direct().Convert(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_OpenCCDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CodeConverter(benchmark::State& state)
{
    // The Variant is built once, so its construction is not part of the timed loop.
    const Variant value(Text());
    TCodeConverter& converter = Converter();
    for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertValue(2, value));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}
BENCHMARK(BM_CodeConverter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CodeConverterRatio(benchmark::State& state)
{
    const std::string& text = Text();
    const Variant value(text);
    TCodeConverter& converter = Converter();
    // Checking that both outputs are equal before timing ensures the ratio compares identical
    // work; on a mismatch the benchmark is skipped with an error.
    if (converter.ConvertValue(2, value).AsString() != Direct().Convert(text)) {
        state.SkipWithError("the converter and OpenCC disagree");
        return;
    }
    using clock = std::chrono::steady_clock;
    // Seconds are summed over all iterations. For example, direct 0.8 s and through 1.0 s gives a
    // ratio of 0.8, meaning the converter takes 1.25 times as long.
    double direct = 0, through = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        // Both conversions run back to back in the same iteration, so load on the machine affects
        // them alike.
        benchmark::DoNotOptimize(Direct().Convert(text));
        auto t1 = clock::now();
        benchmark::DoNotOptimize(converter.ConvertValue(2, value));
        auto t2 = clock::now();
        direct += std::chrono::duration<double>(t1 - t0).count();
        through += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = direct / through;
}
BENCHMARK(BM_CodeConverterRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
