// The team's own row: TLumoIBQuery::Execute of the movement statement on the direct path, which
// fills the column-stored packet straight from the fetch buffer. Reports the bytes the packet
// holds, to set against the rows' raw payload.
#include <cstdio>
#include <stdexcept>

#include "FetchCase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "support/BenchComponents.h"

namespace fetchbench {
namespace {

TDateTime isoDate(const std::string& iso) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%d", &y, &m, &d) != 3) throw std::invalid_argument("bad date " + iso);
    return EncodeDate(y, m, d);
}

FetchResult ours(const FetchArgs& args) {
    try {
        benchsupport::TBenchComponents components(args.database);
        components.Consultar(args.code, isoDate(args.date1), isoDate(args.date2));

        const TDataPacket& packet = *components.Query.Packet();
        FetchResult r;
        r.rows = packet.RowCount();
        std::int64_t payload = 20 * static_cast<std::int64_t>(packet.RowCount());
        for (int c = 5; c < packet.FieldCount(); ++c)
            for (uint32_t row = 0; row < packet.RowCount(); ++row)
                payload += static_cast<std::int64_t>(packet.Column(c).Text(row).size());
        r.payloadBytes = payload;
        r.memoryBytes = static_cast<std::int64_t>(packet.MemoryBytes());
        return r;
    } catch (const Exception& e) {
        throw std::runtime_error(e.Message());
    }
}

const FetchCaseRegistrar oursCase({15, "ours", "TLumoIBQuery::Execute, direct path (ours)", ours});

} // namespace
} // namespace fetchbench
