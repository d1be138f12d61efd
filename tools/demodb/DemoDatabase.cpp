#include "DemoDatabase.h"

#include <chrono>
#include <filesystem>

#include "FbDatabase.h"
#include "PreparedStatement.h"
#include "Schema.h"

namespace demodb {

DemoSummary writeDemoDatabase(const std::string& path, const GeneratorOptions& options, bool replace) {
    const auto start = std::chrono::steady_clock::now();
    const DemoGenerator generator(options);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!replace) throw EIBError(path + " exists (use --force to replace it)");
        if (!std::filesystem::remove(path, ec)) throw EIBError("cannot remove " + path + ": " + ec.message());
    }

    DemoSummary summary;
    try {
        // Forced writes are off while loading: the file is rebuilt from scratch on any failure.
        FbDatabase db = FbDatabase::create(path, {}, {8192, false});
        for (const std::string& sql : schemaStatements(SchemaPart::Tables))
            db.execute(sql);

        db.begin();
        {
            PreparedStatement insertProduct(db, insertProductSql());
            for (const Product& p : generator.products()) {
                bindProduct(insertProduct, p);
                insertProduct.execute();
            }
            PreparedStatement insertMovement(db, insertMovementSql());
            generator.generate([&](const Movement& m) {
                bindMovement(insertMovement, m);
                insertMovement.execute();
                ++summary.movements;
            });
        }
        db.commit();
        for (const std::string& sql : schemaStatements(SchemaPart::Indexes))
            db.execute(sql);
        db.detach();
    } catch (...) {
        std::filesystem::remove(path, ec);
        throw;
    }
    summary.products = generator.products().size();
    summary.firstDate = generator.firstDate();
    summary.lastDate = generator.lastDate();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary;
}

} // namespace demodb
