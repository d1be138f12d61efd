// The host's two procedures, which the window's module looks up in the running program.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) void SetLibOpen(int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(int32_t) {}
}
