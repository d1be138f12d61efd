#include "viewer/tableaudit/WholeTableAudit.h"

#include <chrono>
#include <functional>
#include <unordered_map>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "platform/core/Exception.h"
#include "platform/dataset/DataPacket.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"
#include "platform/ui/MessageBox.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"
#include "viewer/tableaudit/MovementCursor.h"
#include "viewer/tableaudit/ProductNames.h"

namespace {

// Through the web server: the products' names (the whole table is the cursor's statement).
constexpr const char* kProductNames = "SELECT CODIGO, NOME FROM PRODUTOS";

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Connects the run's own attachment with the window's database and login, under its transaction.
void connect(const TWholeTableAudit::TConnection& connection, TIBDatabase& database,
             TIBTransaction& transaction) {
    database.DatabaseName = connection.DatabaseName;
    database.Params.Add("user_name=" + connection.User);
    if (!connection.Password.empty()) database.Params.Add("password=" + connection.Password);
    transaction.SetDefaultDatabase(&database);
    database.SetConnected(true);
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

// One run's state: the product being audited and the counters, fed movement by movement in the
// order of the audit whichever way the rows come.
struct TWholeTableAudit::TRun {
    explicit TRun(TWholeTableAudit& owner) : Owner(owner) {}
    TWholeTableAudit& Owner;
    std::unordered_map<int32_t, AnsiString> Names;
    TProductBreaks Current;
    bool Any = false;
    uint64_t Rows = 0, Products = 0, WithBreaks = 0;
    TStockAuditor Auditor{[this](const TStockBreak& b) { onBreak(b); }};

    void onBreak(const TStockBreak& b) {
        switch (b.Kind) {
        case TStockBreakKind::Chain:
            ++Current.Chain;
            break;
        case TStockBreakKind::Arithmetic:
            ++Current.Arithmetic;
            break;
        case TStockBreakKind::Null:
            ++Current.Null;
            break;
        }
        if (Current.Chain + Current.Arithmetic + Current.Null == 1) {
            Current.FirstDate = b.Date;
            Current.FirstTime = b.Time;
        }
    }
    void endProduct() {
        Auditor.Finish();
        ++Products;
        if (Current.Chain + Current.Arithmetic + Current.Null == 0) return;
        ++WithBreaks;
        if (const auto n = Names.find(Current.Code); n != Names.end()) Current.Name = n->second;
        const std::lock_guard lock(Owner.FLock);
        Owner.FResults.push_back(std::move(Current));
    }
    void publish() {
        Owner.FRows = Rows;
        Owner.FProducts = Products;
        Owner.FWithBreaks = WithBreaks;
    }
    // One movement; false when the run is to stop (cancelled).
    bool add(int32_t code, std::optional<int32_t> date, std::optional<int32_t> time,
             std::optional<int64_t> quantity, std::optional<int64_t> before, std::optional<int64_t> after) {
        if (!Any || code != Current.Code) {
            if (Any) endProduct();
            Current = TProductBreaks{};
            Current.Code = code;
            Any = true;
        }
        Auditor.Add({static_cast<uint32_t>(Rows), date, time, quantity, before, after});
        if (++Rows % Owner.StepRows == 0) {
            publish();
            if (Owner.OnStep) Owner.OnStep();
            if (Owner.FCancel) return false;
        }
        return true;
    }
    void finish() {
        if (Any && !Owner.FCancel) endProduct();
        publish();
    }
};

void TWholeTableAudit::run() {
    if (StepRows == 0) StepRows = 1;
    try {
        TRun r(*this);
        if (FConnection.WebServer)
            readWebServer(r);
        else
            readDirect(r);
        r.finish();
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

void TWholeTableAudit::readDirect(TRun& r) {
    TIBDatabase database("AIBOKV_Conferencia");
    database.LoginPrompt = false;
    TIBTransaction transaction("Tra_Conferencia");
    connect(FConnection, database, transaction);
    transaction.StartTransaction();

    // The products' names, and how many there are (for the time left).
    {
        TProductNames products(database, transaction);
        int32_t code = 0;
        AnsiString name;
        while (products.Next(code, name))
            r.Names.emplace(code, std::move(name));
    }
    FProductsInTable = r.Names.size();

    TMovementCursor cursor(database, transaction);
    TCursorMovement m;
    while (cursor.Next(m))
        if (!r.add(m.Codigo, m.Date, m.Time, m.Quantity, m.Before, m.After)) break;
}

void TWholeTableAudit::readWebServer(TRun& r) {
    // The exchange's boxes stay on this thread: the first one is the run's error.
    RecordingMessageBoxes boxes;
    const ScopedThreadMessageBoxes onThisThread(boxes);
    TLumoMultiTierProps settings = *FConnection.WebServer;
    settings.ShowWait = false; // no window of the exchange's own off the window's thread
    TLumoIBDatabase database("AIBOKV_Conferencia");
    database.UseRegProps = false;
    database.SetLumoMultiTierProps(settings);
    TIBTransaction transaction("Tra_Conferencia");
    connect(FConnection, database, transaction);
    auto checkBoxes = [&boxes] {
        if (!boxes.Boxes.empty()) throw Exception(boxes.Boxes.front().Text);
    };
    checkBoxes();
    struct TStopped {};
    auto query = [&](const char* sql, std::function<void(const TDataPacket&)> onRows) {
        TLumoIBQuery q("Qry_Conferencia");
        q.Database = &database;
        q.Transaction = &transaction;
        q.SQL().SetText(sql);
        q.OnRows = std::move(onRows);
        q.HttpClient().MaxReplySize = kWholeTableReplyBytes;
        try {
            q.Execute();
        } catch (const TStopped&) {
            return;
        } catch (const Exception&) {
            checkBoxes(); // a box shown before the failure tells its cause
            throw;
        }
        checkBoxes();
    };

    query(kProductNames, [&](const TDataPacket& batch) {
        const int codeAt = batch.FindField("CODIGO"), nameAt = batch.FindField("NOME");
        if (codeAt < 0 || nameAt < 0) return;
        const TMovementColumnReader code(batch.Column(codeAt),
                                         batch.Fields[static_cast<size_t>(codeAt)].DataType);
        const TMovementColumnReader name(batch.Column(nameAt),
                                         batch.Fields[static_cast<size_t>(nameAt)].DataType);
        for (uint32_t row = 0; row < batch.RowCount(); ++row)
            if (const auto c = code.Integer(row))
                r.Names.emplace(static_cast<int32_t>(*c), name.IsNull(row) ? AnsiString() : name.Text(row));
        if (FCancel) throw TStopped();
    });
    FProductsInTable = r.Names.size();
    if (FCancel) return;

    query(MovementCursorStatement().c_str(), [&](const TDataPacket& batch) {
        const TMovementRows rows(batch);
        const int at = batch.FindField("CODIGO");
        const TMovementColumnReader codigo =
            at >= 0 ? TMovementColumnReader(batch.Column(at), batch.Fields[static_cast<size_t>(at)].DataType)
                    : TMovementColumnReader();
        const auto& cols = rows.Columns;
        for (uint32_t row = 0; row < rows.RowCount; ++row)
            if (!r.add(static_cast<int32_t>(codigo.Integer(row).value_or(0)), cols[kColData].Days(row),
                       cols[kColHora].MsOfDay(row), cols[kColQuantidade].Integer(row),
                       cols[kColEstoqueAnterior].Integer(row), cols[kColEstoqueAtual].Integer(row)))
                throw TStopped();
    });
}
