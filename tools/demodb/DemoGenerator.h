// Deterministic contents for demo and benchmark databases: the same options always give the same
// products and movements. Movements come in (DATA, HORA, CODIGO) order with IDs from 1, and each
// product's stock chain is continuous (ESTOQUE_ANTERIOR is the previous ESTOQUE_ATUAL).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Rows.h"

namespace demodb {

struct GeneratorOptions {
    std::uint64_t seed = 1;
    std::int64_t movements = 4000;
    // Set: only this product, holding every movement (the benchmarks' database).
    std::optional<std::int32_t> singleProduct;
    // The movements span the two years (730 days) up to this date, inclusive.
    CivilDate endDate{2025, 6, 30};
};

class DemoGenerator {
public:
    // Throws std::invalid_argument for a negative count or more movements than one product
    // can hold (one per second of shop hours).
    explicit DemoGenerator(GeneratorOptions options);

    const std::vector<Product>& products() const { return FProducts; }
    // How many movements each product gets, in the order of products().
    const std::vector<std::int64_t>& movementCounts() const { return FCounts; }

    CivilDate firstDate() const;
    CivilDate lastDate() const { return FOptions.endDate; }

    // Hands every movement to sink, in order.
    void generate(const std::function<void(const Movement&)>& sink) const;

    static constexpr int kDays = 730;
    static constexpr int kOpeningHour = 8;
    static constexpr int kSecondsPerDay = 12 * 3600; // shop hours 08:00:00 to 19:59:59

private:
    GeneratorOptions FOptions;
    std::vector<Product> FProducts;
    std::vector<std::int64_t> FCounts;
};

// The catalogue of the demo database (about 50 products, names in Windows-1252).
std::vector<Product> demoProducts();

} // namespace demodb
