// A fresh folder of a test's own under the system's temporary directory, removed with everything
// in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace tvtest {

class TempDir {
public:
    // Makes <temp>/<prefix>-XXXXXX; throws std::runtime_error when it cannot.
    explicit TempDir(const std::string& prefix = "tv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return FPath; }
    // The folder as text, and a file in it.
    std::string str() const { return FPath.string(); }
    std::string file(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

} // namespace tvtest
