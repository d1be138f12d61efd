// Many clients posting the same request at once, a bounded number of times each, every reply
// checked against a reference packet: the load tests of the web server, direct or behind nginx.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/FormBody.h"
#include "platform/http/HttpClient.h"

namespace tvtest {

struct TConcurrentPosts {
    int Good = 0;   // replies equal to the reference (inflated first when compressed)
    int Wrong = 0;  // replies that differ
    int Failed = 0; // requests that failed
    int Late = 0;   // requests left undone when the time budget ran out
    long long Bytes = 0;
    double Seconds = 0;
    std::string FirstProblem;
};

// clients threads post to url requestsEach times each, with a client of their own made by
// makeClient; request i of client c asks for a compressed reply when c + i is even
// (fields(true)). Stops taking new requests when the budget runs out.
TConcurrentPosts PostConcurrently(const std::function<THttpClient()>& makeClient, const std::string& url,
                                  const std::function<std::vector<TFormField>(bool compressed)>& fields,
                                  const std::string& reference, int clients, int requestsEach,
                                  std::chrono::seconds budget);

} // namespace tvtest
