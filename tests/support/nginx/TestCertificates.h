// Certificates for a TLS test, made with openssl in a folder of the test's: a private CA, a
// server certificate it signs for 127.0.0.1 and localhost, and a second CA that signed nothing.
#pragma once

#include <string>
#include <vector>

namespace tvtest {

struct TTestCertificates {
    std::string CAFile;      // the CA that signed the server certificate (PEM)
    std::string OtherCAFile; // a CA that signed nothing of the test's (PEM)
    std::string ServerCert;  // the server's certificate (PEM)
    std::string ServerKey;   // its private key (PEM)
};

// Makes them in dir; throws std::runtime_error with openssl's output when a step fails.
TTestCertificates MakeTestCertificates(const std::string& dir);

// Runs a program with its arguments, output to logFile; true when it exited with status 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& logFile);

} // namespace tvtest
