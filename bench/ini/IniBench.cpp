// Reading the settings file when it holds very many sections, against the floor: reading the
// same bytes and finding every line end. The file is read at every connect, so its cost must grow
// with its size, never with the square of its sections. Files fill the 1 MiB the reader accepts.
// Usage: bench_ini [DIR]   (DIR: where the files are written, default the temporary directory)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini/IniFile.h"
#include "support/BenchTiming.h"

namespace {

using benchsupport::Clock;
using benchsupport::MsSince;

// The floor: the file's bytes read and every line end found.
double floorMs(const std::string& path, std::size_t& lines) {
    const auto t0 = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lines = 0;
    for (const char* p = content.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', content.data() + content.size() - p))); ++p)
        ++lines;
    return MsSince(t0);
}

double oursMs(const std::string& path, const std::string& lastSection, int& value) {
    const auto t0 = Clock::now();
    TIniFile ini(path);
    value = ini.ReadInteger(lastSection, "K", -1);
    return MsSince(t0);
}

// Section name number i over the alphabet, `width` characters.
std::string name(std::size_t i, int width) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(static_cast<std::size_t>(width), 'a');
    for (int k = width - 1; k >= 0; --k, i /= 36)
        s[static_cast<std::size_t>(k)] = kAlphabet[i % 36];
    return s;
}

void run(const std::string& dir, const char* label, std::size_t sections, int width) {
    const std::string path = dir + "/bench-" + std::to_string(sections) + ".ini";
    std::string content;
    std::string last;
    for (std::size_t i = 0; i < sections; ++i) {
        last = name(i, width);
        content += "[" + last + "]\n";
    }
    content += "K=1\n";
    std::ofstream(path, std::ios::binary) << content;

    double ours = 1e300, floor = 1e300;
    int value = 0;
    std::size_t lines = 0;
    for (int repeat = 0; repeat < 5; ++repeat) {
        ours = std::min(ours, oursMs(path, last, value));
        floor = std::min(floor, floorMs(path, lines));
    }
    std::printf("%-48s %8.2f ms   floor %6.2f ms   (%zu bytes, %zu lines, value %d)\n", label, ours, floor,
                content.size(), lines, value);
    std::fprintf(stderr, "RESULT|settings file, %s|%.2f ms|%.2f ms|%.2f|<= 20x\n", label, ours, floor,
                 ours / floor);
    std::filesystem::remove(path);
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(dir);
    // 5-character names: "[xxxxx]\n" is 8 bytes, 131,000 distinct sections in 1 MiB.
    run(dir, "131,000 distinct sections", 131000, 5);
    // 2-character names: 200,000 headers of 1,296 distinct sections, repeated.
    run(dir, "200,000 section headers", 200000, 2);
    return 0;
}
