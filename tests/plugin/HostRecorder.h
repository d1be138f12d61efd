// The test host's SetLibOpen and ResetLibOpen: they record every call, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "open 42", "closed 42", and whatever else a test adds to the same list.
std::vector<std::string>& HostCalls();
