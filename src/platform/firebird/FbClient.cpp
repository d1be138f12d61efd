/*
 * Holds the client library's interfaces in function-local statics, ties a status object's dispose
 * to its wrapper's lifetime, and turns a status into text through Util, which is reached through
 * Master.
 */
#include "platform/firebird/FbClient.h"

#include <cstring>
#include <string>

namespace fbclient {

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util() {
    static Firebird::IUtil* util = Master()->getUtilInterface();
    return util;
}

Status::Status() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}

Status::~Status() {
    FStatus->dispose();
}

AnsiString StatusText(Firebird::IStatus* status) {
    std::string buffer(4096, '\0');
    Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size() - 1), status);
    buffer.resize(std::strlen(buffer.c_str()));
    // Trimming precedes the empty test, so a message of nothing but blanks also gets the fallback
    // text.
    while (!buffer.empty() && (buffer.back() == '\n' || buffer.back() == '\0' || buffer.back() == ' '))
        buffer.pop_back();
    if (buffer.empty()) buffer = "Unknown Firebird error";
    return buffer;
}

} // namespace fbclient
