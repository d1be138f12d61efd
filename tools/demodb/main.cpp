// tv-makedemodb: creates the demo database (about 50 products and their movements) or, with
// --single-product, a database of one product with many movements for the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

#include "DemoDatabase.h"

namespace {

const char* const kUsage =
    "usage: tv-makedemodb --out FILE [--movements N] [--single-product CODE --rows N] [--seed S]\n"
    "                     [--end-date YYYY-MM-DD] [--force]\n"
    "  --movements N          movements of the demo database (default 4000)\n"
    "  --single-product CODE  one product with every movement (the benchmarks' database)\n"
    "  --rows N               movements of that product\n"
    "  --seed S               seed of the generator (default 1); same arguments, same rows\n"
    "  --end-date DATE        last day of the two years of movements (default 2025-06-30)\n"
    "  --force                replace FILE when it exists\n";

// Exit code 2 means wrong usage; a failure while writing the database gives 1. Since this never
// returns, callers go on after a failed check without another branch.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tv-makedemodb: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// Both bounds are inclusive. stoll reports in used how many characters it read, so "12x" gives 2
// of 3 and is refused; leading blanks and a sign get through, as stoll reads past them.
long long parseInteger(const std::string& option, const std::string& text, long long min, long long max) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        // stoll throws on text without a number and on overflow; used = 0 sends both to the
        // message below.
        used = 0;
    }
    if (used == 0 || used != text.size() || value < min || value > max)
        fail(option + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not '" + text + "'");
    return value;
}

demodb::CivilDate parseDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The %c matches only when text is left after the day, so a result of 3 means the date ended
    // there: "2025-06-30x" gives 4. Month and day may have one digit.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1900 || y > 9000 || m < 1 ||
        m > 12 || d < 1 || d > 31)
        fail("--end-date wants a date YYYY-MM-DD, not '" + text + "'");
    const demodb::CivilDate date{y, m, d};
    // Days 29 to 31 pass the test above in any month. A day that does not exist comes back from
    // its day number as another date: 2023-02-30 returns as 2023-03-02.
    if (demodb::fromDayNumber(demodb::toDayNumber(date)) != date) fail("no such date: " + text);
    return date;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    demodb::GeneratorOptions options;
    bool force = false, haveMovements = false, haveRows = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i onto the value, so the loop's next step reaches the following option. Call it
        // once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--out")
            out = value();
        else if (arg == "--movements") {
            options.movements = parseInteger(arg, value(), 0, std::numeric_limits<std::int32_t>::max());
            haveMovements = true;
        } else if (arg == "--single-product")
            options.singleProduct = static_cast<std::int32_t>(
                parseInteger(arg, value(), 0, std::numeric_limits<std::int32_t>::max()));
        else if (arg == "--rows") {
            // Fills the same field as --movements; the two flags remember which was typed, for the
            // checks after the loop.
            options.movements = parseInteger(arg, value(), 0, std::numeric_limits<std::int32_t>::max());
            haveRows = true;
        } else if (arg == "--seed")
            options.seed = static_cast<std::uint64_t>(
                parseInteger(arg, value(), 0, std::numeric_limits<long long>::max()));
        else if (arg == "--end-date")
            options.endDate = parseDate(value());
        else if (arg == "--force")
            force = true;
        else if (arg == "--help" || arg == "-h") {
            // Help ends the run as soon as it is reached, so --out is not needed, but a wrong
            // argument before it still fails.
            std::fputs(kUsage, stdout);
            return 0;
        } else
            fail("unknown argument '" + arg + "'");
    }
    if (out.empty()) fail("--out FILE is required");
    // These combinations are checked after the loop because the options may come in any order.
    if (options.singleProduct && !haveRows) fail("--single-product wants --rows N");
    if (!options.singleProduct && haveRows) fail("--rows goes with --single-product");
    if (options.singleProduct && haveMovements) fail("--movements does not go with --single-product");

    try {
        const demodb::DemoSummary s = demodb::writeDemoDatabase(out, options, force);
        std::printf("tv-makedemodb: %s: %zu product(s), %lld movement(s) from %s to %s, %.2f s\n",
                    out.c_str(), s.products, static_cast<long long>(s.movements),
                    demodb::toIsoText(s.firstDate).c_str(), demodb::toIsoText(s.lastDate).c_str(), s.seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tv-makedemodb: %s\n", e.what());
        return 1;
    }
    return 0;
}
