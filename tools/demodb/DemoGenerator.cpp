#include "DemoGenerator.h"

#include <algorithm>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>

namespace demodb {

namespace {

// A deterministic generator: std::mt19937_64's sequence is fixed by the standard, and the
// ranges below are computed here, not by the library's (unspecified) distributions.
class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed) : FEngine(seed) {}
    // Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(FEngine()) * n) >> 64);
    }
    // Uniform in [lo, hi].
    std::int32_t between(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
    }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    std::mt19937_64 FEngine;
};

// Scrambles a seed so that close values such as 1 and 2 give very different engine seeds. Each
// step can be undone (the multipliers are odd), so two different inputs never give the same
// result.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const kUsers[] = {"ADMIN",   "MARIA.SILVA", "JOAO.SOUZA", "ANA.LIMA",       "JOS\xC9.PEREIRA",
                              "CAIXA01", "CAIXA02",     "ESTOQUE",    "CONCEI\xC7\xC3O"};

const char* const kWords[] = {"cliente", "solicitou", "confer\xEAncia", "mercadoria", "avaria", "embalagem",
                              "transporte", "nota", "pedido", "separa\xE7\xE3o", "reposi\xE7\xE3o",
                              "g\xF4ndola", "dep\xF3sito", "prateleira", "lote", "validade",
                              "autoriza\xE7\xE3o", "ger\xEAncia", "etiqueta",
                              // One word: the literal is split to end the \xF3 escape (the
                              // parentheses tell the compilers so).
                              ("c\xF3" // NOLINT(bugprone-suspicious-missing-comma)
                               "digo"),
                              "conforme", "registro", "sistema", "recebimento"};

const char* const kSuppliers[] = {"Distribuidora S\xE3o Jo\xE3o Ltda", "Atacado Bom Pre\xE7o",
                                  "Com\xE9rcio Uni\xE3o S/A", "Ind\xFAstria Paulista"};

std::string number(RandomSource& rng, int digits) {
    std::string s;
    for (int i = 0; i < digits; ++i)
        s += static_cast<char>('0' + rng.below(10));
    return s;
}

std::string processText(RandomSource& rng, const std::string& op, const CivilDate& date) {
    std::string text;
    if (rng.chance(10)) {
        // A few words only.
        if (op == "VEN")
            text = "Venda balc\xE3o";
        else if (op == "CMP")
            text = "Entrada de compra";
        else if (op == "DEV")
            text = "Devolu\xE7\xE3o";
        else if (op == "AJU")
            text = "Ajuste manual";
        else
            text = "Transfer\xEAncia";
        return text;
    }
    if (op == "VEN")
        text =
            "Venda - cupom fiscal n\xBA " + number(rng, 6) + " - caixa 0" + std::to_string(rng.between(1, 4));
    else if (op == "CMP")
        text = "Compra - NF-e " + number(rng, 6) + " - fornecedor " + rng.pick(kSuppliers);
    else if (op == "DEV")
        text = "Devolu\xE7\xE3o de cliente - cupom " + number(rng, 6) + " - motivo: defeito";
    else if (op == "AJU")
        text = "Ajuste de invent\xE1rio - contagem de " + toIsoText(date);
    else
        text = "Transfer\xEAncia para filial " + std::to_string(rng.between(2, 9)) + " - romaneio " +
               number(rng, 5);
    const auto roll = rng.below(100);
    if (roll < 85) return text;
    // Longer notes, some of them filling the column's 500 characters exactly.
    const bool full = roll >= 97;
    const std::size_t target = full ? 500 : static_cast<std::size_t>(rng.between(100, 480));
    text += " - Obs.:";
    while (text.size() < target + (full ? 0 : 20)) {
        text += ' ';
        text += rng.pick(kWords);
    }
    if (full) {
        text.resize(500);
    } else {
        const auto cut = text.rfind(' ', target);
        text.resize(cut == std::string::npos ? target : cut);
    }
    return text;
}

struct ProductStream {
    std::size_t product = 0;
    std::vector<std::uint32_t> slots; // seconds of shop hours from the first day, increasing
    std::size_t next = 0;
    std::int32_t stock = 0;
    RandomSource rng{0};
};

} // namespace

std::vector<Product> demoProducts() {
    // The catalogue by TIPO: NOME and COR of each product, codes from 1001 in this order.
    struct Group {
        const char* tipo;
        std::vector<std::pair<const char*, const char*>> products;
    };
    // The order matters: codes follow from the position, and the variants below name their base
    // product by code. Inserting or moving an entry shifts the codes after it.
    static const Group groups[] = {
        {"VESTU\xC1RIO",
         {{"CAMISETA ALGOD\xC3O B\xC1SICA", "BRANCO"},
          {"CAL\xC7"
           "A JEANS TRADICIONAL",
           "AZUL"},
          {"BLUSA DE MOLETOM", "CINZA"},
          {"JAQUETA CORTA-VENTO", "PRETO"},
          {"BERMUDA SARJA", "C\xC1QUI"},
          {"VESTIDO ESTAMPADO", "VERMELHO"},
          {"MEIA ESPORTIVA (PAR)", "BRANCO"}}},
        {"CAL\xC7"
         "ADOS",
         {{"T\xCANIS CORRIDA", "PRETO"},
          {"SAND\xC1LIA DE COURO", "MARROM"},
          {"BOTA CANO CURTO", "CAF\xC9"},
          {"CHINELO DE BORRACHA", "AMARELO"},
          {"SAPATO SOCIAL", "PRETO"}}},
        {"ELETR\xD4NICOS",
         {{"FONE DE OUVIDO BLUETOOTH", "PRETO"},
          {"CARREGADOR USB-C 20W", "BRANCO"},
          {"CABO USB [2 METROS]", "PRETO"},
          {"CAIXA DE SOM PORT\xC1TIL", "AZUL"},
          {"REL\xD3GIO DIGITAL", "PRATA"},
          {"PILHA ALCALINA AA C/ 4", ""}}},
        {"INFORM\xC1TICA",
         {{"MOUSE \xD3PTICO SEM FIO", "PRETO"},
          {"TECLADO ABNT2", "PRETO"},
          {"PEN DRIVE 32 GB", "VERMELHO"},
          {"MONITOR 24 POLEGADAS", "PRETO"}}},
        {"PAPELARIA",
         {{"CADERNO UNIVERSIT\xC1RIO 200 FOLHAS", "AZUL"},
          {"CANETA ESFEROGR\xC1"
           "FICA",
           "AZUL"},
          {"L\xC1PIS GRAFITE N\xBA 2", "AMARELO"}}},
        {"ACESS\xD3RIOS",
         {{"MOCHILA ESCOLAR", "VERDE"},
          {"CARTEIRA DE COURO", "MARROM"},
          {"\xD3"
           "CULOS DE SOL",
           "PRETO"},
          {"BON\xC9 ABA CURVA", "BEGE"},
          {"CINTO SINT\xC9TICO", "PRETO"}}},
        {"UTILIDADES",
         {{"GARRAFA T\xC9RMICA 1 L", "INOX"},
          {"PANELA DE PRESS\xC3O 4,5 L", "ALUM\xCDNIO"},
          {"JOGO DE TOALHAS", "BRANCO"},
          {"COPO DE VIDRO 300 ML", "TRANSPARENTE"},
          {"TOALHA DE MESA XADREZ", "VERMELHO/BRANCO"},
          {"LUMIN\xC1RIA DE MESA", "BRANCO"},
          {"GUARDA-CHUVA AUTOM\xC1TICO", "PRETO"}}},
        {"HIGIENE",
         {{"ESCOVA DE DENTES MACIA", "AZUL"},
          {"SABONETE NEUTRO", "BRANCO"},
          {"PERFUME FLORAL 100 ML", "ROSA"},
          {"LEN\xC7O UMEDECIDO", "BRANCO"}}},
        {"BEBIDAS", {{"\xC1GUA MINERAL 500 ML", "TRANSPARENTE"}}},
    };
    // Variants: another COR of a product above, with its NOME and TIPO, listed under its code.
    struct Variant {
        std::int32_t of;
        const char* cor;
    };
    static const Variant variants[] = {{1001, "PRETO"},    {1001, "AZUL"}, {1002, "PRETO"},
                                       {1008, "BRANCO"},   {1008, "AZUL"}, {1019, "BRANCO"},
                                       {1024, "VERMELHO"}, {1026, "ROSA"}};
    std::vector<Product> products;
    std::int32_t code = 1001;
    for (const Group& group : groups)
        for (const auto& [nome, cor] : group.products) {
            products.push_back({code, nome, cor, group.tipo, code});
            ++code;
        }
    for (const Variant& v : variants) {
        // Base codes run from 1001 without gaps, so 1008 is products[7]. The copy keeps
        // codigoReferencia, so a variant, numbered from 1043 on, points to its base product.
        Product variant = products[static_cast<std::size_t>(v.of - 1001)];
        variant.codigo = code++;
        variant.cor = v.cor;
        products.push_back(std::move(variant));
    }
    return products;
}

DemoGenerator::DemoGenerator(GeneratorOptions options) : FOptions(options) {
    if (FOptions.movements < 0) throw std::invalid_argument("the number of movements cannot be negative");
    if (FOptions.singleProduct) {
        const std::int32_t code = *FOptions.singleProduct;
        FProducts = {{code, "PRODUTO DE TESTE DE DESEMPENHO", "PRETO", "TESTE", code}};
        FCounts = {FOptions.movements};
    } else {
        FProducts = demoProducts();
        // Shares by weight, the remainder going to the first products.
        RandomSource rng(mix(FOptions.seed));
        std::vector<std::int64_t> weights;
        std::int64_t total = 0;
        for (std::size_t i = 0; i < FProducts.size(); ++i) {
            weights.push_back(rng.between(1, 10));
            total += weights.back();
        }
        std::int64_t given = 0;
        for (std::int64_t w : weights) {
            FCounts.push_back(FOptions.movements * w / total);
            given += FCounts.back();
        }
        for (std::size_t i = 0; given < FOptions.movements; i = (i + 1) % FCounts.size(), ++given)
            ++FCounts[i];
    }
    const std::int64_t capacity = std::int64_t{kDays} * kSecondsPerDay;
    for (std::int64_t c : FCounts)
        if (c > capacity)
            throw std::invalid_argument("at most " + std::to_string(capacity) + " movements fit one product");
    if (FOptions.movements > std::int64_t{INT32_MAX})
        throw std::invalid_argument("too many movements for 32-bit IDs");
}

CivilDate DemoGenerator::firstDate() const {
    // Both ends count, hence kDays - 1: an end date of 2025-06-30 gives 2023-07-02.
    return fromDayNumber(toDayNumber(FOptions.endDate) - (kDays - 1));
}

void DemoGenerator::generate(const std::function<void(const Movement&)>& sink) const {
    const std::int32_t firstDay = toDayNumber(firstDate());
    const std::uint32_t capacity = std::uint32_t{kDays} * kSecondsPerDay;

    std::vector<ProductStream> streams(FProducts.size());
    for (std::size_t p = 0; p < FProducts.size(); ++p) {
        ProductStream& s = streams[p];
        s.product = p;
        s.rng = RandomSource(mix(FOptions.seed ^ mix(static_cast<std::uint64_t>(FProducts[p].codigo))));
        s.slots.resize(static_cast<std::size_t>(FCounts[p]));
        for (auto& slot : s.slots)
            slot = static_cast<std::uint32_t>(s.rng.below(capacity));
        std::sort(s.slots.begin(), s.slots.end());
        // Distinct times, so that (DATA, HORA) orders a product's movements without ties.
        for (std::size_t i = 1; i < s.slots.size(); ++i)
            s.slots[i] = std::max(s.slots[i], s.slots[i - 1] + 1);
        if (!s.slots.empty()) s.slots.back() = std::min(s.slots.back(), capacity - 1);
        for (std::size_t i = s.slots.size(); i-- > 1;)
            s.slots[i - 1] = std::min(s.slots[i - 1], s.slots[i] - 1);
        s.stock = s.rng.between(0, 200);
    }

    // Merge the products' streams by (time, code).
    using Key = std::pair<std::uint32_t, std::size_t>;
    std::priority_queue<Key, std::vector<Key>, std::greater<>> queue;
    for (const ProductStream& s : streams)
        if (!s.slots.empty()) queue.push({s.slots[0], s.product});

    Movement m;
    std::int32_t id = 0;
    while (!queue.empty()) {
        const auto [slot, p] = queue.top();
        queue.pop();
        ProductStream& s = streams[p];
        RandomSource& rng = s.rng;

        m.id = ++id;
        m.codigo = FProducts[p].codigo;
        m.data = fromDayNumber(firstDay + static_cast<std::int32_t>(slot / kSecondsPerDay));
        const auto second = static_cast<int>(slot % kSecondsPerDay);
        m.hora = {kOpeningHour + second / 3600, second / 60 % 60, second % 60};

        const auto roll = rng.below(100);
        std::string op = roll < 50   ? "VEN"
                         : roll < 65 ? "CMP"
                         : roll < 75 ? "DEV"
                         : roll < 85 ? "AJU"
                                     : "TRF";
        if ((op == "VEN" || op == "TRF") && s.stock < 1) op = "CMP";
        std::int32_t qty = 0;
        if (op == "VEN")
            qty = -std::min(s.stock, rng.between(1, 12));
        else if (op == "CMP")
            qty = rng.between(10, 120);
        else if (op == "DEV")
            qty = rng.between(1, 5);
        else if (op == "TRF")
            qty = -std::min(s.stock, rng.between(1, 30));
        else {
            qty = rng.between(1, 10);
            if (rng.chance(50) && s.stock >= qty) qty = -qty;
        }
        m.operacao = op;
        m.quantidade = qty;
        m.estoqueAnterior = s.stock;
        s.stock += qty;
        m.estoqueAtual = s.stock;
        m.usuario = rng.pick(kUsers);
        m.endereco = rng.chance(70) ? "192.168.0." + std::to_string(rng.between(2, 254))
                                    : "10.0." + std::to_string(rng.between(1, 3)) + "." +
                                          std::to_string(rng.between(2, 254));
        m.processo = processText(rng, op, m.data);
        sink(m);

        if (++s.next < s.slots.size()) queue.push({s.slots[s.next], p});
    }
}

} // namespace demodb
