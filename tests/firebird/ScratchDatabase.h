// A throw-away embedded Firebird database (WIN1252) in a temporary directory for the tests of the
// Firebird components, with a way to run setup statements through the client library directly.
#pragma once

#include <string>
#include <vector>

namespace tvtest {

class ScratchDatabase {
public:
    // Creates the database and runs each setup statement in a transaction of its own.
    explicit ScratchDatabase(const std::vector<std::string>& setup = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& path() const { return FPath; }
    const std::string& dir() const { return FDir; }
    // Runs statements, each committed on its own; throws std::runtime_error with the client's text.
    void exec(const std::vector<std::string>& statements) const;

private:
    std::string FDir;
    std::string FPath;
};

} // namespace tvtest
