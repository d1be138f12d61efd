// A library planted where the host must never load it. Loading it runs its constructor, which
// creates the file named by TV_PLANTED_MARKER; it also exports the plug-in's entry points, so
// that only the host's checks before loading can keep it out. Their types are the host's own (a
// text slot is a BSTR, a pointer to UTF-16 units), so that calling them is well-defined.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct TMarker {
    TMarker() {
        if (const char* path = std::getenv("TV_PLANTED_MARKER"))
            if (FILE* file = std::fopen(path, "w")) std::fclose(file);
    }
};
const TMarker marker;

} // namespace

extern "C" {
__attribute__((visibility("default"))) int32_t CategoryIcon() {
    return 0;
}
__attribute__((visibility("default"))) int32_t SelectIcon() {
    return 0;
}
__attribute__((visibility("default"))) void Category(unsigned short** slot) {
    *slot = nullptr;
}
__attribute__((visibility("default"))) void Description(unsigned short** slot) {
    *slot = nullptr;
}
__attribute__((visibility("default"))) void NewPosition() {}
__attribute__((visibility("default"))) void CallProc(const char*, uintptr_t, int32_t, int32_t, const char*,
                                                     const char*, const char*, const char*) {}
}
