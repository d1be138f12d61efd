// The transaction component of the plug-in: in web-server mode it never starts a transaction;
// in direct mode it connects its database before starting or ending one.
#pragma once

#include "platform/firebird/IBTransaction.h"

class TLumoIBTransaction : public TIBTransaction {
public:
    using TIBTransaction::TIBTransaction;

    // Takes the place of the base Active for code that holds the component as this class.
    bool Active() const;
    void SetActive(bool value);
};
