// libcurl, opened when the first exchange needs it rather than when the program starts, so that a
// program that never talks HTTP in a run (the command line in direct mode) does not load it and
// the two dozen libraries it brings. The functions the HTTP client calls, by their libcurl names
// without the curl_ prefix.
#pragma once

#include <curl/curl.h>

struct TCurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The library, opened and initialised (curl_global_init) once, never closed. Fails with
// EHttpError naming the library when it cannot be opened or lacks a function.
const TCurlLibrary& CurlLibrary();
