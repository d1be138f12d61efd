/*
 * Cuts the text of schemaSql() into statements line by line and, unless all are wanted, keeps one
 * kind by its opening words. A statement ends where ';' is the last visible character of a line.
 */
#include "Schema.h"

#include <sstream>

namespace demodb {

std::vector<std::string> schemaStatements(SchemaPart part) {
    std::vector<std::string> all;
    std::istringstream in(schemaSql());
    std::string line, current;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line.compare(start, 2, "--") == 0) continue;
        auto end = line.find_last_not_of(" \t\r");
        const bool last = line[end] == ';';
        // On a line of just ';' end wraps to npos and end + 1 is 0, so no text is added.
        if (last) --end;
        if (!current.empty()) current += '\n';
        current += line.substr(0, end + 1);
        if (last) {
            all.push_back(current);
            current.clear();
        }
    }
    if (current.find_first_not_of(" \t\n") != std::string::npos) all.push_back(current);
    if (part == SchemaPart::All) return all;
    std::vector<std::string> chosen;
    for (const std::string& s : all) {
        const bool isIndex = s.rfind("CREATE INDEX", 0) == 0 || s.rfind("CREATE UNIQUE INDEX", 0) == 0;
        // Whatever does not open as an index counts as a table statement.
        if (isIndex == (part == SchemaPart::Indexes)) chosen.push_back(s);
    }
    return chosen;
}

} // namespace demodb
