// SPDX-License-Identifier: MIT
#include "DataModule/DataModule.h"

#include "DataModule/ProductLookup.h"
#include "DataModule/Translator.h"
#include "platform/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/RegionalStore.h"
#include "uSabitTanim/Settings.h"

#include <QFileInfo>

#include <utility>

namespace {

using sorvelin::kDatabaseSection;
constexpr qint32 kDefaultPort = 3050;

QString readTrimmed(const QString& section, const QString& key)
{
    return TrimControl(ReadSetting(kSettingsBaseName, section, key));
}

} // namespace

void ClearRtn(TRtn& rtn)
{
    rtn.Status = false;
    rtn.Error.clear();
    rtn.ValueInt = 0;
    rtn.ValueStr.clear();
    rtn.ValueJS = std::make_shared<QJsonObject>();
}

QString sorvelin::FallbackPassword()
{
    return QStringLiteral(SORVELIN_FALLBACK_PASSWORD);
}

QString sorvelin::ProductVersion()
{
    return QStringLiteral(SORVELIN_VERSION);
}

TDM::TDM(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    // What the connections hold before the first connect: no database path, so a query fails.
    for (sorvelin::db::Connection* connection : {&Connection1, &ConnectionF}) {
        connection->setServer(QStringLiteral("localhost"));
        connection->setUsername(QStringLiteral("SYSDBA"));
        connection->setPort(kDefaultPort);
    }
    // A scan's statement is ready as soon as the firm database is, also after a reconnect.
    Connection1.prepareOnOpen({sorvelin::LookupSql()});
    sorvelin::Guarded([this] { DataModuleCreate(); });
}

TDM::~TDM()
{
    awaitConnects();
    Connection1.close();
    ConnectionF.close();
}

void TDM::DataModuleCreate()
{
    Connection1.close();
    ConnectionF.close();

    xVeritabani.server = readTrimmed(kDatabaseSection, QStringLiteral("server"));
    xVeritabani.datayolu = readTrimmed(kDatabaseSection, QStringLiteral("datayolu"));
    xVeritabani.veritabaniadi = readTrimmed(kDatabaseSection, QStringLiteral("veritabaniadi"));
    xVeritabani.username = readTrimmed(kDatabaseSection, QStringLiteral("username"));
    xVeritabani.password = readTrimmed(kDatabaseSection, QStringLiteral("password"));
    // sifreleme=E: an encrypted wire or no connection at all; absent or H, whatever the server offers.
    const bool encrypted =
        CodeToBool(readTrimmed(kDatabaseSection, QStringLiteral("sifreleme")), QStringLiteral("H"));
    Connection1.setRequireEncryption(encrypted);
    ConnectionF.setRequireEncryption(encrypted);

    xVeritabani.port =
        sorvelin::ReadIntSetting(kSettingsBaseName, kDatabaseSection, QStringLiteral("port"), 0, 0);

    if (xVeritabani.server.isEmpty())
        xVeritabani.server = QStringLiteral("localhost");
    if (xVeritabani.username.isEmpty())
        xVeritabani.username = QStringLiteral("SYSDBA");
    if (xVeritabani.password.isEmpty())
        xVeritabani.password = sorvelin::FallbackPassword();
    if (xVeritabani.port <= 0)
        xVeritabani.port = kDefaultPort;

    if (ReadSetting(kSettingsBaseName, QStringLiteral("genel"), QStringLiteral("bolgedil_kontrol_et")) ==
        QLatin1String("E"))
        sorvelin::regional::WriteTurkishSeparators();

    const QString translation = ExecutableFolder() + QStringLiteral("cxTurkce.ini");
    if (QFileInfo::exists(translation)) {
        try {
            sorvelin::InstallTurkishTranslation(translation);
        } catch (...) {
            // A damaged translation file leaves the toolkit's own texts; nothing to tell the user.
        }
    }
}

QString TDM::databasePath(const QString& fileName) const
{
    // The server reads the path: a Windows server's folder is written with backslashes, ours with '/'.
    const QString& folder = xVeritabani.datayolu;
    const bool windowsFolder = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return folder + (windowsFolder ? QLatin1Char('\\') : QLatin1Char('/')) + fileName;
}

TRtn TDM::connect(sorvelin::db::Connection& connection, const QString& path)
{
    TRtn rtn;
    ClearRtn(rtn);
    try {
        connection.close();
        connection.setServer(xVeritabani.server);
        connection.setDatabase(path);
        connection.setUsername(xVeritabani.username);
        connection.setPassword(xVeritabani.password);
        connection.setPort(xVeritabani.port);
        connection.open();
    } catch (const sorvelin::Error& e) {
        rtn.Error = e.message();
    }
    rtn.Status = connection.connected();
    return rtn;
}

TRtn TDM::Connect_DB()
{
    return connect(Connection1, databasePath(xVeritabani.veritabaniadi + QStringLiteral(".FDB")));
}

TRtn TDM::Connect_MAIN()
{
    return connect(ConnectionF, databasePath(QStringLiteral("FIRMALAR.FDB")));
}

void TDM::startConnecting()
{
    awaitConnects();
    connectStarted_ = true;
    connectFailure_ = nullptr;
    connecting_ = std::thread([this] {
        try {
            connectBothNow();
        } catch (...) {
            connectFailure_ = std::current_exception();
        }
    });
}

void TDM::awaitConnects() noexcept
{
    if (connecting_.joinable())
        connecting_.join();
}

void TDM::connectBoth()
{
    if (connectStarted_) {
        connectStarted_ = false;
        awaitConnects();
        if (connectFailure_)
            std::rethrow_exception(std::exchange(connectFailure_, nullptr));
        return;
    }
    connectBothNow();
}

void TDM::connectBothNow()
{
    // Nothing reads the firms database's result, and the two connections share nothing.
    std::exception_ptr failure;
    std::thread firms([this, &failure] {
        try {
            Connect_MAIN();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        Connect_DB();
    } catch (...) {
        firms.join();
        throw;
    }
    firms.join();
    if (failure)
        std::rethrow_exception(failure);
}
