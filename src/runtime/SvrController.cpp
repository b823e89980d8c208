/*
 * Runs one server library from load to unload and records the outcome in a TLibraryRun.
 * RunSvrLibrary loads the file from the given folders, looks up the factory export, then creates,
 * sets up and executes the controller, turning every exception into Error, and reads its messages
 * even after a failure. Report then joins the messages and the error into the text a job stores.
 */
#include "runtime/SvrController.h"

#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/os/Library.h"

std::string TLibraryRun::Report() const
{
    // The error is added only for a failed run, on a line of its own. Messages "done" and error
    // "boom" give "done\r\nboom", while messages already ending in "\n" get no extra CR LF.
    std::string report = Messages;
    if (!Ok) {
        if (!report.empty() && report.back() != '\n') report += "\r\n";
        report += Error;
    }
    return report;
}

TLibraryRun RunSvrLibrary(const std::string& FileName, const std::vector<std::string>& Folders,
                          const Variant& RunArray, const TSvrRunContext& Context)
{
    TLibraryRun run;
    const std::unique_ptr<os::TLibrary> library = os::TLibrary::LoadFrom(FileName, Folders);
    if (!library) {
        run.Error = "The server library " + os::TLibrary::LastLoadError();
        return run;
    }
    auto* get = library->GetProc<TGetSvrController>(SvrControllerExport);
    if (!get) {
        run.Error = "The server library " + library->FileName() + " has no export " + SvrControllerExport;
        return run;
    }
    // Declared outside the try so the controller survives an exception from Execute, and its
    // messages can still be read below.
    std::unique_ptr<TSvrController> controller;
    try {
        controller.reset(get());
        if (!controller) throw EPlatformError(std::string(SvrControllerExport) + " returned no controller");
        controller->SetRunContext(Context);
        controller->Execute(RunArray);
        run.Ok = true;
    } catch (const std::exception& e) {
        run.Error = *e.what() ? e.what() : "The server library raised an exception without a message";
    } catch (...) {
        run.Error = "The server library raised an unknown exception";
    }
    if (controller) {
        try {
            run.Messages = controller->GetMessages();
        } catch (const std::exception& e) {
            run.Messages = std::string("(the messages cannot be read: ") + e.what() + ")";
        } catch (...) {
        }
    }
    // The controller's destructor is code inside the library. Releasing it explicitly here makes
    // it run before library is unloaded when the function returns.
    controller.reset(); // before the library goes
    return run;
}
