#pragma once
// The daemon orvane-appserver as a separate process for the tests, and
// logged-in connections to it.
#include <memory>

#include "AppServerFixture.h"
#include "DaemonLauncher.h"
#include "platform/midas/SocketConnection.h"

namespace appservertest {

// The login the tests present: the installation's admin.
inline const TMidasLogin TestLogin{"admin", TestPassword, "", "DEMO"};

// A logged-in connection.
inline std::unique_ptr<TSocketConnection> Connect(int port)
{
    auto c = std::make_unique<TSocketConnection>();
    c->Address = "127.0.0.1";
    c->Port = port;
    c->ServerName = "ReportCounterS.dmReportCounter";
    c->CallTimeout = 30000;
    c->SetLogin(TestLogin);
    c->Open();
    return c;
}

} // namespace appservertest
