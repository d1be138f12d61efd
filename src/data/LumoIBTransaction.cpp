/*
 * Keeps the transaction in step with the database's mode, which is looked up at each call because
 * a connect can change it. A default database of another class, or none, gets the base behaviour.
 */
#include "data/LumoIBTransaction.h"

#include "data/LumoIBDatabase.h"

bool TLumoIBTransaction::Active() const {
    auto* database = dynamic_cast<TLumoIBDatabase*>(DefaultDatabase());
    if (database && database->WebServerMode()) return false;
    return TIBTransaction::Active();
}

void TLumoIBTransaction::SetActive(bool value) {
    auto* database = dynamic_cast<TLumoIBDatabase*>(DefaultDatabase());
    if (database) {
        if (database->WebServerMode()) {
            TIBTransaction::SetActive(false);
            return;
        }
        if (!database->Connected()) {
            database->SetConnected(true);
            // The connect step read the settings file afresh; it may have chosen web-server mode.
            if (database->WebServerMode()) {
                // Whatever value was asked for, the base transaction is left inactive.
                TIBTransaction::SetActive(false);
                return;
            }
        }
    }
    TIBTransaction::SetActive(value);
}
