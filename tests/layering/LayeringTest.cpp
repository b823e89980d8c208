// The layer order of src/ holds for every include of the source tree, and
// the checker catches each kind of breach on small files.
#include <gtest/gtest.h>

#include "LayerRules.h"

namespace {

using layering::CheckFile;

// Runs the checker over root/src and root/tests and joins every violation into one "file:line:
// #include …: reason" line each, so a failure lists all breaches at once instead of stopping at
// the first.
TEST(Layering, TheSourceTreeKeepsItsLayers)
{
    const auto violations = layering::CheckTree(ORVANE_SOURCE_DIR);
    std::string report;
    for (const auto& v : violations) report += layering::Describe(v) + "\n";
    EXPECT_TRUE(violations.empty()) << report;
}

// Each case is one file path and one include line: the checker must either accept it or report
// exactly one violation whose reason contains the given fragment.
TEST(Layering, EachKindOfBreachIsFound)
{
    struct Case {
        const char* file;
        const char* text;
        const char* reason; // part of the reason, "" when the include is allowed
    };
    // The spaced "  #  include <…>" form still matches the include pattern, while the
    // commented-out include does not, because only whitespace may come before '#'. "src/widgets"
    // has no folder in FolderOf, so its reason is the layer table. Files under tests/ are checked
    // only for internal headers, which is why HostTest may include module.
    const std::vector<Case> cases = {
        {"src/forms/KVForm.h", "#include \"platform/ui/Forms.h\"\n", ""},
        {"src/forms/KVForm.h", "#include \"controls/DBLabel.h\"\n", ""},
        {"src/forms/KVForm.cpp", "#include \"forms/BaseGene.h\"\n", ""},
        {"src/controls/DBLabel.h", "  #  include <forms/BaseGene.h>\n", "controls must not include forms"},
        {"src/runtime/LibStrs.cpp", "#include \"l10n/CodeConverter.h\"\n", "runtime must not include l10n"},
        {"src/platform/core/Variant.cpp", "#include \"platform/os/Paths.h\"\n", "platform/core must not include"},
        {"src/platform/data/DataSet.cpp", "#include \"platform/midas/VariantCodec.h\"\n",
         "platform/data must not include platform/midas"},
        {"src/platform/ui/Forms.cpp", "#include \"runtime/LibStrs.h\"\n", "platform/ui must not include runtime"},
        {"src/suite/host/main.cpp", "#include \"runtime/DLLBaseCtrller.h\"\n", ""},
        {"src/suite/host/main.cpp", "#include \"suite/appserver/AppServer.h\"\n", ""},
        {"src/suite/appserver/AppServerMain.cpp", "#include \"suite/serverlib/RateAdjustment.h\"\n", ""},
        {"src/suite/serverlib/QTVB58S.cpp", "#include \"suite/appserver/AppServer.h\"\n",
         "suite/serverlib must not include suite/appserver"},
        {"src/suite/db/DemoData.cpp", "#include \"suite/serverlib/RateAdjustment.h\"\n",
         "suite/db must not include suite/serverlib"},
        {"src/suite/host/HostSession.h", "#include \"module/DLLFunc.h\"\n", "suite/host must not include module"},
        {"src/suite/host/HostSession.h", "#include \"forms/KVForm.h\"\n", "suite/host must not include forms"},
        {"src/module/DLLFunc.h", "#include \"suite/host/HostSession.h\"\n", "module must not include suite/host"},
        {"src/platform/midas/SocketConnection.cpp", "#include \"platform/midas/internal/Protocol.h\"\n", ""},
        {"src/platform/midas/SocketConnection.h", "#include \"platform/midas/internal/Protocol.h\"\n",
         "must not expose its internal headers"},
        {"src/suite/appserver/AppServer.cpp", "#include \"platform/midas/internal/Protocol.h\"\n",
         "internal headers of platform/midas"},
        {"tests/platform/midas/CodecTest.cpp", "#include \"platform/midas/internal/MidasInternal.h\"\n", ""},
        {"tests/suite/host/HostTest.cpp", "#include \"platform/os/internal/OsInternal.h\"\n",
         "internal headers of platform/os"},
        {"tests/suite/host/HostTest.cpp", "#include \"module/DLLFunc.h\"\n", ""},
        {"src/forms/BaseGene.cpp", "#include \"../module/DLLFunc.h\"\n", "\"..\""},
        {"src/widgets/Grid.cpp", "#include \"platform/ui/Forms.h\"\n", "not in the layer table"},
        {"src/forms/KVForm.cpp", "// #include \"module/DLLFunc.h\" is mentioned only\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.text);
        const auto found = CheckFile(c.file, std::string("#pragma once\n") + c.text);
        if (*c.reason == '\0') {
            // Only the first finding is described to keep the failure message short.
            EXPECT_TRUE(found.empty()) << (found.empty() ? "" : layering::Describe(found[0]));
            continue;
        }
        // ASSERT_EQ returns from the whole test, so the cases after a wrong count are not checked.
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(2, found[0].Line);
        // The reason is matched by substring, so a case names only the part that tells its kind of
        // breach.
        EXPECT_NE(std::string::npos, found[0].Reason.find(c.reason)) << found[0].Reason;
    }
}

} // namespace
