#include "platform/report/PreparedReport.h"

namespace report {

int TPreparedReport::LookIndex(std::string_view name) const {
    for (std::size_t i = 0; i < Looks.size(); ++i)
        if (Looks[i].Name == name) return static_cast<int>(i);
    return -1;
}

std::vector<const TPreparedObject*> TPreparedReport::ObjectsNamed(std::size_t page,
                                                                  std::string_view name) const {
    std::vector<const TPreparedObject*> out;
    const int look = LookIndex(name);
    if (look < 0 || page >= Pages.size()) return out;
    for (const auto& o : Pages[page].Objects)
        if (o.Look == look) out.push_back(&o);
    return out;
}

} // namespace report
