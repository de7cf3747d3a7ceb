// SPDX-License-Identifier: MIT
#include "platform/Connection.h"

#include "platform/DatabaseErrors.h"
#include "platform/DatabaseImpl.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <utility>

namespace sorvelin::db {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

namespace {

// The station only reads. A read-only read-committed transaction is pre-committed in Firebird 3, so
// keeping it open for the life of the connection pins no transaction counter on the shop database.
constexpr unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};

// fbclient gives up on a silent server a little before its connect timeout's full seconds.
constexpr std::chrono::milliseconds kSilentMargin{500};

// The two refusals a station with sifreleme=E meets, in words that name the setting.
Error encryptionRefusal(const Error& error)
{
    if (IsEncryptionRefused(error))
        return Error(QStringLiteral("Sunucu şifreli bağlantı sunmuyor; sifreleme=E ayarı şifresiz bağlantıya "
                                    "izin vermez."),
                     error.code(), error.codes());
    if (error.hasCode(isc_login))
        return Error(QStringLiteral("Kullanıcı adı veya şifre kabul edilmedi; sifreleme=E ayarıyla yalnızca "
                                    "Srp ile tanımlı kullanıcılar bağlanabilir."),
                     error.code(), error.codes());
    return error;
}

// fbclient takes SIGINT and SIGTERM over on its first attach and then ignores them, so a station told
// to stop (logout, systemctl stop) would go on running. The process keeps its own dispositions: those
// it had before any attach, so that attaches running at once on two threads cannot save and restore
// fbclient's handlers in place of the process's.
class KeepStopSignals {
public:
    KeepStopSignals() noexcept { (void)originals(); }
    ~KeepStopSignals()
    {
        const Dispositions& saved = originals();
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &saved[i], nullptr);
    }
    KeepStopSignals(const KeepStopSignals&) = delete;
    KeepStopSignals& operator=(const KeepStopSignals&) = delete;

private:
    static constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};
    using Dispositions = std::array<struct sigaction, 2>;
    static const Dispositions& originals() noexcept
    {
        static const Dispositions saved = [] {
            Dispositions d{};
            for (std::size_t i = 0; i < kSignals.size(); ++i)
                sigaction(kSignals[i], nullptr, &d[i]);
            return d;
        }();
        return saved;
    }
};

} // namespace

QString UnresolvablePathReason(const QString& path)
{
    // The server expands a leading "~" and resolves "." and ".." by itself, not as this machine's kernel
    // does: a path judged here could still loop there (a missing folder, "..", then a loop), and a 3.0
    // server dies on it. Such a path is never needed for a data folder.
    const QStringList parts = path.split(u'/');
    const bool stepsAround =
        path.startsWith(u'/') && (parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral("..")));
    if (path.startsWith(u'~') || stepsAround)
        return QStringLiteral("Veritabanı yolu çözülemiyor: yol \"~\" ile başlayamaz, \".\" ya da \"..\" "
                              "içeremez (%1). Ayarlardaki veritabanı klasörünü düzeltin.")
            .arg(path);
    if (!path.startsWith(u'/'))
        return {};
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return {};
    // Only what no file system of this machine could ever resolve; a path missing here may well
    // exist where the server looks.
    switch (errno) {
    case ELOOP:
        return QStringLiteral("Veritabanı yolu çözülemiyor: yoldaki sembolik bağlantılar bir döngü oluşturuyor "
                              "(%1). Ayarlardaki veritabanı klasörünü düzeltin.")
            .arg(path);
    case ENAMETOOLONG:
        return QStringLiteral("Veritabanı yolu çözülemiyor: yol ya da yoldaki bir ad bu sistem için çok uzun. "
                              "Ayarlardaki veritabanı klasörünü düzeltin.");
    default:
        return {};
    }
}

std::shared_ptr<const detail::ParsedSql> Connection::Impl::parse(const QString& sql)
{
    auto it = parsed.constFind(sql);
    if (it != parsed.constEnd())
        return *it;
    auto result = std::make_shared<const detail::ParsedSql>(detail::ParseSql(sql));
    parsed.insert(sql, result);
    return result;
}

void Connection::Impl::open()
{
    if (attachment)
        return;
    if (gate.stopped())
        throw stoppedError();
    // A 3.0 server aborts on a user name over 31 bytes, taking every client down with it; whatever the
    // server cannot take is refused here, before anything is sent.
    if (username.toUtf8().size() > kMaxUserNameBytes)
        throw Error(QStringLiteral("Kullanıcı adı en fazla %1 bayt olabilir; ayarlardaki ad %2 bayt.")
                        .arg(kMaxUserNameBytes)
                        .arg(username.toUtf8().size()),
                    kRefusedSetting);
    if (port < 1 || port > 65535)
        throw Error(
            QStringLiteral("Sunucu portu 1 ile 65535 arasında olmalı; ayarlardaki port %1.").arg(port),
            kRefusedSetting);
    if (database.toUtf8().size() > kMaxDatabasePathBytes)
        throw Error(QStringLiteral("Veritabanı yolu en fazla %1 bayt olabilir; ayarlardaki yol %2 bayt.")
                        .arg(kMaxDatabasePathBytes)
                        .arg(database.toUtf8().size()),
                    kRefusedSetting);
    if (const QString why = UnresolvablePathReason(database); !why.isEmpty())
        throw Error(why, kRefusedSetting);
    const KeepStopSignals keepStopSignals;
    const auto attachStarted = std::chrono::steady_clock::now();
    const auto attachLimit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(connectTimeout) * detail::kAttachLimitTimeouts + detail::kAttachMargin);
    ThrowStatusWrapper st(status());
    try {
        // The socket fbclient connects on this thread is the gate's to cut; the attach is watched as every
        // call is, so a server that stops answering in the middle of it (stopped, or its link gone silent)
        // cannot hold this thread.
        const detail::SocketGate::Capture capture(gate);
        const Watched watched(*this, attachLimit);
        fb::Ref<Firebird::IProvider> provider(fb::Master()->getDispatcher());
        fb::Xpb dpb(
            fb::Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&st, isc_dpb_user_name, username.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(&st, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        if (requireEncryption) {
            // Legacy_Auth makes no key to encrypt with; and a clear wire is refused, not fallen back to.
            dpb->insertString(&st, isc_dpb_auth_plugin_list, "Srp");
            dpb->insertString(&st, isc_dpb_config, "WireCrypt = Required");
        }
        dpb->insertInt(&st, isc_dpb_connect_timeout, connectTimeout);
        const QByteArray name = fb::ConnectString(server, port, database).toUtf8();
        attachment.reset(
            provider->attachDatabase(&st, name.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st)));
    } catch (const FbException& failure) {
        Error error = fb::ToError(failure);
        const bool cut = std::exchange(cutOff, false) || gate.isCut();
        // fbclient has closed its socket; the gate's descriptor goes too.
        dropLink();
        if (cut)
            throw gate.stopped() ? stoppedError()
                                 : Error(QStringLiteral("Sunucu %1 sn içinde bağlantıyı kurmadı; bağlantı kesildi.")
                                             .arg(attachLimit.count() / 1000),
                                         kNoAnswer, withCode(kNoAnswer, error));
        // A silent server is refused the same way, but only once the connect timeout has run out; a
        // refusal well before it means the server closed the link on the attach, as one that crashed does.
        const auto took = std::chrono::steady_clock::now() - attachStarted;
        if (error.hasCode(isc_connect_reject) && !IsEncryptionRefused(error) &&
            took < std::chrono::seconds(connectTimeout) - kSilentMargin) {
            std::vector<long> codes = error.codes();
            codes.insert(codes.begin(), kAttachDropped);
            error = Error(error.message(), error.code(), std::move(codes));
        }
        throw requireEncryption ? encryptionRefusal(error) : error;
    }
    attachTook = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - attachStarted);
    if (preparedOnNextOpen)
        prepareAhead(*std::exchange(preparedOnNextOpen, std::nullopt));
    else
        prepareAhead();
}

Error Connection::Impl::stoppedError()
{
    return Error(QStringLiteral("Bağlantı kapatılıyor; sunucuya yapılan çağrı kesildi."), kNoAnswer);
}

std::vector<long> Connection::Impl::withCode(long code, const Error& error)
{
    std::vector<long> codes = error.codes();
    codes.insert(codes.begin(), code);
    return codes;
}

Error Connection::Impl::failed(const FbException& failure, bool* lost)
{
    Error error = fb::ToError(failure);
    // Cut by the watchdog, or by a stop from another thread.
    const bool cut = std::exchange(cutOff, false) || gate.isCut();
    const bool gone = cut || fb::LinkLost(failure.getStatus());
    if (cut)
        error = gate.stopped() ? stoppedError()
                               : Error(QStringLiteral("Sunucu %1 ms içinde yanıt vermedi; bağlantı kesildi.")
                                           .arg(callLimit().count()),
                                       kNoAnswer, withCode(kNoAnswer, error));
    if (gone)
        dropLink();
    if (lost)
        *lost = gone;
    return error;
}

// Each transaction start is a round trip: a connection that never queries (FIRMALAR.FDB) never pays it.
ITransaction* Connection::Impl::ensureTransaction(ThrowStatusWrapper& st)
{
    if (!transaction)
        transaction.reset(attachment->startTransaction(&st, sizeof kTpb, kTpb));
    return transaction.get();
}

void Connection::Impl::prepareAhead()
{
    prepareAhead(preparedOnOpen);
}

void Connection::Impl::prepareAhead(const QStringList& sqls)
{
    for (const QString& sql : sqls) {
        ThrowStatusWrapper st(status());
        try {
            const Watched watched(*this);
            if (cache.count(sql) == 0)
                acquire(sql, parse(sql), nullptr, st);
        } catch (const FbException& failure) {
            bool lost = false;
            Error error = failed(failure, &lost);
            if (lost)
                throw error;
            // A missing table or column is the query's to report, when it runs.
        } catch (const Error&) {
        }
    }
}

void Connection::Impl::dropQueries(bool closeCursors) noexcept
{
    for (auto& [text, list] : cache) {
        for (auto& entry : list) {
            if (entry->user)
                detail::DropCursor(*entry->user, closeCursors);
        }
    }
}

void Connection::Impl::close() noexcept
{
    // A stopped connection does not talk: its socket is already shut down, and the server, seeing it
    // end, frees the attachment and its read-only transaction by itself.
    if (!attachment || gate.stopped()) {
        dropLink();
        return;
    }
    ThrowStatusWrapper st(status());
    try {
        const Watched watched(*this);
        dropQueries(true);
        for (auto& [text, list] : cache) {
            for (auto& entry : list)
                fb::FreeAndForget(entry->statement, st);
        }
        cache.clear();
        if (transaction)
            fb::CommitAndForget(transaction, st);
        fb::DetachAndForget(attachment, st);
    } catch (const FbException&) {
        // The server could not be told; whatever is left is released below.
    }
    dropLink();
}

void Connection::Impl::dropLink() noexcept
{
    dropQueries(false);
    cache.clear(); // releases statements and metadata before the attachment goes
    transaction.reset();
    attachment.reset();
    // fbclient has let go of its socket on this thread: the gate's own descriptor of it goes last.
    gate.forget();
}

detail::CachedStatement* Connection::Impl::acquire(const QString& sql,
                                                   const std::shared_ptr<const detail::ParsedSql>& parsedSql,
                                                   Query::Impl* user, ThrowStatusWrapper& st)
{
    auto& list = cache[sql];
    for (auto& entry : list) {
        if (!entry->user) {
            entry->user = user;
            return entry.get();
        }
    }
    auto entry = std::make_unique<detail::CachedStatement>();
    entry->sql = parsedSql;
    entry->statement.reset(attachment->prepare(
        &st, ensureTransaction(st), static_cast<unsigned>(parsedSql->positional.size()),
        parsedSql->positional.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
    ++prepares;
    entry->inMeta.reset(entry->statement->getInputMetadata(&st));
    entry->outMeta.reset(entry->statement->getOutputMetadata(&st));
    entry->inputs = detail::Describe(entry->inMeta.get(), st);
    entry->inputLength = entry->inMeta ? entry->inMeta->getMessageLength(&st) : 0;
    if (entry->inputs.size() != parsedSql->marker.size())
        throw Error(QStringLiteral("Parametre sayısı uyuşmuyor: %1 yerine %2")
                        .arg(parsedSql->marker.size())
                        .arg(entry->inputs.size()));
    auto layout = std::make_shared<detail::Layout>();
    layout->columns = detail::Describe(entry->outMeta.get(), st);
    layout->messageLength = entry->outMeta ? entry->outMeta->getMessageLength(&st) : 0;
    for (unsigned i = 0; i < layout->columns.size(); ++i) {
        const QString alias = QString::fromUtf8(entry->outMeta->getAlias(&st, i));
        layout->names.append(alias);
        const QString key = alias.toUpper();
        if (!layout->byName.contains(key))
            layout->byName.insert(key, static_cast<int>(i));
    }
    entry->layout = std::move(layout);
    entry->user = user;
    list.push_back(std::move(entry));
    return list.back().get();
}

Connection::Connection() : d_(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    close();
}

void Connection::setServer(const QString& server)
{
    d_->server = server;
}
void Connection::setDatabase(const QString& path)
{
    d_->database = path;
}
void Connection::setUsername(const QString& user)
{
    d_->username = user;
}
void Connection::setPassword(const QString& password)
{
    d_->password = password;
}
void Connection::setPort(int port)
{
    d_->port = port;
}
QString Connection::server() const
{
    return d_->server;
}
QString Connection::database() const
{
    return d_->database;
}
QString Connection::username() const
{
    return d_->username;
}
int Connection::port() const
{
    return d_->port;
}
void Connection::setRequireEncryption(bool required)
{
    d_->requireEncryption = required;
}
bool Connection::requireEncryption() const
{
    return d_->requireEncryption;
}

void Connection::open()
{
    d_->open();
}

void Connection::prepareOnOpen(const QStringList& sqls)
{
    d_->preparedOnOpen = sqls;
}

void Connection::prepareNow()
{
    if (d_->attachment)
        d_->prepareAhead();
}

void Connection::prepareOnNextOpenInstead(const QStringList& sqls)
{
    d_->preparedOnNextOpen = sqls;
}

void Connection::setCallTimeout(std::chrono::milliseconds limit)
{
    d_->callTimeout = limit;
}

void Connection::setConnectTimeout(int seconds)
{
    d_->connectTimeout = seconds;
}

void Connection::setOpenOnQuery(bool open)
{
    d_->openOnQuery = open;
}

void Connection::close() noexcept
{
    d_->close();
}

void Connection::stop() noexcept
{
    d_->gate.stop();
}

std::chrono::milliseconds Connection::callLimit() const noexcept
{
    return d_->callLimit();
}

int Connection::socketDescriptor() const noexcept
{
    return d_->gate.descriptor();
}

bool Connection::connected() const noexcept
{
    return static_cast<bool>(d_->attachment);
}

QString Connection::connectString() const
{
    return fb::ConnectString(d_->server, d_->port, d_->database);
}

int Connection::preparedStatementCount() const noexcept
{
    int count = 0;
    for (const auto& [text, list] : d_->cache)
        count += static_cast<int>(list.size());
    return count;
}

quint64 Connection::prepareCount() const noexcept
{
    return d_->prepares;
}

} // namespace sorvelin::db
