#pragma once
// The shell's verbs on files ("properties" shows a file's property sheet).
// There is no desktop shell to ask on this platform: the program that runs
// (the host) registers what each verb does, and a verb nobody registered
// fails.
#include <functional>
#include <string>

namespace os {

// Performs the verb on the file; true when it was carried out.
using TShellVerbHandler = std::function<bool(const std::string& file)>;

// Registers (or with an empty handler removes) the handler of a verb; verbs
// are compared without regard to case.
void SetShellVerbHandler(const std::string& verb, TShellVerbHandler handler);
// Runs the verb's handler on the file; false without a handler or when the
// handler fails (an exception from it counts as a failure).
bool ShellExecute(const std::string& verb, const std::string& file);

} // namespace os
