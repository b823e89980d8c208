/*
 * Keeps one process-wide map from lower-cased verb to handler, which the host fills through
 * SetShellVerbHandler; ShellExecute looks the verb up there and runs its handler.
 */
#include "platform/os/Shell.h"

#include <map>

#include "platform/core/SysUtils.h"

namespace os {

namespace {

std::map<std::string, TShellVerbHandler>& Verbs()
{
    static std::map<std::string, TShellVerbHandler> verbs;
    return verbs;
}

} // namespace

void SetShellVerbHandler(const std::string& verb, TShellVerbHandler handler)
{
    if (handler) Verbs()[LowerCase(verb)] = std::move(handler);
    else Verbs().erase(LowerCase(verb));
}

bool ShellExecute(const std::string& verb, const std::string& file)
{
    const auto it = Verbs().find(LowerCase(verb));
    if (it == Verbs().end()) return false;
    // A copy: the handler may replace itself while it runs.
    const TShellVerbHandler handler = it->second;
    try {
        return handler(file);
    } catch (const std::exception&) {
        // Only exceptions derived from std::exception are turned into false.
        return false;
    }
}

} // namespace os
