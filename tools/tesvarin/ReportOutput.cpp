#include "ReportOutput.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "RenderModule.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"

#ifndef TV_RENDERDIR_FROM_BINDIR
#define TV_RENDERDIR_FROM_BINDIR "../lib/tesvarin"
#endif

namespace tesvarin {

namespace {

const TRenderModule* gModule = nullptr;
bool gQuiet = false;

// The program's own folder.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

// Opened once, from the installation's library folder or, in the build tree, beside the program;
// never closed (Qt is not made to be unloaded).
const TRenderModule& module() {
    if (gModule) return *gModule;
    const std::string folder = programFolder();
    std::string errors;
    for (const std::string& candidate : {folder + "/" + TV_RENDERDIR_FROM_BINDIR + "/" + kRenderModuleFile,
                                         folder + "/" + kRenderModuleFile}) {
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // The loader's text names the file and says why, in the locale's language and codeset.
            if (access(candidate.c_str(), F_OK) == 0) errors += "; " + cp1252::fromSystem(dlerror());
            continue;
        }
        using TEntry = const TRenderModule* (*)();
        auto entry = reinterpret_cast<TEntry>(dlsym(handle, kRenderModuleEntry));
        const TRenderModule* m = entry ? entry() : nullptr;
        if (!m || m->Version != kRenderModuleVersion) {
            errors += "; " + cp1252::fromSystem(candidate) +
                      ": outra vers\xE3o do m\xF3"
                      "dulo";
            continue;
        }
        gModule = m;
        if (gQuiet) gModule->KeepQuiet();
        return *gModule;
    }
    throw Exception(AnsiString("n\xE3o foi poss\xEDvel carregar o m\xF3"
                               "dulo de relat\xF3rios ") +
                    kRenderModuleFile +
                    (errors.empty() ? AnsiString(" (n\xE3o encontrado)") : AnsiString(errors)));
}

} // namespace

void KeepQtQuiet() {
    gQuiet = true;
    if (gModule) gModule->KeepQuiet();
}

void StopOffscreenPainting() {
    if (gModule) gModule->StopPainting();
}

void WriteMovementReportPdf(const TListPass& rows, const TProductInfo& product, const std::string& path) {
    module().WriteMovementReportPdf(rows, product, path);
}

void WriteStockCardPdf(const TListPass& rows, const TProductInfo& product, std::optional<int32_t> from,
                       std::optional<int32_t> to, const std::string& path) {
    module().WriteStockCardPdf(rows, product, from, to, path);
}

void WriteStockChartPng(stock_chart::IStockChartRows& rows, const TProductInfo& product,
                        std::optional<int32_t> from, std::optional<int32_t> to, const std::string& path) {
    module().WriteStockChartPng(rows, product, from, to, path);
}

} // namespace tesvarin
