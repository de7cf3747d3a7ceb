// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include "platform/Database.h"
#include "core/Error.h"
#include "platform/FbHandles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace sorvelin::test {

namespace fb = sorvelin::db::fb;
using Firebird::FbException;
using Firebird::ThrowStatusWrapper;

namespace {

// Supplies tests with databases on the Firebird server that environment variables name, and with a
// separate server that a test may stop or kill. testServer reads the address once; TempDatabase
// makes a folder below that server's root, creates the file through the server and runs the schema
// in it. OwnServer starts, stops and restarts its server through a script, but kills it by a
// signal to the PID found in its folder. TempDatabase turns Firebird failures into Error.
QString requiredEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw Error(QStringLiteral("%1 is not set: the database tests need the private Firebird server "
                                   "(scripts/fbserver.sh start DIR PASSWORD) and its address in "
                                   "SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR")
                        .arg(QString::fromLatin1(name)));
    return value;
}

// Host and user have defaults, while port, password and folder must be set, and an empty value
// counts as not set. The root is made absolute because paths built from it are handed to the
// server, which is another process.
FbServer readServer()
{
    FbServer server;
    server.host = qEnvironmentVariable("SORVELIN_TEST_FB_HOST", QStringLiteral("127.0.0.1"));
    bool ok = false;
    server.port = requiredEnv("SORVELIN_TEST_FB_PORT").toInt(&ok);
    if (!ok || server.port <= 0)
        throw Error(QStringLiteral("SORVELIN_TEST_FB_PORT is not a port number"));
    server.user = qEnvironmentVariable("SORVELIN_TEST_FB_USER", QStringLiteral("SYSDBA"));
    server.password = requiredEnv("SORVELIN_TEST_FB_PASSWORD");
    server.root = QDir(requiredEnv("SORVELIN_TEST_FB_DIR")).absolutePath();
    return server;
}

// Splits a script into statements at ';' outside comments and string literals.
QStringList splitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const auto flush = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    };
    // Comments are dropped, literals are copied whole, and a ';' met elsewhere ends a statement.
    // For example "a; -- x;y", a line break and "b" give the two statements "a" and "b".
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        if (c == u'-' && next == u'-') {
            const qsizetype end = script.indexOf(u'\n', i);
            // Stops on the line break, which the loop's ++i then steps over. The newline added in
            // its place keeps the words on both sides apart. A comment that ends the script ends
            // the scan.
            i = end < 0 ? n : end;
            current += u'\n';
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            // Lands on the closing '/', so the loop goes on just after it. The search began at i +
            // 2, so the star of the opening mark cannot also serve as the closing one.
            i = end < 0 ? n : end + 1;
            current += u' ';
        } else if (c == u'\'' || c == u'"') {
            // In 'it''s;' the first quote found after the opening one is followed by another, so
            // the search resumes behind the pair and finds the real end. The ';' inside is copied
            // with the literal and splits nothing.
            qsizetype end = script.indexOf(c, i + 1);
            // a doubled quote is part of the literal
            while (end >= 0 && end + 1 < n && script[end + 1] == c)
                end = script.indexOf(c, end + 2);
            if (end < 0)
                end = n - 1;
            current += script.mid(i, end - i + 1);
            i = end;
        } else if (c == u';') {
            flush();
        } else {
            current += c;
        }
    }
    // The last statement needs no ';' after it. Blank statements were already left out by flush.
    flush();
    return statements;
}

QByteArray serverPath(const QString& path)
{
    const FbServer& server = testServer();
    return db::fb::ConnectString(server.host, server.port, path).toUtf8();
}

fb::Xpb loginDpb(ThrowStatusWrapper& status)
{
    const FbServer& server = testServer();
    fb::Xpb dpb(
        fb::Master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, server.user.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_password, server.password.toUtf8().constData());
    // Matches run, which sends the statement text as UTF-8.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    return dpb;
}

fb::Ref<Firebird::IAttachment> attach(ThrowStatusWrapper& status, const QString& path)
{
    fb::Xpb dpb = loginDpb(status);
    const QByteArray name = serverPath(path);
    fb::Ref<Firebird::IProvider> provider(fb::Master()->getDispatcher());
    return fb::Ref<Firebird::IAttachment>(provider->attachDatabase(
        &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

// Runs the statements in one transaction when together is set, else each in its own.
void run(ThrowStatusWrapper& status, Firebird::IAttachment* attachment, const QStringList& statements,
         bool together)
{
    fb::Ref<Firebird::ITransaction> transaction;
    for (const QString& statement : statements) {
        // Started on demand, so an empty list starts no transaction. This relies on
        // CommitAndForget leaving the reference empty: with together unset, the next statement
        // then gets a new transaction. The schema runs that way because Firebird lets later
        // statements use a new table only after its creation is committed.
        if (!transaction)
            transaction.reset(attachment->startTransaction(&status, 0, nullptr));
        const QByteArray sql = statement.toUtf8();
        try {
            attachment->execute(&status, transaction.get(), static_cast<unsigned>(sql.size()),
                                sql.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
        } catch (const FbException& failure) {
            // The failing statement is added to the message, since a schema holds many. The result
            // is an Error and no longer an FbException, so it passes the callers' FbException
            // handlers unchanged.
            const Error error = fb::ToError(failure);
            throw Error(error.message() + QStringLiteral("\nin: ") + statement, error.code());
        }
        if (!together)
            fb::CommitAndForget(transaction, status);
    }
    if (transaction)
        fb::CommitAndForget(transaction, status);
}

void createDatabase(const QString& path, const QStringList& schema)
{
    fb::Status statusObject = fb::NewStatus();
    ThrowStatusWrapper status(statusObject.get());
    try {
        fb::Xpb dpb = loginDpb(status);
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&status, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        dpb->insertInt(&status, isc_dpb_page_size, 8192);
        // Turns forced writes off: the server need not wait for the disk on each write, which is
        // faster and costs only durability that a throwaway database does not need.
        dpb->insertInt(&status, isc_dpb_force_write, 0);
        const QByteArray name = serverPath(path);
        fb::Ref<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        fb::Ref<Firebird::IAttachment> attachment(provider->createDatabase(
            &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
        run(status, attachment.get(), schema, false);
        fb::DetachAndForget(attachment, status);
    } catch (const FbException& failure) {
        throw Error(QStringLiteral("Cannot create the test database %1: %2")
                        .arg(path, fb::ToError(failure).message()));
    }
}

} // namespace

const FbServer& testServer()
{
    // Initialised at the first call, so a test that needs no database needs no environment
    // variables either. If readServer throws, the static stays uninitialised and the next call
    // tries again.
    static const FbServer server = readServer();
    return server;
}

QStringList shopSchema()
{
    // The file is read and split once per process; later calls return the kept list. A failed read
    // throws and is tried again at the next call.
    static const QStringList statements = [] {
        QFile file(QStringLiteral(SORVELIN_SHOP_SCHEMA));
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the shop schema %1: %2")
                            .arg(file.fileName(), file.errorString()));
        return splitStatements(QString::fromUtf8(file.readAll()));
    }();
    return statements;
}

TempDatabase::TempDatabase(const QString& fileName, const QStringList& schema)
{
    const QString parent = testServer().root + QStringLiteral("/dbs");
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Cannot create %1").arg(parent));
    // A unique folder for each object lets several databases share the file name FIRMA1.FDB on one
    // server.
    QTemporaryDir dir(parent + QStringLiteral("/db-XXXXXX"));
    if (!dir.isValid())
        throw Error(QStringLiteral("Cannot create a folder under %1: %2").arg(parent, dir.errorString()));
    // dir is a local object and would delete the folder when the constructor returns. From here on
    // the folder is this class's to remove.
    dir.setAutoRemove(false);
    folder_ = dir.path();
    path_ = folder_ + QLatin1Char('/') + fileName;
    try {
        createDatabase(path_, schema);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder has to
        // be removed here.
        QDir(folder_).removeRecursively();
        throw;
    }
}

TempDatabase::~TempDatabase()
{
    // The server closes a file when its last attachment goes; a test that still holds one only keeps
    // the unlinked file alive until then.
    QDir(folder_).removeRecursively();
}

QString TempDatabase::folder() const
{
    return folder_;
}

QString TempDatabase::path() const
{
    return path_;
}

// The sibling has no owner of its own; its file goes when the destructor removes the folder.
void TempDatabase::createSibling(const QString& fileName, const QStringList& schema) const
{
    createDatabase(folder_ + QLatin1Char('/') + fileName, schema);
}

void TempDatabase::execute(const QStringList& statements) const
{
    fb::Status statusObject = fb::NewStatus();
    ThrowStatusWrapper status(statusObject.get());
    try {
        fb::Ref<Firebird::IAttachment> attachment = attach(status, path_);
        // All statements share one transaction, committed after the last, so a failing one leaves
        // none of the earlier ones committed.
        run(status, attachment.get(), statements, true);
        fb::DetachAndForget(attachment, status);
    } catch (const FbException& failure) {
        throw fb::ToError(failure);
    }
}

namespace {

QString runServerScript(const QStringList& arguments)
{
    QProcess script;
    script.start(QStringLiteral(SORVELIN_SERVER_SCRIPT), arguments);
    const bool finished = script.waitForFinished(120000);
    const QString out = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    // A script that cannot be started, runs past 120 seconds, crashes or exits with a code other
    // than 0 ends in an Error carrying its error output.
    if (!finished || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw sorvelin::Error(
            QStringLiteral("fbserver.sh %1 failed: %2")
                .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(script.readAllStandardError())));
    return out;
}

} // namespace

// The Id128 form is 32 hex digits without braces or hyphens, and the first 16 become the password.
// It therefore needs no quoting as a script argument.
OwnServer::OwnServer() : password_(QUuid::createUuid().toString(QUuid::Id128).left(16))
{
    // The port is the first word the script prints: "3051 ready" would give 3051. Text that is not
    // a number gives 0.
    port_ = runServerScript({QStringLiteral("start"), dir_.path(), password_})
                .split(QLatin1Char(' '))
                .value(0)
                .toInt();
}

OwnServer::~OwnServer()
{
    // A destructor is noexcept by default, so an exception leaving it would end the whole test
    // program.
    try {
        stop();
    } catch (...) {
        // The folder goes with the object; a server that would not stop is killed by its PID file's loss.
    }
}

void OwnServer::stop()
{
    runServerScript({QStringLiteral("stop"), dir_.path()});
}

void OwnServer::kill()
{
    QFile pidFile(dir_.path() + QStringLiteral("/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no pid file of the test's own server");
    const pid_t pid = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
    pidFile.close();
    // A pid of 0 would signal the test's own process group and -1 every process it may signal, so
    // neither may reach the call. A process that is already gone also returns here.
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return;
    // Gone, or a zombie that nobody has reaped yet: either way it no longer serves.
    for (int i = 0; i < 1000; ++i) {
        // Polls up to 1000 times with 10 ms between, so about ten seconds at most, and then
        // returns in any case.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray fields = stat.readAll();
        // The line reads like "42 (name) Z 1 ...", and the name may itself hold spaces or
        // brackets. The last ')' is thus the one sure mark, with the state letter two characters
        // after it.
        const qsizetype close = fields.lastIndexOf(')');
        if (close >= 0 && fields.mid(close + 2, 1) == "Z")
            return;
        ::usleep(10000);
    }
}

void OwnServer::restart()
{
    // port_ is not read again, so port() still gives the number from the first start.
    runServerScript({QStringLiteral("restart"), dir_.path()});
}

// Sets the address and login only; opening the connection is left to the caller.
void PointAtTestServer(sorvelin::db::Connection& connection, const QString& path)
{
    const auto& server = testServer();
    connection.setServer(server.host);
    connection.setPort(server.port);
    connection.setUsername(server.user);
    connection.setPassword(server.password);
    connection.setDatabase(path);
}

} // namespace sorvelin::test
