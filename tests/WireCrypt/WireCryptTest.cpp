// SPDX-License-Identifier: MIT
// sifreleme=E against real servers: one with wire encryption turned off, one that still takes legacy
// logins, and the test run's own (Firebird's defaults). The connection either runs over an encrypted wire
// or is refused with a Turkish message before anything of the shop's is sent; without the setting it
// connects as it always did, over a clear wire where the server offers no other.
#include "DataModule/DataModule.h"
#include "platform/Database.h"
#include "core/Error.h"
#include "platform/FbHandles.h"
#include "relay/Relay.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>

namespace {

using sorvelin::Error;
using sorvelin::db::Connection;
using sorvelin::db::Query;
namespace fb = sorvelin::db::fb;

const QString kNoEncryption =
    QStringLiteral("Sunucu şifreli bağlantı sunmuyor; sifreleme=E ayarı şifresiz bağlantıya izin vermez.");
const QString kSrpOnly =
    QStringLiteral("Kullanıcı adı veya şifre kabul edilmedi; sifreleme=E ayarıyla yalnızca "
                   "Srp ile tanımlı kullanıcılar bağlanabilir.");
const QString kWireEncryptedSql =
    QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_ENCRYPTED') AS W FROM RDB$DATABASE");

// Where a connection goes: a server, a database on it and a login.
struct Target {
    int port = 0;
    QString database;
    QString user;
    QString password;
};

// Attaches as the server's SYSDBA with fbclient's own defaults, runs the statements, detaches; creates
// the database first when asked.
void runAsSysdba(const Target& target, const QString& password, const QStringList& statements, bool create)
{
    fb::Status statusObject = fb::NewStatus();
    Firebird::ThrowStatusWrapper status(statusObject.get());
    try {
        fb::Xpb dpb(
            fb::Master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
        const QByteArray name =
            fb::ConnectString(QStringLiteral("127.0.0.1"), target.port, target.database).toUtf8();
        fb::Ref<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        fb::Ref<Firebird::IAttachment> attachment(
            create ? provider->createDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                              dpb->getBuffer(&status))
                   : provider->attachDatabase(&status, name.constData(), dpb->getBufferLength(&status),
                                              dpb->getBuffer(&status)));
        for (const QString& statement : statements) {
            fb::Ref<Firebird::ITransaction> transaction(attachment->startTransaction(&status, 0, nullptr));
            const QByteArray sql = statement.toUtf8();
            attachment->execute(&status, transaction.get(), static_cast<unsigned>(sql.size()),
                                sql.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
            fb::CommitAndForget(transaction, status);
        }
        fb::DetachAndForget(attachment, status);
    } catch (const Firebird::FbException& failure) {
        throw fb::ToError(failure);
    }
}

// A server of the test's own with firebird.conf settings of its own, stopped when the object goes.
class ConfiguredServer {
public:
    explicit ConfiguredServer(const QStringList& settings)
        : password_(QUuid::createUuid().toString(QUuid::Id128).left(16))
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder for the server");
        port_ = script(QStringList{QStringLiteral("start"), dir_.path(), password_} + settings)
                    .split(QLatin1Char(' '))
                    .value(0)
                    .toInt();
    }
    ~ConfiguredServer()
    {
        try {
            script({QStringLiteral("stop"), dir_.path()});
        } catch (...) {
        }
    }
    ConfiguredServer(const ConfiguredServer&) = delete;
    ConfiguredServer& operator=(const ConfiguredServer&) = delete;

    // A new empty database on this server, and SYSDBA's login to it.
    Target newDatabase(const QString& name)
    {
        Target target{port_, dir_.path() + QLatin1Char('/') + name, QStringLiteral("SYSDBA"), password_};
        runAsSysdba(target, password_, {}, true);
        return target;
    }
    // A user that only Legacy_Auth knows, as an old installation has.
    Target legacyUser(Target target)
    {
        target.user = QStringLiteral("ESKI");
        target.password = QUuid::createUuid().toString(QUuid::Id128).left(8); // the legacy hash takes 8
        runAsSysdba(target, password_,
                    {QStringLiteral("CREATE USER ESKI PASSWORD '%1' USING PLUGIN Legacy_UserManager")
                         .arg(target.password)},
                    false);
        return target;
    }

private:
    static QString script(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(SORVELIN_SERVER_SCRIPT), arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            throw std::runtime_error("fbserver.sh failed: " + process.readAllStandardError().toStdString());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir_;
    QString password_;
    int port_ = 0;
};

void pointAt(Connection& connection, const Target& target, int port)
{
    connection.setServer(QStringLiteral("127.0.0.1"));
    connection.setPort(port);
    connection.setDatabase(target.database);
    connection.setUsername(target.user);
    connection.setPassword(target.password);
}

// Whether the server says this connection's wire is encrypted.
QString wireEncrypted(Connection& connection)
{
    Query query(connection);
    query.setSql(kWireEncryptedSql);
    query.open();
    return query.fieldText(QStringLiteral("W"));
}

enum class ServerKind {
    TestRun,        // the test run's own server: Firebird's defaults (encryption required by the server)
    ClearWireOnly,  // WireCrypt = Disabled, as some old installations have it
    LegacyLoginToo, // Legacy_Auth besides Srp, WireCrypt = Enabled: a legacy user gets a clear wire
};

struct WireCase {
    const char* name;
    ServerKind server;
    bool legacyUser;
    bool requireEncryption;
    const char* wireEncrypted; // what the server reports once connected; nullptr: refused
    const QString* refusal;
};

void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.name;
}

class WireCryptTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireCryptTest, shouldConnectOverAnEncryptedWireOrRefuseWhenEncryptionIsRequired)
{
    const WireCase& c = GetParam();
    std::unique_ptr<ConfiguredServer> own;
    std::unique_ptr<sorvelin::test::TempDatabase> shared;
    Target target;
    if (c.server == ServerKind::TestRun) {
        shared = std::make_unique<sorvelin::test::TempDatabase>(QStringLiteral("FIRMA1.FDB"), QStringList());
        const auto& server = sorvelin::test::testServer();
        target = {server.port, shared->path(), server.user, server.password};
    } else {
        own = std::make_unique<ConfiguredServer>(
            c.server == ServerKind::ClearWireOnly
                ? QStringList{QStringLiteral("WireCrypt = Disabled")}
                : QStringList{QStringLiteral("WireCrypt = Enabled"),
                              QStringLiteral("AuthServer = Srp, Legacy_Auth"),
                              QStringLiteral("UserManager = Srp, Legacy_UserManager")});
        target = own->newDatabase(QStringLiteral("FIRMA1.FDB"));
        if (c.legacyUser)
            target = own->legacyUser(target);
    }

    // Through the relay, which counts the request-reply exchanges on the wire.
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(target.port));
    Connection connection;
    connection.prepareOnOpen({kWireEncryptedSql});
    connection.setRequireEncryption(c.requireEncryption);
    pointAt(connection, target, relay.port());

    if (c.wireEncrypted) {
        ASSERT_NO_THROW(connection.open());
        EXPECT_EQ(wireEncrypted(connection), QLatin1String(c.wireEncrypted));
        return;
    }
    try {
        connection.open();
        FAIL() << "connected although the wire could not be encrypted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), *c.refusal);
    }
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.prepareCount(), 0u);
    // A clear wire is not fallen back to: one connection, and after a refused handshake nothing more.
    EXPECT_EQ(relay.connections(), 1u);
    if (c.server == ServerKind::ClearWireOnly) {
        EXPECT_EQ(relay.exchanges(), 1u) << "more than the connect request went out";
    }
    // A query that opens the connection again is refused the same way.
    Query query(connection);
    query.setSql(kWireEncryptedSql);
    try {
        query.open();
        ADD_FAILURE() << "a query ran although the wire could not be encrypted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), *c.refusal);
    }
    EXPECT_FALSE(connection.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WireCryptTest,
    ::testing::Values(
        // The reason for the setting: without it such a server gets barcodes and names in clear.
        WireCase{"clearWireServerWithoutTheSetting", ServerKind::ClearWireOnly, false, false, "FALSE",
                 nullptr},
        WireCase{"clearWireServerRefused", ServerKind::ClearWireOnly, false, true, nullptr, &kNoEncryption},
        WireCase{"defaultServerWithoutTheSetting", ServerKind::TestRun, false, false, "TRUE", nullptr},
        WireCase{"defaultServerEncrypted", ServerKind::TestRun, false, true, "TRUE", nullptr},
        WireCase{"legacyUserWithoutTheSetting", ServerKind::LegacyLoginToo, true, false, "FALSE", nullptr},
        WireCase{"legacyUserRefused", ServerKind::LegacyLoginToo, true, true, nullptr, &kSrpOnly},
        // Where the server still takes legacy logins, an Srp user gets the encrypted wire.
        WireCase{"srpUserOnALegacyServerEncrypted", ServerKind::LegacyLoginToo, false, true, "TRUE",
                 nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// The data module reads [DatabaseName] sifreleme when it is made and hands it to both connections.
struct KeyCase {
    const char* name;
    const char* line; // the settings line, or nothing
    bool required;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SifrelemeKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SifrelemeKeyTest, shouldRequireEncryptionOnBothConnectionsOnlyForAYesCode)
{
    sorvelin::test::TempStation station;
    station.writeSettings(QStringLiteral("[DatabaseName]\nserver=127.0.0.1\n") +
                          QString::fromUtf8(GetParam().line));
    TDM dm;
    EXPECT_EQ(dm.firmDatabase().requireEncryption(), GetParam().required);
    EXPECT_EQ(dm.firmsDatabase().requireEncryption(), GetParam().required);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SifrelemeKeyTest,
    ::testing::Values(KeyCase{"absent", "", false}, KeyCase{"no", "sifreleme=H\n", false},
                      KeyCase{"empty", "sifreleme=\n", false}, KeyCase{"yes", "sifreleme=E\n", true},
                      KeyCase{"yesLowerCase", "sifreleme=e\n", true}, KeyCase{"one", "sifreleme=1\n", true},
                      KeyCase{"quotedWithBlanks", "sifreleme = \"E\" \n", true}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
