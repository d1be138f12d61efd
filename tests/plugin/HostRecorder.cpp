/*
 * Exports the two procedures that the plug-in calls in its host and appends each call to one list
 * shared by the tests.
 */
#include "HostRecorder.h"

std::vector<std::string>& HostCalls() {
    static std::vector<std::string> calls;
    return calls;
}

extern "C" {

__attribute__((visibility("default"))) void SetLibOpen(int32_t hostLibId) {
    HostCalls().push_back("open " + std::to_string(hostLibId));
}

__attribute__((visibility("default"))) void ResetLibOpen(int32_t hostLibId) {
    HostCalls().push_back("closed " + std::to_string(hostLibId));
}
}
