// What the host knows about open plug-ins: SetLibOpen and ResetLibOpen count each plug-in's
// open windows here, and the host window shows the result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

class THostLibRegistry {
public:
    static THostLibRegistry& Instance();

    void Opened(int32_t hostLibId);
    void Closed(int32_t hostLibId);
    // Open windows of a plug-in.
    int OpenCount(int32_t hostLibId) const;
    const std::map<int32_t, int>& OpenLibs() const { return FOpen; }

    std::function<void()> OnChanged;

private:
    std::map<int32_t, int> FOpen;
};
