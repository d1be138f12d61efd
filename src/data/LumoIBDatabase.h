// The database component of the plug-in: a Firebird connection whose connect step first reloads
// the web-server settings from the settings file, so that the file decides the mode. In
// web-server mode no database connection is opened: connected is a flag of its own, set at once
// or after the web server has accepted the credentials in a login request.
#pragma once

#include <memory>

#include "data/LumoMultiTierProps.h"
#include "platform/firebird/IBDatabase.h"

class TLumoIBDatabase : public TIBDatabase {
public:
    explicit TLumoIBDatabase(AnsiString name = "");
    // Disconnects first (the disconnect step when connected).
    ~TLumoIBDatabase() override;

    // In web-server mode: true makes the connect step ask the web server to accept the
    // credentials; false connects without any request.
    bool AlwaysConnected = false;
    // Each connect step first reloads the settings from the settings file.
    bool UseRegProps = true;

    TLumoMultiTierProps& LumoMultiTierProps() { return *FLumoMultiTierProps; }
    const TLumoMultiTierProps& LumoMultiTierProps() const { return *FLumoMultiTierProps; }
    // Copies the settings into the owned object.
    void SetLumoMultiTierProps(const TLumoMultiTierProps& props) { FLumoMultiTierProps->Assign(props); }

    // Whether the settings say web-server mode now.
    bool WebServerMode() const { return FLumoMultiTierProps->Active; }

    // The time limit of an exchange with the database server in direct mode, in seconds, unless
    // the settings file's DatabaseStallTimeout says otherwise.
    static constexpr int kDefaultDatabaseStallTimeout = 60;

    // Reads the settings file (section General) into the settings when UseRegProps is true.
    void LoadRegProps();

protected:
    bool GetConnected() const override;
    void DoConnect() override;
    void DoDisconnect() override;

private:
    bool FWebConnected = false;
    std::unique_ptr<TLumoMultiTierProps> FLumoMultiTierProps;
};
