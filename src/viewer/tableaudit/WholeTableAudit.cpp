#include "viewer/tableaudit/WholeTableAudit.h"

#include <chrono>
#include <unordered_map>

#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"
#include "viewer/stockcard/StockAudit.h"
#include "viewer/tableaudit/MovementCursor.h"
#include "viewer/tableaudit/ProductNames.h"

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TWholeTableAudit::TWholeTableAudit(TConnection connection) : FConnection(std::move(connection)) {}

TWholeTableAudit::~TWholeTableAudit() {
    FCancel = true;
    if (FThread.joinable()) FThread.join();
}

void TWholeTableAudit::Start() {
    if (FThread.joinable()) return;
    FStartedNs = nowNs();
    FThread = std::thread([this] { run(); });
}

std::optional<AnsiString> TWholeTableAudit::Error() const {
    const std::lock_guard lock(FLock);
    return FError;
}

TWholeTableProgress TWholeTableAudit::Progress() const {
    TWholeTableProgress p;
    p.Rows = FRows;
    p.Products = FProducts;
    p.ProductsWithBreaks = FWithBreaks;
    p.ProductsInTable = FProductsInTable;
    const int64_t end = FFinished ? FEndedNs.load() : nowNs();
    p.Seconds = static_cast<double>(end - FStartedNs) / 1e9;
    return p;
}

std::vector<TProductBreaks> TWholeTableAudit::TakeResults() {
    const std::lock_guard lock(FLock);
    std::vector<TProductBreaks> out;
    out.swap(FResults);
    return out;
}

void TWholeTableAudit::run() {
    if (StepRows == 0) StepRows = 1;
    try {
        TIBDatabase database("AIBOKV_Conferencia");
        database.LoginPrompt = false;
        database.DatabaseName = FConnection.DatabaseName;
        database.Params.Add("user_name=" + FConnection.User);
        if (!FConnection.Password.empty()) database.Params.Add("password=" + FConnection.Password);
        TIBTransaction transaction("Tra_Conferencia");
        transaction.SetDefaultDatabase(&database);
        database.SetConnected(true);
        transaction.StartTransaction();

        // The products' names, and how many there are (for the time left).
        std::unordered_map<int32_t, AnsiString> names;
        {
            TProductNames products(database, transaction);
            int32_t code = 0;
            AnsiString name;
            while (products.Next(code, name))
                names.emplace(code, std::move(name));
        }
        FProductsInTable = names.size();

        TMovementCursor cursor(database, transaction);
        TCursorMovement m;
        TProductBreaks current;
        bool any = false;
        TStockAuditor auditor([&current](const TStockBreak& b) {
            switch (b.Kind) {
            case TStockBreakKind::Chain:
                ++current.Chain;
                break;
            case TStockBreakKind::Arithmetic:
                ++current.Arithmetic;
                break;
            case TStockBreakKind::Null:
                ++current.Null;
                break;
            }
            if (current.Chain + current.Arithmetic + current.Null == 1) {
                current.FirstDate = b.Date;
                current.FirstTime = b.Time;
            }
        });
        uint64_t rows = 0, products = 0, withBreaks = 0;
        auto endProduct = [&] {
            auditor.Finish();
            ++products;
            if (current.Chain + current.Arithmetic + current.Null == 0) return;
            ++withBreaks;
            if (const auto n = names.find(current.Code); n != names.end()) current.Name = n->second;
            const std::lock_guard lock(FLock);
            FResults.push_back(std::move(current));
        };
        while (cursor.Next(m)) {
            if (!any || m.Codigo != current.Code) {
                if (any) endProduct();
                current = TProductBreaks{};
                current.Code = m.Codigo;
                any = true;
            }
            auditor.Add({static_cast<uint32_t>(rows), m.Date, m.Time, m.Quantity, m.Before, m.After});
            if (++rows % StepRows == 0) {
                FRows = rows;
                FProducts = products;
                FWithBreaks = withBreaks;
                if (OnStep) OnStep();
                if (FCancel) break;
            }
        }
        if (any && !FCancel) endProduct();
        FRows = rows;
        FProducts = products;
        FWithBreaks = withBreaks;
    } catch (const Exception& e) {
        const std::lock_guard lock(FLock);
        FError = e.Message();
    } catch (const std::exception& e) {
        const std::lock_guard lock(FLock);
        FError = AnsiString(e.what());
    }
    FEndedNs = nowNs();
    FFinished = true;
}
