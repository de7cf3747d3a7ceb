// SPDX-License-Identifier: MIT
// The data layer against a real Firebird server: the test run's private one, and for the lost-link cases
// one of this file's own that it stops and starts.
#include "platform/Database.h"
#include "core/Error.h"
#include "platform/DatabaseErrors.h"
#include "platform/SocketGate.h"
#include "relay/Relay.h"
#include "support/AttachPeer.h"
#include "support/Loopback.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using sorvelin::Error;
using sorvelin::db::Connection;
using sorvelin::db::Query;
using sorvelin::test::TempDatabase;
using sorvelin::test::testServer;

// isc codes the tests look for
constexpr long kDsqlError = 335544569;    // Dynamic SQL Error (table unknown and the like)
constexpr long kLoginRefused = 335544472; // isc_login

const char* const kBarcodeSql = "SELECT * FROM W_BARKOD WHERE BARKOD=:BARKOD";
const char* const kCardSql =
    "SELECT ID,URUNADI,BIRIM,DOVIZ,SATISFIYATI,FIYATI1,FIYATI2,FIYATI3,FIYATI4,FIYATI5 FROM STOKKART WHERE "
    "ID=:ID";
const QString kTurkish = QStringLiteral("Satış Fiyatı ğüşıöçİ");

// A port nothing listens on: bound once to get it from the system, then let go.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = sorvelin::test::LoopbackAddress();
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

template <typename Fn> Error errorOf(Fn fn)
{
    try {
        fn();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Error was thrown";
    return Error(QString());
}

// The STOKID a barcode names, asked as the station asks.
auto productOf(Connection& connection, const QString& barcode)
{
    Query query(connection);
    query.setSql(QString::fromLatin1(kBarcodeSql));
    query.setParamText(QStringLiteral("BARKOD"), barcode);
    query.open();
    return query.fieldInt(QStringLiteral("STOKID"));
}

// One shop database for the whole file; tests only read it.
class ShopDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db_ = std::make_unique<TempDatabase>();
        db_->execute({
            QStringLiteral("INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI, FIYATI1) "
                           "VALUES (1, 'Satış Fiyatı ğüşıöçİ', 'ADET', 2, 12.5, 10.25)"),
            QStringLiteral("INSERT INTO STOKKART (ID) VALUES (2)"),
            QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID, BARKODTIPI, BIRIM, LISFIYSEC, FIYATI) "
                           "VALUES (1, '8690000000011', 1, 'Y', 'KOLİ', 6, 99.95)"),
            QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (2, 'ÇĞİ-Ş 1', 2)"),
            QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (3, '8690000000028', 1)"),
            QStringLiteral("INSERT INTO SABITAYARLAR (ID, FIYATBASLIK, FIYATGOS1) VALUES (1, 'Satış Fiyatı "
                           "ğüşıöçİ', 'E')"),
        });
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override { sorvelin::test::PointAtTestServer(connection, db_->path()); }

    static inline std::unique_ptr<TempDatabase> db_;
    Connection connection;
};

TEST_F(ShopDatabase, shouldOpenAndReadTheLookupRows)
{
    connection.open();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(connection.connectString(),
              QStringLiteral("%1/%2:%3").arg(testServer().host).arg(testServer().port).arg(db_->path()));

    Query barcode(connection);
    barcode.setSql(QString::fromLatin1(kBarcodeSql));
    barcode.setParamText(QStringLiteral("BARKOD"), QStringLiteral("8690000000011"));
    barcode.open();
    ASSERT_EQ(barcode.recordCount(), 1);
    EXPECT_EQ(barcode.fieldInt(QStringLiteral("STOKID")), 1);
    EXPECT_EQ(barcode.fieldText(QStringLiteral("BARKODTIPI")), QStringLiteral("Y"));
    EXPECT_EQ(barcode.fieldText(QStringLiteral("BIRIM")), QStringLiteral("KOLİ"));
    EXPECT_EQ(barcode.fieldInt(QStringLiteral("LISFIYSEC")), 6);
    EXPECT_DOUBLE_EQ(barcode.fieldDouble(QStringLiteral("FIYATI")), 99.95);
    EXPECT_EQ(barcode.fieldNames().first(), QStringLiteral("ID"));

    Query card(connection);
    card.setSql(QString::fromLatin1(kCardSql));
    card.setParamInt(QStringLiteral("ID"), barcode.fieldInt(QStringLiteral("STOKID")));
    card.open();
    ASSERT_EQ(card.recordCount(), 1);
    EXPECT_EQ(card.fieldText(QStringLiteral("URUNADI")), kTurkish);
    EXPECT_EQ(card.fieldInt(QStringLiteral("doviz")), 2) << "field names match without regard to case";
    EXPECT_DOUBLE_EQ(card.fieldDouble(QStringLiteral("SATISFIYATI")), 12.5);
    EXPECT_DOUBLE_EQ(card.fieldDouble(QStringLiteral("FIYATI1")), 10.25);
}

TEST_F(ShopDatabase, shouldReadNullsAsNothingOrAsEmptyAndZero)
{
    Query card(connection);
    card.setSql(QString::fromLatin1(kCardSql));
    card.setParamInt(QStringLiteral("ID"), 2);
    card.open();
    ASSERT_EQ(card.recordCount(), 1);
    for (const char* name : {"URUNADI", "BIRIM", "DOVIZ", "SATISFIYATI", "FIYATI5"}) {
        const QString field = QString::fromLatin1(name);
        EXPECT_EQ(card.optionalText(field), std::nullopt) << name;
        EXPECT_EQ(card.optionalInt(field), std::nullopt) << name;
        EXPECT_EQ(card.optionalDouble(field), std::nullopt) << name;
        EXPECT_EQ(card.fieldText(field), QString()) << name;
        EXPECT_EQ(card.fieldInt(field), 0) << name;
        EXPECT_EQ(card.fieldDouble(field), 0.0) << name;
    }
}

TEST_F(ShopDatabase, shouldCountZeroForNoMatchingRowAndStillKnowItsColumns)
{
    Query barcode(connection);
    barcode.setSql(QString::fromLatin1(kBarcodeSql));
    barcode.setParamText(QStringLiteral("BARKOD"), QStringLiteral("yok"));
    barcode.open();
    EXPECT_EQ(barcode.recordCount(), 0);
    EXPECT_TRUE(barcode.isEmpty());
    EXPECT_EQ(barcode.fieldText(QStringLiteral("BARKOD")), QString());
    EXPECT_EQ(barcode.optionalInt(QStringLiteral("ID")), std::nullopt) << "no current row, every field null";
    EXPECT_THROW(barcode.fieldText(QStringLiteral("NOPE")), Error);
    EXPECT_THROW(barcode.optionalText(QStringLiteral("NOPE")), Error);
    EXPECT_FALSE(barcode.next());
}

TEST_F(ShopDatabase, shouldRoundTripTurkishTextAsParameterAndValue)
{
    Query barcode(connection);
    barcode.setSql(QString::fromLatin1(kBarcodeSql));
    barcode.setParamText(QStringLiteral("BARKOD"), QStringLiteral("ÇĞİ-Ş 1"));
    barcode.open();
    ASSERT_EQ(barcode.recordCount(), 1);
    EXPECT_EQ(barcode.fieldInt(QStringLiteral("ID")), 2);

    Query settings(connection);
    settings.setSql(QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1"));
    settings.open();
    EXPECT_EQ(settings.fieldText(QStringLiteral("FIYATBASLIK")), kTurkish);
    EXPECT_EQ(settings.fieldText(QStringLiteral("FIYATGOS1")), QStringLiteral("E"))
        << "CHAR loses its padding";

    Query echo(connection);
    echo.setSql(
        QStringLiteral("SELECT CAST(:T AS VARCHAR(40)) AS T, CAST(:T AS CHAR(30)) AS C FROM RDB$DATABASE"));
    echo.setParamText(QStringLiteral("T"), kTurkish);
    echo.open();
    EXPECT_EQ(echo.fieldText(QStringLiteral("T")), kTurkish);
    EXPECT_EQ(echo.fieldText(QStringLiteral("C")), kTurkish);
}

TEST_F(ShopDatabase, shouldWalkEveryRowWithNext)
{
    Query all(connection);
    all.setSql(QStringLiteral("SELECT ID FROM W_BARKOD ORDER BY ID"));
    all.open();
    QList<qint64> ids{all.fieldInt(QStringLiteral("ID"))};
    while (all.next())
        ids.append(all.fieldInt(QStringLiteral("ID")));
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(all.recordCount(), 3);
    EXPECT_FALSE(all.next());
    EXPECT_EQ(all.fieldText(QStringLiteral("ID")), QString()) << "past the end there is no current row";
    EXPECT_EQ(all.optionalInt(QStringLiteral("ID")), std::nullopt);
}

// ---- reading values of each type -----------------------------------------------------------------

struct Conversion {
    const char* expression; // selected FROM RDB$DATABASE as V
    const char* text;
    std::optional<double> number;  // nullopt: reading a number is an Error
    std::optional<qint64> integer; // nullopt: reading an integer is an Error
    bool isNull = false;           // the optional readers give nothing, the others "" and 0
};

void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << c.expression;
}

class FieldConversion : public ShopDatabase, public ::testing::WithParamInterface<Conversion> {};

TEST_P(FieldConversion, shouldReadAsTextNumberAndInteger)
{
    const Conversion& c = GetParam();
    Query query(connection);
    query.setSql(QStringLiteral("SELECT %1 AS V FROM RDB$DATABASE").arg(QString::fromUtf8(c.expression)));
    query.open();
    ASSERT_EQ(query.recordCount(), 1);
    const QString v = QStringLiteral("V");
    EXPECT_EQ(query.fieldText(v), QString::fromUtf8(c.text));
    if (c.number)
        EXPECT_DOUBLE_EQ(query.fieldDouble(v), *c.number);
    else
        EXPECT_THROW(query.fieldDouble(v), Error);
    if (c.integer)
        EXPECT_EQ(query.fieldInt(v), *c.integer);
    else
        EXPECT_THROW(query.fieldInt(v), Error);

    if (c.isNull) {
        EXPECT_EQ(query.optionalText(v), std::nullopt);
        EXPECT_EQ(query.optionalDouble(v), std::nullopt);
        EXPECT_EQ(query.optionalInt(v), std::nullopt);
        return;
    }
    EXPECT_EQ(query.optionalText(v), QString::fromUtf8(c.text));
    if (c.number) {
        ASSERT_TRUE(query.optionalDouble(v).has_value());
        EXPECT_DOUBLE_EQ(*query.optionalDouble(v), *c.number);
    } else {
        EXPECT_THROW(query.optionalDouble(v), Error);
    }
    if (c.integer)
        EXPECT_EQ(query.optionalInt(v), c.integer);
    else
        EXPECT_THROW(query.optionalInt(v), Error);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FieldConversion,
    ::testing::Values(
        // NUMERIC and DECIMAL on each integer size the server stores them in
        Conversion{"CAST(123.45 AS NUMERIC(15,2))", "123.45", 123.45, 123},
        Conversion{"CAST(-0.05 AS NUMERIC(15,2))", "-0.05", -0.05, 0},
        Conversion{"CAST(-12.5 AS NUMERIC(4,1))", "-12.5", -12.5, -13},
        Conversion{"CAST(0.07 AS NUMERIC(9,2))", "0.07", 0.07, 0},
        Conversion{"CAST(-12345.6789 AS DECIMAL(18,4))", "-12345.6789", -12345.6789, -12346},
        Conversion{"CAST(99999999999999.9999 AS DECIMAL(18,4))", "99999999999999.9999", 99999999999999.9999,
                   100000000000000},
        Conversion{"CAST(9007199254740993 AS BIGINT)", "9007199254740993", 9007199254740992.0,
                   9007199254740993},
        Conversion{"CAST(-7 AS SMALLINT)", "-7", -7.0, -7},
        Conversion{"CAST(2.5 AS DOUBLE PRECISION)", "2.5", 2.5, 3},
        Conversion{"CAST(0.1 AS FLOAT)", "0.1", static_cast<double>(0.1f), 0},
        Conversion{"CAST(1e300 AS DOUBLE PRECISION)", "1e+300", 1e300, std::nullopt},
        // text that holds a number
        Conversion{"CAST(' 42 ' AS VARCHAR(10))", " 42 ", 42.0, 42},
        Conversion{"CAST('12,5' AS VARCHAR(10))", "12,5", 12.5, std::nullopt},
        Conversion{"CAST('abc' AS VARCHAR(10))", "abc", std::nullopt, std::nullopt},
        // CHAR comes without its padding, in characters of any width
        Conversion{"CAST('E' AS CHAR(3))", "E", std::nullopt, std::nullopt},
        Conversion{"CAST('Satış' AS CHAR(10))", "Satış", std::nullopt, std::nullopt},
        Conversion{"DATE '2024-02-29'", "29.02.2024", std::nullopt, std::nullopt},
        Conversion{"TIMESTAMP '2024-02-29 13:45:07'", "29.02.2024 13:45:07", std::nullopt, std::nullopt},
        Conversion{"TIME '08:05:09'", "08:05:09", std::nullopt, std::nullopt},
        Conversion{"TRUE", "True", 1.0, 1},
        Conversion{"CAST('uzun metin ğ' AS BLOB SUB_TYPE TEXT)", "uzun metin ğ", std::nullopt, std::nullopt},
        // empty and zero are values, not null
        Conversion{"CAST('' AS VARCHAR(10))", "", 0.0, 0}, Conversion{"CAST('' AS CHAR(2))", "", 0.0, 0},
        Conversion{"CAST(0 AS INTEGER)", "0", 0.0, 0}, Conversion{"CAST(0 AS NUMERIC(15,2))", "0.00", 0.0, 0},
        Conversion{"FALSE", "False", 0.0, 0},
        Conversion{"CAST('' AS BLOB SUB_TYPE TEXT)", "", 0.0, 0},
        // null of any type, even of one that has no number form
        Conversion{"CAST(NULL AS VARCHAR(10))", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS CHAR(1))", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS INTEGER)", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS NUMERIC(15,2))", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS DOUBLE PRECISION)", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS BOOLEAN)", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS DATE)", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS TIMESTAMP)", "", 0.0, 0, true},
        Conversion{"CAST(NULL AS BLOB SUB_TYPE TEXT)", "", 0.0, 0, true}));

// ---- parameters ----------------------------------------------------------------------------------

TEST_F(ShopDatabase, shouldGiveOneValueToAParameterNameUsedTwice)
{
    Query query(connection);
    query.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM W_BARKOD WHERE STOKID=:ID AND ID=:id"));
    query.setParamInt(QStringLiteral("Id"), 2);
    query.open();
    EXPECT_EQ(query.fieldInt(QStringLiteral("N")), 1) << "only when both places hold the value";
}

TEST_F(ShopDatabase, shouldNotTakeColonsInLiteralsAndCommentsForParameters)
{
    Query query(connection);
    query.setSql(QStringLiteral("SELECT ':X' AS A, \"RDB$RELATION_ID\" AS B /* :Y */ FROM RDB$DATABASE "
                                "WHERE 1=:ONE -- :Z\n AND 'it''s :W'=:TEXT"));
    query.setParamInt(QStringLiteral("ONE"), 1);
    query.setParamText(QStringLiteral("TEXT"), QStringLiteral("it's :W"));
    for (const char* name : {"X", "Y", "Z", "W"})
        EXPECT_THROW(query.setParamInt(QString::fromLatin1(name), 1), Error) << name;
    query.open();
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldText(QStringLiteral("A")), QStringLiteral(":X"));
}

TEST_F(ShopDatabase, shouldFailForAnUnknownParameter)
{
    Query query(connection);
    query.setSql(QString::fromLatin1(kBarcodeSql));
    const Error error = errorOf([&] { query.setParamText(QStringLiteral("BARCODE"), QStringLiteral("1")); });
    EXPECT_EQ(error.message(), QStringLiteral("Parametre bulunamadı: BARCODE"));
}

TEST_F(ShopDatabase, shouldLetTheServerConvertValuesOfAnotherTypeThanTheParameter)
{
    Query byText(connection);
    byText.setSql(QString::fromLatin1(kCardSql));
    byText.setParamText(QStringLiteral("ID"), QStringLiteral("1"));
    byText.open();
    EXPECT_EQ(byText.recordCount(), 1);

    Query byNumber(connection);
    byNumber.setSql(QString::fromLatin1(kBarcodeSql));
    byNumber.setParamInt(QStringLiteral("BARKOD"), 8690000000028);
    byNumber.open();
    ASSERT_EQ(byNumber.recordCount(), 1);
    EXPECT_EQ(byNumber.fieldInt(QStringLiteral("ID")), 3);

    Query unset(connection);
    unset.setSql(QString::fromLatin1(kBarcodeSql));
    unset.open();
    EXPECT_EQ(unset.recordCount(), 0) << "a parameter never set is null";
}

TEST_F(ShopDatabase, shouldReportTextLongerThanTheColumnAsTheServersError)
{
    Query query(connection);
    query.setSql(QString::fromLatin1(kBarcodeSql));
    query.setParamText(QStringLiteral("BARKOD"), QString(40, QLatin1Char('8')));
    const Error error = errorOf([&] { query.open(); });
    EXPECT_TRUE(error.message().contains(QStringLiteral("truncation"))) << error.what();
    EXPECT_TRUE(connection.connected());
}

// ---- errors --------------------------------------------------------------------------------------

TEST_F(ShopDatabase, shouldFailForAMissingColumnOrTableAndKeepTheConnection)
{
    Query card(connection);
    card.setSql(QString::fromLatin1(kCardSql));
    card.setParamInt(QStringLiteral("ID"), 1);
    card.open();
    EXPECT_EQ(errorOf([&] { card.fieldText(QStringLiteral("STOKKODU")); }).message(),
              QStringLiteral("Alan bulunamadı: STOKKODU"));

    Query missing(connection);
    missing.setSql(QStringLiteral("SELECT * FROM YOKTABLO WHERE ID=:ID"));
    missing.setParamInt(QStringLiteral("ID"), 1);
    const Error error = errorOf([&] { missing.open(); });
    EXPECT_TRUE(error.message().contains(QStringLiteral("Table unknown"))) << error.what();
    EXPECT_TRUE(error.message().contains(QStringLiteral("YOKTABLO"))) << error.what();
    EXPECT_EQ(error.code(), kDsqlError);
    EXPECT_FALSE(missing.active());
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(card.fieldInt(QStringLiteral("ID")), 1) << "another query's row is untouched";
}

struct OpenFailure {
    const char* name;
    std::function<void(Connection&)> spoil;
    const char* serverText; // part of the message fbclient or the server gives
    long code;              // 0: any non-zero code
};

void PrintTo(const OpenFailure& f, std::ostream* os)
{
    *os << f.name;
}

class ConnectionFailure : public ShopDatabase, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(ConnectionFailure, shouldLeaveItClosedWithTheServersMessage)
{
    const OpenFailure& f = GetParam();
    f.spoil(connection);
    const QString database = connection.database();
    const int port = connection.port();

    const Error error = errorOf([&] { connection.open(); });
    EXPECT_FALSE(connection.connected());
    EXPECT_TRUE(error.message().contains(QString::fromUtf8(f.serverText))) << error.what();
    if (f.code)
        EXPECT_EQ(error.code(), f.code);
    else
        EXPECT_NE(error.code(), 0);
    EXPECT_EQ(connection.database(), database) << "a failed open keeps the parameters";
    EXPECT_EQ(connection.port(), port);

    // a query on it tries again with the same parameters and fails the same way
    Query query(connection);
    query.setSql(QStringLiteral("SELECT 1 AS V FROM RDB$DATABASE"));
    EXPECT_EQ(errorOf([&] { query.open(); }).code(), error.code());
    EXPECT_FALSE(connection.connected());
    connection.close(); // closing a closed connection does nothing
    EXPECT_FALSE(connection.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Open, ConnectionFailure,
    ::testing::Values(OpenFailure{"wrongPassword",
                                  [](Connection& c) { c.setPassword(QStringLiteral("yanlis")); },
                                  "user name and password are not defined", kLoginRefused},
                      OpenFailure{"missingDatabaseFile",
                                  [](Connection& c) { c.setDatabase(c.database() + QStringLiteral(".yok")); },
                                  "I/O error", 0},
                      OpenFailure{"nothingListening", [](Connection& c) { c.setPort(closedPort()); },
                                  "Unable to complete network request", 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ShopDatabase, shouldOpenAClosedConnectionForAQueryAndWorkOnceCorrected)
{
    connection.setPassword(QStringLiteral("yanlis"));
    EXPECT_THROW(connection.open(), Error);
    ASSERT_FALSE(connection.connected());

    connection.setPassword(testServer().password);
    Query query(connection);
    query.setSql(QStringLiteral("SELECT * FROM SABITAYARLAR WHERE ID=1"));
    query.open();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(query.recordCount(), 1);

    connection.close();
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.fieldText(QStringLiteral("FIYATBASLIK")), kTurkish)
        << "the fetched row outlives the cursor";
    connection.close();
    EXPECT_FALSE(connection.connected());
}

TEST_F(ShopDatabase, shouldReadInAReadOnlyReadCommittedTransaction)
{
    Query query(connection);
    query.setSql(QStringLiteral("SELECT MON$READ_ONLY AS RO, MON$ISOLATION_MODE AS ISO FROM MON$TRANSACTIONS "
                                "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
    query.open();
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldInt(QStringLiteral("RO")), 1);
    EXPECT_EQ(query.fieldInt(QStringLiteral("ISO")), 2) << "read committed, record version";

    Query write(connection);
    write.setSql(QStringLiteral("UPDATE STOKKART SET BIRIM='X' WHERE ID=1 RETURNING ID"));
    const Error error = errorOf([&] { write.open(); });
    EXPECT_TRUE(error.message().contains(QStringLiteral("read-only transaction"))) << error.what();
}

// ---- statement cache -----------------------------------------------------------------------------

TEST_F(ShopDatabase, shouldReuseThePreparedStatementForLaterQueriesWithTheSameText)
{
    const auto lookup = [&](const QString& code) {
        Query query(connection);
        query.setSql(QString::fromLatin1(kBarcodeSql));
        query.setParamText(QStringLiteral("BARKOD"), code);
        query.open();
        return query.recordCount() == 1 ? query.fieldInt(QStringLiteral("ID")) : 0;
    };
    EXPECT_EQ(lookup(QStringLiteral("8690000000011")), 1);
    const quint64 prepared = connection.prepareCount();
    EXPECT_EQ(connection.preparedStatementCount(), 1);
    EXPECT_EQ(lookup(QStringLiteral("8690000000028")), 3);
    EXPECT_EQ(lookup(QStringLiteral("yok")), 0);
    EXPECT_EQ(connection.prepareCount(), prepared) << "no new prepare for the same text";

    // two cursors on the same text at once need two statements
    Query first(connection), second(connection);
    for (Query* q : {&first, &second}) {
        q->setSql(QString::fromLatin1(kBarcodeSql));
        q->setParamText(QStringLiteral("BARKOD"),
                        q == &first ? QStringLiteral("8690000000011") : QStringLiteral("ÇĞİ-Ş 1"));
        q->open();
    }
    EXPECT_EQ(first.fieldInt(QStringLiteral("ID")), 1);
    EXPECT_EQ(second.fieldInt(QStringLiteral("ID")), 2);
    EXPECT_EQ(connection.preparedStatementCount(), 2);

    // reopening the same query runs it again on the statement it had
    first.setParamText(QStringLiteral("BARKOD"), QStringLiteral("8690000000028"));
    first.open();
    EXPECT_EQ(first.fieldInt(QStringLiteral("ID")), 3);
    EXPECT_EQ(connection.preparedStatementCount(), 2);

    connection.close();
    EXPECT_EQ(connection.preparedStatementCount(), 0) << "statements go with the attachment";
    EXPECT_EQ(lookup(QStringLiteral("8690000000011")), 1);
    EXPECT_EQ(connection.prepareCount(), prepared + 2);
}

// ---- connect string ------------------------------------------------------------------------------

struct Address {
    const char* server;
    int port;
    const char* expected;
};

class ConnectString : public ::testing::TestWithParam<Address> {};

TEST_P(ConnectString, shouldNameHostPortAndPath)
{
    Connection connection;
    connection.setServer(QString::fromLatin1(GetParam().server));
    connection.setPort(GetParam().port);
    connection.setDatabase(QStringLiteral("/veri/FIRMA1.FDB"));
    EXPECT_EQ(connection.connectString(), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ConnectString,
    ::testing::Values(Address{"", 3050, "localhost/3050:/veri/FIRMA1.FDB"},
                      Address{"192.168.1.20", 3051, "192.168.1.20/3051:/veri/FIRMA1.FDB"},
                      Address{"magaza-pc", 3050, "magaza-pc/3050:/veri/FIRMA1.FDB"},
                      Address{"::1", 3050, "[::1]/3050:/veri/FIRMA1.FDB"},
                      Address{"fe80::1%eth0", 3050, "[fe80::1%eth0]/3050:/veri/FIRMA1.FDB"}));

// ---- a server that goes away ---------------------------------------------------------------------

TEST_F(ShopDatabase, shouldMendALostLinkWithTheNextQuery)
{
    // The file is made by the test run's server, which lets go of it on the last detach; from then on
    // only the own server opens it.
    TempDatabase file(QStringLiteral("FIRMA1.FDB"), sorvelin::test::shopSchema());
    file.execute(QStringLiteral("INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, '111', 7)"));
    sorvelin::test::OwnServer server;
    ASSERT_GT(server.port(), 0);
    connection.setServer(QStringLiteral("127.0.0.1"));
    connection.setPort(server.port());
    connection.setPassword(server.password());
    connection.setDatabase(file.path());

    const auto lookup = [&] { return productOf(connection, QStringLiteral("111")); };
    EXPECT_EQ(lookup(), 7);
    Query held(connection);
    held.setSql(QStringLiteral("SELECT ID FROM W_BARKOD UNION ALL SELECT ID FROM W_BARKOD"));
    held.open();
    const quint64 prepared = connection.prepareCount();

    server.restart();
    ASSERT_TRUE(connection.connected()) << "nothing has told the connection yet";
    EXPECT_EQ(lookup(), 7) << "the first query after the restart reconnects and answers";
    EXPECT_TRUE(connection.connected());
    EXPECT_GT(connection.prepareCount(), prepared) << "statements of the old attachment were dropped";
    EXPECT_EQ(held.fieldInt(QStringLiteral("ID")), 1) << "a row already read stays readable";
    EXPECT_THROW(held.next(), Error) << "the rest of its rows went with the link";

    server.stop();
    const Error down = errorOf([&] { lookup(); });
    EXPECT_FALSE(down.message().isEmpty());
    EXPECT_NE(down.code(), 0);
    EXPECT_FALSE(connection.connected());
    EXPECT_THROW(lookup(), Error) << "still down";
    EXPECT_FALSE(connection.connected());

    server.restart();
    EXPECT_EQ(lookup(), 7);
    EXPECT_TRUE(connection.connected());
    connection.close();
}

// A call the server leaves unanswered (a silent network) is cut off at the call limit, whatever came
// before it: right after an answered call, while the watchdog still looks by itself, and after a pause long
// enough for it to sleep until the next call wakes it.
TEST_F(ShopDatabase, shouldCutOffAnUnansweredCallAfterAnyPause)
{
    using namespace std::chrono_literals;
    constexpr auto limit = 200ms;
    const struct {
        const char* what;
        std::chrono::milliseconds pause;
    } cases[] = {
        {"right after an answered call", 0ms},
        {"after a few of the watchdog's own looks", 3 * limit},
        {"after the watchdog went to sleep", 30 * limit},
    };
    for (const auto& c : cases) {
        sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
        connection.setPort(relay.port());
        connection.setCallTimeout(limit);
        // As the station's firm database: the cut is reported, not mended by a reconnect on the spot.
        connection.setOpenOnQuery(false);
        const auto lookup = [&] { return productOf(connection, QStringLiteral("8690000000028")); };
        // On a loaded machine even an answered call may outlast so short a limit: asked again then.
        const auto answered = [&]() -> long long {
            for (int attempt = 0; attempt < 20; ++attempt) {
                try {
                    if (!connection.connected())
                        connection.open();
                    return lookup();
                } catch (const Error& e) {
                    if (!e.hasCode(sorvelin::db::kNoAnswer))
                        throw;
                }
            }
            return -1;
        };
        EXPECT_EQ(answered(), 1) << c.what;
        std::this_thread::sleep_for(c.pause);

        relay.setMode(sorvelin::relay::Mode::Silent);
        // Should the cut never come, the link is reset after a while so the test ends with a failure.
        std::mutex mutex;
        std::condition_variable ended;
        bool returned = false;
        std::thread rescue([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, 60s, [&] { return returned; }))
                relay.setMode(sorvelin::relay::Mode::Reset);
        });
        const Error cut = errorOf([&] { lookup(); });
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        ended.notify_all();
        rescue.join();
        EXPECT_TRUE(cut.hasCode(sorvelin::db::kNoAnswer)) << c.what << ": " << cut.message().toStdString();
        EXPECT_FALSE(connection.connected()) << c.what;

        relay.setMode(sorvelin::relay::Mode::Pass);
        EXPECT_EQ(answered(), 1) << c.what << ": answered again once reconnected";
        connection.close();
    }
}

} // namespace

namespace {

using sorvelin::test::AttachPeer;

// What fbclient reports when an attach fails, as the station tells it apart: only a server that closes
// the link on the attach is one that may have crashed on it.
struct AttachFailure {
    const char* name;
    std::optional<AttachPeer::Mode> peer; // none: nothing listens on the port
    bool dropped;
};

class AttachFailureTest : public ::testing::TestWithParam<AttachFailure> {};

TEST_P(AttachFailureTest, shouldTellADroppedAttachFromASilentOrAbsentServer)
{
    std::optional<AttachPeer> peer;
    int port = 0;
    if (GetParam().peer) {
        peer.emplace(*GetParam().peer);
        port = peer->port();
    } else {
        AttachPeer closed(AttachPeer::Mode::Silent);
        port = closed.port(); // free again once it goes
    }
    ASSERT_NE(port, 0);
    Connection connection;
    connection.setServer(QStringLiteral("127.0.0.1"));
    connection.setPort(port);
    connection.setDatabase(QStringLiteral("/nowhere/FIRMA1.FDB"));
    connection.setUsername(QStringLiteral("SYSDBA"));
    connection.setPassword(QStringLiteral("x"));
    // A drop counts as one only well before the timeout: a long one leaves room for a slow start of fbclient
    // (a loaded machine, an emulated one), at the price of the silent case waiting it out.
    connection.setConnectTimeout(3);
    try {
        connection.open();
        FAIL() << "attached to a stand-in";
    } catch (const Error& e) {
        EXPECT_EQ(sorvelin::db::IsAttachDropped(e), GetParam().dropped) << e.message().toStdString();
        // Each is a link the station keeps trying to mend.
        EXPECT_TRUE(sorvelin::db::IsLinkLost(e)) << e.message().toStdString();
    }
    if (peer) {
        EXPECT_EQ(peer->attaches(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, AttachFailureTest,
                         ::testing::Values(AttachFailure{"crashesOnTheAttach", AttachPeer::Mode::Crash, true},
                                           AttachFailure{"silent", AttachPeer::Mode::Silent, false},
                                           AttachFailure{"notListening", std::nullopt, false}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace

namespace {

using sorvelin::db::detail::SocketGate;
using sorvelin::test::AttachPeer;
using namespace std::chrono_literals;

// The socket a descriptor names (its inode), 0 when it names none.
ino_t socketOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) ? info.st_ino : 0;
}

// This process's descriptors connected to 127.0.0.1:port.
std::vector<int> socketsTo(std::uint16_t port)
{
    std::vector<int> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd(dir) || socketOf(fd) == 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            found.push_back(fd);
    }
    ::closedir(dir);
    return found;
}

// A cut wakes a thread that waits on the gate's socket as fbclient waits (poll), and leaves that thread's
// descriptor open and its own: sockets made meanwhile take other numbers, and the thread finds the same
// socket under its number when it wakes. An abort that closed the descriptor under the waiting thread let
// the next connection take its number, and the thread then waited on a stranger's socket.
TEST(SocketGateTest, shouldWakeTheWaitingThreadWithoutFreeingItsDescriptor)
{
    AttachPeer silent(AttachPeer::Mode::Silent);
    ASSERT_NE(silent.port(), 0);
    SocketGate gate;
    std::promise<std::pair<int, ino_t>> connected;
    short woken = 0;
    ino_t afterWaking = 0;
    std::thread waiter([&] {
        int fd = -1;
        {
            const SocketGate::Capture capture(gate);
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = sorvelin::test::LoopbackAddress(silent.port());
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        connected.set_value({fd, fd >= 0 ? socketOf(fd) : 0});
        if (fd < 0)
            return;
        // Bounded only so that a gate that fails to wake it fails the test instead of hanging it.
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, 60000) > 0)
            woken = watched.revents;
        afterWaking = socketOf(fd);
    });
    const auto [fd, socket] = connected.get_future().get();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(socketOf(gate.descriptor()), socket) << "the gate holds the socket its thread connected";
    EXPECT_NE(gate.descriptor(), fd) << "under a number of its own";

    gate.cut();
    std::vector<int> madeMeanwhile;
    for (int i = 0; i < 16; ++i)
        madeMeanwhile.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    waiter.join();
    EXPECT_NE(woken, 0) << "the cut woke the waiting thread";
    EXPECT_EQ(afterWaking, socket) << "its number still named its own socket when it woke";
    for (int made : madeMeanwhile) {
        EXPECT_NE(made, fd) << "a socket made after the cut took the waiting thread's number";
        ::close(made);
    }
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "the link ended";

    const int held = gate.descriptor();
    gate.forget();
    EXPECT_EQ(gate.descriptor(), -1);
    EXPECT_NE(socketOf(held), socket) << "forget() closes the gate's own descriptor";
    EXPECT_EQ(socketOf(fd), socket) << "and never the owner's";
    ::close(fd);
}

// Only a connect made under a capture of a cut or stopped gate is refused; one cut and forgotten is open
// again, and a thread that captures nothing is never touched.
TEST(SocketGateTest, shouldRefuseAConnectOnlyUnderACutOrStoppedGate)
{
    AttachPeer silent(AttachPeer::Mode::Silent);
    ASSERT_NE(silent.port(), 0);
    const struct {
        const char* what;
        std::function<void(SocketGate&)> before;
        bool capture;
        bool refused;
    } cases[] = {
        {"no capture, gate stopped", [](SocketGate& g) { g.stop(); }, false, false},
        {"an open gate", [](SocketGate&) {}, true, false},
        {"a cut gate", [](SocketGate& g) { g.cut(); }, true, true},
        {"a stopped gate", [](SocketGate& g) { g.stop(); }, true, true},
        {"cut, then forgotten", [](SocketGate& g) { g.cut(); g.forget(); }, true, false},
        {"stopped, then forgotten", [](SocketGate& g) { g.stop(); g.forget(); }, true, true},
    };
    for (const auto& c : cases) {
        SocketGate gate;
        c.before(gate);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = sorvelin::test::LoopbackAddress(silent.port());
        int result = 0;
        int error = 0;
        {
            std::optional<SocketGate::Capture> capture;
            if (c.capture)
                capture.emplace(gate);
            errno = 0;
            result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            error = errno;
        }
        EXPECT_EQ(result == -1 && error == ECONNABORTED, c.refused) << c.what << ": " << result << " " << error;
        EXPECT_EQ(gate.descriptor() >= 0, c.capture && !c.refused) << c.what;
        ::close(fd);
    }
}

// Runs `call` on a thread of its own and returns its error once it has ended; should it not end within a
// minute, `unstick` is run (a broken link then ends it) and the test fails.
Error errorOnThread(const std::function<void()>& call, const std::function<void()>& whileRunning,
                    const std::function<void()>& unstick)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    Error error{QString()};
    std::thread worker([&] {
        error = errorOf(call);
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    whileRunning();
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, 60s, [&] { return done; })) {
            ADD_FAILURE() << "the call was still running a minute later";
            lock.unlock();
            unstick();
        }
    }
    worker.join();
    return error;
}

// Waits until `ready` holds; a bound keeps a broken case from hanging the suite.
void waitFor(const std::function<bool()>& ready, const char* what)
{
    for (int i = 0; i < 6000 && !ready(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ready()) << what;
}

// An attach is watched like every call: one whose server stops answering halfway (stopped while it
// answered) is cut after three connect timeouts and a second, reported as no answer (not as a server that dropped
// it), and leaves no socket of its own behind.
TEST_F(ShopDatabase, shouldCutAnAttachWhoseServerStopsAnsweringHalfway)
{
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    relay.setMode(sorvelin::relay::Mode::StallAfterFirstAnswer);
    connection.setPort(relay.port());
    connection.setConnectTimeout(1);
    const Error cut = errorOnThread([&] { connection.open(); }, [] {},
                                    [&] { relay.setMode(sorvelin::relay::Mode::Reset); });
    EXPECT_TRUE(cut.hasCode(sorvelin::db::kNoAnswer)) << cut.message().toStdString();
    EXPECT_FALSE(sorvelin::db::IsAttachDropped(cut)) << cut.message().toStdString();
    EXPECT_GE(relay.exchanges(), 1u) << "the attach was answered once before the server stopped";
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.socketDescriptor(), -1);
    EXPECT_TRUE(socketsTo(relay.port()).empty()) << "a socket of the cut attach was left open";

    relay.setMode(sorvelin::relay::Mode::Pass);
    EXPECT_EQ(productOf(connection, QStringLiteral("8690000000028")), 1) << "the next attach goes through";
    EXPECT_EQ(socketsTo(relay.port()).size(), 2u) << "fbclient's socket and the connection's own descriptor";
    connection.close();
    EXPECT_TRUE(socketsTo(relay.port()).empty());
}

// stop() from another thread ends a call or an attach that would otherwise wait without a limit, at once:
// a query on a link gone silent with no call limit, an attach the server stopped answering halfway, an
// attach to a listener that never speaks. Every later call fails at once too, and close() does not talk.
TEST_F(ShopDatabase, shouldEndWhatIsInFlightWhenStoppedFromAnotherThread)
{
    enum class Stall { SilentLink, StoppedMidAttach, ListenerNeverSpeaks };
    const struct {
        const char* what;
        Stall stall;
    } cases[] = {
        {"a query on a silent link, no call limit", Stall::SilentLink},
        {"an attach the server stopped answering", Stall::StoppedMidAttach},
        {"an attach to a listener that never speaks", Stall::ListenerNeverSpeaks},
    };
    for (const auto& c : cases) {
        sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
        AttachPeer peer(AttachPeer::Mode::Silent);
        Connection stopped;
        sorvelin::test::PointAtTestServer(stopped, db_->path());
        stopped.setPort(c.stall == Stall::ListenerNeverSpeaks ? peer.port() : relay.port());
        stopped.setConnectTimeout(60); // only the stop may end it
        std::function<bool()> inFlight = [] { return true; };
        if (c.stall == Stall::SilentLink) {
            stopped.open();
            relay.setMode(sorvelin::relay::Mode::Silent);
        } else if (c.stall == Stall::StoppedMidAttach) {
            relay.setMode(sorvelin::relay::Mode::StallAfterFirstAnswer);
            inFlight = [&] { return relay.exchanges() >= 1; };
        } else {
            inFlight = [&] { return peer.attaches() >= 1; };
        }
        const Error error = errorOnThread(
            [&] {
                if (c.stall == Stall::SilentLink)
                    productOf(stopped, QStringLiteral("8690000000028"));
                else
                    stopped.open();
            },
            [&] {
                waitFor(inFlight, c.what);
                stopped.stop();
            },
            [&] { relay.setMode(sorvelin::relay::Mode::Reset); });
        EXPECT_TRUE(error.hasCode(sorvelin::db::kNoAnswer)) << c.what << ": " << error.message().toStdString();
        EXPECT_FALSE(stopped.connected()) << c.what;
        const Error later = errorOf([&] { stopped.open(); });
        EXPECT_TRUE(later.hasCode(sorvelin::db::kNoAnswer)) << c.what << ": " << later.message().toStdString();
        stopped.close();
        EXPECT_TRUE(socketsTo(relay.port()).empty()) << c.what;
    }
}

// On a link whose round trip is 600 ms (300 ms each way: a satellite, a poor mobile link), the calls get
// the room the attach showed they need: the connection opens, prepares and answers, where a fixed 1 s limit
// cut every first prepare (its transaction and the prepare are two round trips). A call the silent link
// leaves unanswered is still cut.
TEST_F(ShopDatabase, shouldFitTheCallLimitToASlowLink)
{
    sorvelin::relay::Relay relay(static_cast<std::uint16_t>(testServer().port));
    relay.setDelay(300ms);
    connection.setPort(relay.port());
    connection.setCallTimeout(1000ms);
    connection.setConnectTimeout(5);
    connection.setOpenOnQuery(false);
    connection.prepareOnOpen({QString::fromLatin1(kBarcodeSql)});
    connection.open();
    EXPECT_EQ(connection.preparedStatementCount(), 1) << "the prepare on open was not cut";
    EXPECT_GE(connection.callLimit(), 1800ms) << "three round trips at least";
    EXPECT_EQ(productOf(connection, QStringLiteral("8690000000028")), 1);

    relay.setMode(sorvelin::relay::Mode::Silent);
    const Error cut = errorOnThread([&] { productOf(connection, QStringLiteral("8690000000028")); }, [] {},
                                    [&] { relay.setMode(sorvelin::relay::Mode::Reset); });
    EXPECT_TRUE(cut.hasCode(sorvelin::db::kNoAnswer)) << cut.message().toStdString();
    connection.close();

    // A fast link keeps the limit it was given.
    relay.setDelay(0us);
    relay.setMode(sorvelin::relay::Mode::Pass);
    connection.open();
    EXPECT_EQ(connection.callLimit(), 1000ms);
    connection.close();
}

} // namespace
