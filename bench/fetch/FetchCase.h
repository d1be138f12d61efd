// The cases of the direct-path fetch benchmark and their registry. Each case is one way of
// fetching every row of the movement statement for one product; bench-fetch-peers runs each in a
// fresh process of its own. A case in its own translation unit adds itself with a static
// FetchCaseRegistrar (this is how the team's own "ours" row is added).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fetchbench {

// The viewer's movement statement, exactly as it sends it.
extern const char* const kMovementSql;
// The same with positional parameters (?), for the C++ API.
std::string positionalMovementSql();

struct FetchArgs {
    std::string database; // embedded file name
    std::int32_t code = 0;
    std::string date1; // YYYY-MM-DD
    std::string date2;
};

struct FetchResult {
    std::int64_t rows = -1;         // -1: the case cannot tell
    std::int64_t payloadBytes = -1; // the values' bytes: fixed-size columns and text lengths
    std::int64_t memoryBytes = -1;  // bytes the case's own store holds for the rows (-1: not told)
};

struct FetchCase {
    int order = 100;         // place in the table
    std::string name;        // as given to --case
    std::string description; // first column of the table
    // Runs in the child process and returns what it fetched. A case that hands the process over
    // to another program (execvp) does not return.
    std::function<FetchResult(const FetchArgs&)> run;
};

std::vector<FetchCase>& fetchCases();

struct FetchCaseRegistrar {
    explicit FetchCaseRegistrar(FetchCase c) { fetchCases().push_back(std::move(c)); }
};

} // namespace fetchbench
