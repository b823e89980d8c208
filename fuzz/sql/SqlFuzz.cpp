// SQL texts in the server dialect, as forms and stored schemes hold them:
// translated for the embedded engine, their database references and
// parameters listed, and the company prefix expanded.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/data/SqlDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::string database = input.Line();
    const std::string sql = input.Rest();
    TranslateSql(sql);
    TranslateSql(sql, [](const std::string& name) { return name + "_s"; });
    SqlDatabaseRefs(sql);
    SqlParamNames(sql);
    TranslateSql(ExpandCompanyPrefix(sql, database));
    return 0;
}
