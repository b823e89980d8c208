// orvane-portal: a stand-in for the company portal's web service, for
// installations and tests without the portal itself.
//
//   orvane-portal --install DIR [--port N] [--listen ADDR] [--capture FILE]
//
// It answers "PORTAL.getAllUser" (HTTP POST, SOAPAction) from the portal
// users of the company databases of the installation DIR (the folder of
// OrvaneS.ini) until SIGTERM or SIGINT. The address defaults to 127.0.0.1
// and the port to 0 (a free one); once it accepts requests it writes
// "listening on ADDR:PORT" to standard error. --capture writes the body of
// the latest request into FILE, for checking what a client sent. Requests
// are bounded: 16 KiB of header, 1 MiB of body, 5 s to send them.
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/os/HttpServer.h"
#include "suite/appserver/AppServerConfig.h"
#include "suite/portal/PortalService.h"

namespace {

const char* const Synopsis = "usage: orvane-portal --install DIR [--port N] [--listen ADDR] [--capture FILE]\n";

int Usage(const std::string& problem)
{
    std::cerr << "orvane-portal: " << problem << "\n" << Synopsis;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string install, listen = "127.0.0.1", capture;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--install") {
            auto v = value();
            if (!v) return Usage("--install needs a folder");
            install = *v;
        } else if (arg == "--port") {
            auto v = value();
            const auto n = v ? TryStrToInt(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 65535) return Usage("--port needs a number from 0 to 65535");
            port = *n;
        } else if (arg == "--listen") {
            auto v = value();
            if (!v || v->empty()) return Usage("--listen needs an address");
            listen = *v;
        } else if (arg == "--capture") {
            auto v = value();
            if (!v || v->empty()) return Usage("--capture needs a file");
            capture = *v;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << Synopsis;
            return 0;
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (install.empty()) return Usage("--install DIR is required");

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string dataFolder;
    try {
        dataFolder = LoadAppServerConfig(install).DataPath;
    } catch (const std::exception& e) {
        std::cerr << "orvane-portal: " << e.what() << std::endl;
        return 1;
    }
    os::THttpServer server([&](const os::THttpRequest& request) {
        if (!capture.empty()) std::ofstream(capture, std::ios::binary | std::ios::trunc) << request.Body;
        return suite::portal::Answer(dataFolder, request);
    });
    try {
        server.Start(listen, static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        std::cerr << "orvane-portal: " << e.what() << std::endl;
        return 1;
    }
    std::cerr << "orvane-portal: listening on " << listen << ":" << server.Port() << " (installation " << install
              << ", databases " << dataFolder << ")" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
