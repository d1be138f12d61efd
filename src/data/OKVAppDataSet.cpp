/*
 * Creates the HTTP client with the dataset, so HttpClient() can be used from construction on.
 */
#include "data/OKVAppDataSet.h"

TOKVAppDataSet::TOKVAppDataSet(AnsiString name)
    : TClientDataSet(std::move(name)), FHttpClient(std::make_unique<THttpClient>()) {}

TOKVAppDataSet::~TOKVAppDataSet() = default;
