#include "firebird/ScratchDatabase.h"

#include <firebird/Interface.h>

#include <filesystem>
#include <stdexcept>

#include "platform/firebird/FbClient.h"

using namespace Firebird;

namespace tvtest {

namespace {
[[noreturn]] void fail(const FbException& e) {
    throw std::runtime_error(fbclient::StatusText(e.getStatus()));
}

IAttachment* attach(const std::string& path) {
    fbclient::Status status;
    fbclient::Ref<IXpbBuilder> dpb(
        fbclient::Util()->getXpbBuilder(status.get(), IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(status.get(), isc_dpb_user_name, "SYSDBA");
    dpb->insertString(status.get(), isc_dpb_lc_ctype, "WIN1252");
    fbclient::Ref<IProvider> provider(fbclient::Master()->getDispatcher());
    return provider->attachDatabase(status.get(), path.c_str(), dpb->getBufferLength(status.get()),
                                    dpb->getBuffer(status.get()));
}
} // namespace

ScratchDatabase::ScratchDatabase(const std::vector<std::string>& setup) {
    char pattern[] = "/tmp/tv-fbtest-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
    FDir = pattern;
    FPath = FDir + "/test.fdb";
    try {
        fbclient::Status status;
        std::string create = "CREATE DATABASE '" + FPath + "' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1252";
        fbclient::Ref<IAttachment> att(fbclient::Util()->executeCreateDatabase(
            status.get(), static_cast<unsigned>(create.size()), create.c_str(), 3, nullptr));
        att->detach(status.get());
        att.release();
    } catch (const FbException& e) {
        fail(e);
    }
    exec(setup);
}

ScratchDatabase::~ScratchDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

void ScratchDatabase::exec(const std::vector<std::string>& statements) const {
    if (statements.empty()) return;
    try {
        fbclient::Status status;
        fbclient::Ref<IAttachment> att(attach(FPath));
        for (const auto& sql : statements) {
            fbclient::Ref<ITransaction> tra(att->startTransaction(status.get(), 0, nullptr));
            att->execute(status.get(), tra.get(), static_cast<unsigned>(sql.size()), sql.c_str(), 3, nullptr,
                         nullptr, nullptr, nullptr);
            tra->commit(status.get());
            tra.release();
        }
        att->detach(status.get());
        att.release();
    } catch (const FbException& e) {
        fail(e);
    }
}

} // namespace tvtest
