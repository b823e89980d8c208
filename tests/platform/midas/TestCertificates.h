#pragma once
// Throwaway TLS material made with the openssl command line when a test
// runs: a certificate authority, a server certificate it signed for
// 127.0.0.1 and localhost with its key, and a second authority that signed
// nothing the server holds. Nothing of it is kept after the test.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "TestSupport.h"

namespace midastest {

class TTestCertificates {
public:
    TTestCertificates()
    {
        const std::string d = FDir.Path();
        testsupport::WriteFile(d + "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout '" + d + "ca.key' -out '" + d +
            "ca.pem'");
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherCA -keyout '" + d +
            "other.key' -out '" + d + "other.pem'");
        Run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout '" + d + "server.key' -out '" + d +
            "server.csr'");
        Run("openssl x509 -req -days 2 -in '" + d + "server.csr' -CA '" + d + "ca.pem' -CAkey '" + d +
            "ca.key' -CAcreateserial -extfile '" + d + "server.ext' -out '" + d + "server.pem'");
    }
    std::string CaFile() const { return FDir.Path() + "ca.pem"; }
    std::string OtherCaFile() const { return FDir.Path() + "other.pem"; }
    std::string CertificateFile() const { return FDir.Path() + "server.pem"; }
    std::string KeyFile() const { return FDir.Path() + "server.key"; }
    std::string Dir() const { return FDir.Path(); }

private:
    static void Run(const std::string& command)
    {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }
    testsupport::TempDir FDir;
};

} // namespace midastest
