#include "viewer/productsearch/ProductCatalog.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "viewer/productsearch/FoldedText.h"

namespace {

constexpr char kCodeMark = '\x02';
constexpr char kFieldMark = '\x01';
constexpr char kEnd = '\n';

std::optional<int64_t> integerAt(const TColumn& c, uint32_t row) {
    if (c.IsNull(row)) return std::nullopt;
    switch (c.Storage()) {
    case TStorage::Int32:
        return c.Int32(row);
    case TStorage::Int64:
        return c.Int64(row);
    case TStorage::Float64:
        if (!std::isfinite(c.Float64(row))) return std::nullopt;
        return static_cast<int64_t>(std::llround(c.Float64(row)));
    case TStorage::Text: {
        const std::string_view t = c.Text(row);
        int64_t v = 0;
        if (t.empty() || t.size() > 11) return std::nullopt;
        bool negative = t[0] == '-';
        for (size_t i = negative ? 1 : 0; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return negative ? -v : v;
    }
    }
    return std::nullopt;
}

AnsiString textAt(const TDataPacket& p, int column, uint32_t row) {
    if (column < 0) return AnsiString();
    const TColumn& c = p.Column(column);
    if (c.IsNull(row) || c.Storage() != TStorage::Text) return AnsiString();
    return AnsiString(c.Text(row));
}

// The words of a query, folded; the spaces, tabs and the marks the text uses split them.
std::vector<std::string> wordsOf(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : query) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0xA0) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += FoldCp1252(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool isNumber(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TProductCatalog::TProductCatalog(const TClientDataSet& rows) {
    const auto& packet = rows.Packet();
    if (packet) {
        const int code = packet->FindField("CODIGO");
        const int name = packet->FindField("NOME");
        const int colour = packet->FindField("COR");
        const int type = packet->FindField("TIPO");
        if (code >= 0) {
            FProducts.reserve(packet->RowCount());
            for (uint32_t r = 0; r < packet->RowCount(); ++r) {
                const auto c = integerAt(packet->Column(code), r);
                if (!c || *c < INT32_MIN || *c > INT32_MAX) continue;
                FProducts.push_back({static_cast<int32_t>(*c), textAt(*packet, name, r),
                                     textAt(*packet, colour, r), textAt(*packet, type, r)});
            }
        }
    }
    index();
}

TProductCatalog::TProductCatalog(std::vector<TCatalogProduct> products) : FProducts(std::move(products)) {
    index();
}

void TProductCatalog::index() {
    // In order of the folded name, then of the code.
    std::vector<std::string> names(FProducts.size());
    for (size_t i = 0; i < FProducts.size(); ++i)
        names[i] = FoldCp1252(FProducts[i].Name);
    std::vector<uint32_t> order(FProducts.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (names[a] != names[b]) return names[a] < names[b];
        return FProducts[a].Code < FProducts[b].Code;
    });
    std::vector<TCatalogProduct> sorted;
    sorted.reserve(FProducts.size());
    for (const uint32_t i : order)
        sorted.push_back(std::move(FProducts[i]));
    FProducts = std::move(sorted);

    FText.clear();
    FStart.clear();
    FStart.reserve(FProducts.size() + 1);
    for (const TCatalogProduct& p : FProducts) {
        FStart.push_back(static_cast<uint32_t>(FText.size()));
        FText += kCodeMark;
        FText += std::to_string(p.Code);
        for (const AnsiString* field : {&p.Name, &p.Colour, &p.Type}) {
            FText += kFieldMark;
            FText += FoldCp1252(*field);
        }
        FText += kEnd;
    }
    FStart.push_back(static_cast<uint32_t>(FText.size()));
}

bool TProductCatalog::contains(uint32_t product, std::string_view folded, bool number) const {
    const std::string_view text(FText.data() + FStart[product], FStart[product + 1] - FStart[product]);
    const size_t textStart = text.find(kFieldMark);
    if (text.substr(textStart).find(folded) != std::string_view::npos) return true;
    // A number: the start of the code too.
    return number && text.substr(1).starts_with(folded);
}

std::vector<uint32_t> TProductCatalog::Search(std::string_view query) const {
    std::vector<std::string> words = wordsOf(query);
    std::vector<uint32_t> found;
    if (words.empty()) {
        found.resize(FProducts.size());
        std::iota(found.begin(), found.end(), 0u);
        return found;
    }
    // The longest word first: it leaves the fewest products for the others.
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    const std::string& first = words.front();
    const bool firstIsNumber = isNumber(first);
    // One pass over the whole text for the first word; a hit skips to the end of its product.
    const std::string_view all(FText);
    const std::string marked = std::string(1, kCodeMark) + first; // the code's own start
    size_t textHit = all.find(first);
    size_t codeHit = firstIsNumber ? all.find(marked) : std::string_view::npos;
    size_t at = 0;
    while (at < all.size()) {
        if (textHit != std::string_view::npos && textHit < at) textHit = all.find(first, at);
        if (codeHit != std::string_view::npos && codeHit < at) codeHit = all.find(marked, at);
        const size_t hit = std::min(textHit, codeHit);
        if (hit == std::string_view::npos) break;
        const auto next = std::upper_bound(FStart.begin(), FStart.end(), static_cast<uint32_t>(hit));
        const auto product = static_cast<uint32_t>(next - FStart.begin() - 1);
        at = FStart[product + 1];
        // A hit among the code's digits counts only as the code's start.
        if (!contains(product, first, firstIsNumber)) continue;
        bool allWords = true;
        for (size_t w = 1; w < words.size() && allWords; ++w)
            allWords = contains(product, words[w], isNumber(words[w]));
        if (allWords) found.push_back(product);
    }
    return found;
}

TProductCatalog LoadProductCatalog(TLumoIBQuery& query) {
    if (auto* t = dynamic_cast<TLumoIBTransaction*>(query.Transaction)) {
        t->SetActive(false);
        t->SetActive(true);
    }
    query.Close();
    query.SQL().SetText(kReferenceProductsStatement);
    query.Execute();
    TProductCatalog catalog(query);
    query.DropData();
    return catalog;
}
