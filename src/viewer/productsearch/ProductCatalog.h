// The reference products (those that are their own reference product, the lookup's rule) held
// in memory for "Localizar produto", and the search over them as the user types: every word of
// the query, in any order, is found in the name, colour or type, without regard to case or
// accents; a word that is a number also matches the start of the code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

class TClientDataSet;
class TLumoIBQuery;

// The statement that loads them.
inline constexpr const char* kReferenceProductsStatement =
    "SELECT CODIGO, NOME, COR, TIPO FROM PRODUTOS WHERE CODIGO = CODIGO_REFERENCIA";

struct TCatalogProduct {
    int32_t Code = 0;
    AnsiString Name, Colour, Type; // Windows-1252, as stored
};

class TProductCatalog {
public:
    TProductCatalog() = default;
    // The products of an open dataset with the columns CODIGO, NOME, COR and TIPO; a row whose
    // code is NULL is left out. They are kept in order of name (folded), then code.
    explicit TProductCatalog(const TClientDataSet& rows);
    explicit TProductCatalog(std::vector<TCatalogProduct> products);

    size_t Size() const { return FProducts.size(); }
    const TCatalogProduct& Product(size_t i) const { return FProducts[i]; }

    // The products that match the query, as indexes in the catalog's order. An empty query (or
    // one of spaces) matches every product.
    std::vector<uint32_t> Search(std::string_view query) const;

private:
    void index();
    bool contains(uint32_t product, std::string_view folded, bool number) const;
    std::vector<TCatalogProduct> FProducts;
    // Per product: "\x02<code>\x01<name>\x01<colour>\x01<type>\n", folded, one after another.
    std::string FText;
    std::vector<uint32_t> FStart; // where each product's text starts in FText, and its end
};

// Runs the statement on the query (its database and transaction set; in web-server mode the
// query's own exchange) and gives the catalog of its rows.
TProductCatalog LoadProductCatalog(TLumoIBQuery& query);
