#include "platform/fbclient/FbClient.h"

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
    while (!buffer.empty() && (buffer.back() == '\n' || buffer.back() == '\0' || buffer.back() == ' '))
        buffer.pop_back();
    if (buffer.empty()) return "Unknown Firebird error";
    return cp1252::fromSystem(buffer);
}

AnsiString StatusLine(Firebird::IStatus* status) {
    AnsiString text = StatusText(status);
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

bool StatusHas(Firebird::IStatus* status, ISC_STATUS code, ISC_STATUS kind) {
    // The error vector: pairs of an argument kind and its value, ending with isc_arg_end.
    const ISC_STATUS* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        if (v[0] == kind && v[1] == code) return true;
        v += v[0] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

bool ConnectionLost(Firebird::IStatus* status) {
    static constexpr ISC_STATUS kLost[] = {isc_network_error,      isc_net_read_err, isc_net_write_err,
                                           isc_lost_db_connection, isc_att_shutdown, isc_shutdown,
                                           isc_conn_lost};
    for (ISC_STATUS lost : kLost)
        if (StatusHas(status, lost)) return true;
    return false;
}

} // namespace fbclient
