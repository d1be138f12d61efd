// Writes a demo or benchmark database file: the schema, the generated rows in one transaction
// through one prepared insert, then the indexes.
#pragma once

#include <cstdint>
#include <string>

#include "DemoGenerator.h"

namespace demodb {

struct DemoSummary {
    std::size_t products = 0;
    std::int64_t movements = 0;
    CivilDate firstDate;
    CivilDate lastDate;
    double seconds = 0;
};

// Creates the file (embedded, as SYSDBA, WIN1252). An existing file is replaced only when
// replace is true; otherwise it is an error. A failed run removes the partial file.
DemoSummary writeDemoDatabase(const std::string& path, const GeneratorOptions& options, bool replace);

} // namespace demodb
