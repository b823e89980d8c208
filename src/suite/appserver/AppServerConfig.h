#pragma once
// Configuration of the application server, read from "OrvaneS.ini" in its
// installation folder:
//
//   [DBE Setting]
//   MainDBType=SQLITE          SQLITE (default) or POSTGRESQL (not available yet)
//   MainDBName=data            folder of system.db and of one <DatabaseName>.db
//                              per company; relative to the installation
//                              folder; default: the installation folder
//   [Server Information]
//   ServerPort=211             port the daemon listens on
//   ListenAddress=127.0.0.1    address the daemon listens on; any address but
//                              a loopback one needs TLS (or --insecure)
//   TlsCertificate=            PEM certificate chain and private key the
//   TlsKey=                    daemon serves TLS with; relative to the
//                              installation folder; both or neither
//   [Server Limits]            what one client can make the daemon hold and
//                              may ask of it
//   MaxFrameSize=16777216      bytes of one message
//   MaxFrameElements=1000000   values in one message
//   MaxDecodeMemory=33554432   estimated bytes one message takes decoded
//   TransportMemory=67108864   bytes of messages in transit, all clients
//   MaxConnections=256         logged-in connections (each has a thread)
//   MaxPendingLogins=64        connections not logged in yet; the oldest
//                              give way to newcomers
//   MaxUserConnections=16      logged-in connections of one user (not of
//                              an administrator)
//   MaxConcurrentLogins=2      logins checked at once
//   LoginTimeout=5             seconds from connecting to the login's answer
//   LoginFailuresBeforeDelay=5 failed logins of an address or user before
//                              each further one waits (1 s, doubling to 60 s)
//   LoginLockoutFailures=20    failed logins that lock an address or user out
//   LoginLockoutSeconds=900    for this long
//   FrameTimeout=30            seconds to complete a message once begun
//   IdleTimeout=900            seconds a logged-in connection may stay idle
//   MaxParamBytes=1048576      stored job parameters (encoded) of one job
//   MaxSchemeBytes=262144      one condition scheme (name, field list, values)
//   MaxPeriodicJobs=50         periodic jobs stored per user
//   SqlMaxLength=65536         bytes of a "SimpleSql" text
//   SqlMaxRows=10000           rows of its result
//   SqlMaxBytes=8388608        bytes of its result
//   SqlMaxValueLength=4194304  longest text or blob a query may make
//   SqlTimeLimitMs=5000        running time of one query
//   SqlMaxMemory=67108864      memory the database engine may take on for it
//   BusyTimeoutMs=2000         wait for another connection's database lock
//   PoolSize=4                 idle connections kept per company database
//   ClientLeaseSeconds=300     a client-run job whose connection is gone
//                              fails when it has not reported within this
//   SessionHours=12            a session token's life
//   PasswordMinLength=10       shortest password "user add|passwd" accepts
//   [WorkDLLPath]
//   Pkg1=S_PKG                 folders searched for server libraries
//                              (default: <installation folder>/S_PKG)
//
// The installation folder is given to the daemon (--install) or, for a
// server object created in a client's process, is the registry's
// "ServerPath" (TOrvaneIniS).
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/midas/MidasServer.h"
#include "platform/os/Mail.h"

ORVANE_EXCEPTION_CLASS(EAppServerError, EPlatformError);

struct TAppServerConfig {
    std::string InstallPath; // ends in "/"
    std::string IniFileName;
    std::string DBType = "SQLITE";
    std::string DataPath; // ends in "/"
    // Folders searched, in order, for "<ProgramID>S.so": the configured
    // [WorkDLLPath] folders, then the folder of the server's own library, then
    // the "lib" folder beside the executable's folder and the executable's own.
    std::vector<std::string> LibraryPaths;
    std::string ListenAddress = "127.0.0.1";
    int Port = 211;
    TMidasTls Tls; // empty file names: no TLS
    TMidasLimits Limits;

    std::size_t MaxParamBytes = 1 << 20;
    std::size_t MaxSchemeBytes = 256 << 10;
    int MaxPeriodicJobs = 50;
    std::size_t SqlMaxLength = 64 << 10;
    std::size_t SqlMaxRows = 10000;
    std::size_t SqlMaxBytes = 8 << 20;
    int SqlMaxValueLength = 4 << 20;
    int SqlTimeLimitMs = 5000;
    std::size_t SqlMaxMemory = 64 << 20;
    int BusyTimeoutMs = 2000;
    int PoolSize = 4;
    int ClientLeaseSeconds = 300;
    int SessionHours = 12;
    int PasswordMinLength = 10;
    // [Mail] Server ("smtp://host:port"), From, TimeoutMs: the server that
    // mails the receivers of an ended job; no server, no mail.
    os::TMailServer Mail;
};

// Raises EAppServerError with a text naming the problem: no installation
// folder, a folder that does not exist, a database type that is not
// available, a missing database folder, a limit out of range, only one of
// the TLS files.
TAppServerConfig LoadAppServerConfig(const std::string& installFolder = "");
