// The data packet readers against the bare floors on the same bytes: pugixml parsing the XML
// form without building rows, copying the binary form, and zlib inflating the compressed
// reply. Packets of movement rows are built in memory with the writers. Usage:
//   bench_packet [rows...]      (default: 100000 1000000)
#include <malloc.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/packet/DataPacketCodec.h"
#include "support/common/MovementFields.h"

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of a few runs, each the mean over enough calls to last at least 50 ms: a case of a few
// milliseconds (copying 15 MB) measured once is mostly timer and scheduler noise.
double best(int runs, const std::function<void()>& f) {
    // The first call is a trial that sets how many calls make up one run and is not part of the
    // result. A trial of 0.004 s gives 0.05 / 0.004 = 12.5, cut to 12, plus 1 = 13 calls. The 1e-6
    // lower bound avoids a division by zero and caps the count at about 50,000.
    constexpr double kMinRun = 0.05;
    double first = seconds();
    f();
    first = seconds() - first;
    const int calls = first >= kMinRun ? 1 : static_cast<int>(kMinRun / std::max(first, 1e-6)) + 1;
    double b = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t = seconds();
        for (int k = 0; k < calls; ++k)
            f();
        // The mean within a run evens out timer noise, and the minimum over the runs drops those
        // slowed by other work.
        b = std::min(b, (seconds() - t) / calls);
    }
    return b;
}

// Resident memory now, in bytes.
double residentBytes() {
    // Hands freed heap pages back to the system first, so that the difference between two readings
    // reflects live objects and not memory the allocator is still holding.
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // statm counts pages, its second field being the resident ones; the factor assumes 4 KiB
    // pages. If the file cannot be read the result is 0.
    return double(resident) * 4096.0;
}

double mb(double bytes) {
    return bytes / 1e6;
}

// Movement rows as the viewer lists them; PROCESSO of 40 to 240 characters.
TDataPacket movements(uint32_t rows) {
    TDataPacket p;
    tvtest::AddMovementFields(p);
    p.Reserve(rows);
    // The seed is fixed and the standard defines mt19937's sequence, so a given row count produces
    // the same rows on each run and timings can be compared between builds.
    std::mt19937 rng(42);
    const char* ops[] = {"ENT", "SAI", "TRF", "AJU", "DEV"};
    const char* users[] = {"ADMIN", "JO\xC3O", "MARIA", "CAIXA01", "ESTOQUE"};
    // The bytes above 0x7F and the "&" are there for the XML form: the first are non-ASCII
    // characters, and the second cannot stand unescaped in XML text.
    const std::string words[] = {"Venda",
                                 "ao",
                                 "consumidor",
                                 "NF-e",
                                 "pedido",
                                 "cliente",
                                 "Transfer\xEAncia",
                                 "entre",
                                 "dep\xF3sitos",
                                 "ajuste",
                                 "invent\xE1rio",
                                 "devolu\xE7\xE3o",
                                 "fornecedor",
                                 "&",
                                 "lote"};
    int32_t stock = 1000, day = 45000, ms = 8 * 3600000;
    std::string proc;
    for (uint32_t r = 0; r < rows; ++r) {
        // Gives -100 to 99. The cast comes before the subtraction because rng() is unsigned: a
        // remainder of 30 has to become -70, not wrap to a huge number.
        const int32_t q = static_cast<int32_t>(rng() % 200) - 100;
        ms += static_cast<int32_t>(rng() % 600000);
        // A step is under ten minutes, so one subtraction is enough to bring ms back within the
        // day. Dates and times therefore never run backwards from row to row.
        if (ms >= kMsPerDay) {
            ms -= kMsPerDay;
            ++day;
        }
        p.Column(0).AppendInt32(day);
        p.Column(1).AppendInt32(ms);
        p.Column(2).AppendInt32(q);
        // Column 3 is the stock before the movement and column 4 the stock after it: 1000 with q =
        // -30 writes 1000 and 970, and the next row starts from 970.
        p.Column(3).AppendInt32(stock);
        stock += q;
        p.Column(4).AppendInt32(stock);
        p.Column(5).AppendText(ops[rng() % 5]);
        p.Column(6).AppendText("192.168.0." + std::to_string(rng() % 255));
        const size_t length = 40 + rng() % 201;
        // The row number makes each text different. Words are added until the length is reached or
        // passed, and the resize then cuts the surplus; since the loop stops at length or beyond,
        // it never pads.
        proc = "Processo " + std::to_string(r);
        while (proc.size() < length)
            proc += " " + words[rng() % 15];
        proc.resize(length);
        // Rows 0, 17, 34 and so on get a null, so the readers meet nulls too. The text is still
        // built for them, which leaves the random sequence independent of this choice.
        if (r % 17 == 0)
            p.Column(7).AppendNull();
        else
            p.Column(7).AppendText(proc);
        p.Column(8).AppendText(users[rng() % 5]);
        // By now each of the nine columns has received exactly one value or null, which keeps them
        // all at the same length.
        p.CommitRow();
    }
    return p;
}

// compressBound gives the worst-case size, so the output buffer cannot be too small. compress2
// then sets size to the bytes really written, and the resize trims to it. Level 1 is zlib's
// fastest.
std::string compress(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  bytes.size(), 1) != Z_OK)
        std::abort();
    out.resize(size);
    return out;
}

// The caller must pass the original length, as the zlib stream does not record it; too small a
// size makes uncompress fail and the program abort.
std::string inflate(const std::string& z, size_t size) {
    std::string out(size, '\0');
    uLongf n = size;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                   z.size()) != Z_OK)
        std::abort();
    return out;
}

struct Line {
    uint32_t rows;
    const char* form;
    double bytes;
    const char* floor;
    double floorSeconds;
    double readerSeconds;
    const char* target;
};

// A target that begins with "(" is a note and not a limit, so the machine-readable line carries
// "-" in its place.
void print(const Line& l) {
    std::printf("%9u  %-6s %8.1f MB  %-15s %8.4f s  %8.4f s  %6.2fx  %s\n", l.rows, l.form, mb(l.bytes),
                l.floor, l.floorSeconds, l.readerSeconds, l.readerSeconds / l.floorSeconds, l.target);
    // The machine-readable line for bench/run: case|ours|floor|ratio|target.
    std::fprintf(stderr, "RESULT|%s packet reader, %u rows, vs %s|%.4f s|%.4f s|%.2f|%s\n", l.form, l.rows,
                 l.floor, l.readerSeconds, l.floorSeconds, l.readerSeconds / l.floorSeconds,
                 l.target[0] == '(' ? "-" : l.target);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<uint32_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {100000, 1000000};

    std::printf(
        "Data packet readers against the bare floors (best of 7 runs, each repeated to at least 50 ms)\n\n");
    std::printf("%9s  %-6s %11s  %-15s %10s  %10s  %7s  %s\n", "rows", "form", "packet", "floor", "floor",
                "reader", "ratio", "target");
    std::vector<std::string> memory;
    for (uint32_t rows : sizes) {
        std::string xml, bin;
        size_t payload = 0;
        {
            // The source packet is freed at the end of this block, so just the two encoded strings
            // remain when the memory readings start.
            TDataPacket p = movements(rows);
            payload = p.MemoryBytes();
            xml = EncodeXmlPacket(p);
            bin = EncodeBinaryPacket(p);
        }
        const int runs = 7;

        // Aborting on a failed parse keeps an early exit from being timed as a fast result; the
        // row count checks below do the same for the readers.
        const double pugi = best(runs, [&] {
            pugi::xml_document doc;
            if (!doc.load_buffer(xml.data(), xml.size())) std::abort();
        });
        const double xmlRead = best(runs, [&] {
            if (DecodeXmlPacket(xml)->RowCount() != rows) std::abort();
        });
        print({rows, "XML", double(xml.size()), "pugixml parse", pugi, xmlRead, "<= 2x"});

        const double copy = best(runs, [&] {
            std::string c(bin);
            if (c.size() != bin.size()) std::abort();
        });
        const double binRead = best(runs, [&] {
            if (DecodeBinaryPacket(bin)->RowCount() != rows) std::abort();
        });
        print({rows, "binary", double(bin.size()), "copy bytes", copy, binRead, "<= 3x"});

        // The compressed reply: inflating is the floor of a compressed exchange.
        for (const std::string* form : {&xml, &bin}) {
            const std::string z = compress(*form);
            const double inflateOnly = best(runs, [&] { inflate(z, form->size()); });
            // This time includes the inflating, so the ratio minus 1 is what reading adds: 1.50x
            // means the decoder costs half as much again as zlib alone.
            const double inflateRead = best(runs, [&] {
                if (DecodeDataPacket(inflate(z, form->size()))->RowCount() != rows) std::abort();
            });
            print({rows, form == &xml ? "XML.z" : "bin.z", double(z.size()), "zlib inflate", inflateOnly,
                   inflateRead, "(inflate + read)"});
        }

        // Memory: what a decoded packet holds, against a DOM of the same XML.
        const double base = residentBytes();
        double dom = 0, decoded = 0;
        {
            // Read while doc is still alive. The block then frees it, and the trim in the next
            // residentBytes call returns its pages, so the decoded packet is measured from about
            // the same base.
            pugi::xml_document doc;
            doc.load_buffer(xml.data(), xml.size());
            dom = residentBytes() - base;
        }
        {
            auto p = DecodeXmlPacket(xml);
            decoded = residentBytes() - base;
        }
        char line[200];
        std::snprintf(
            line, sizeof line,
            "%9u  XML %.1f MB: decoded packet +%.1f MB resident (payload %.1f MB), pugixml DOM +%.1f MB",
            rows, mb(double(xml.size())), mb(decoded), mb(double(payload)), mb(dom));
        // Held back until the loop is over, so the memory lines do not break up the timing table.
        memory.push_back(line);
    }
    std::printf("\nMemory\n");
    for (const auto& m : memory)
        std::printf("%s\n", m.c_str());
    return 0;
}
