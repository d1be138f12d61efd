// The web-server exchange of TOKVAppDataSet. Until the exchange is built, a query in web-server
// mode fails with a clear message instead of reaching the database by another way.
#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"

void TOKVAppDataSet::ExecuteRemote(const AnsiString&, bool) {
    throw EDatabaseError(ErrorPrefix() + "The web-server exchange is not available in this build");
}
