// SPDX-License-Identifier: MIT
#include "platform/FbHandles.h"

#include "platform/Database.h"

#include <algorithm>
#include <array>

namespace sorvelin::db {

bool isValueTooLong(const Error& error) noexcept
{
    return std::any_of(error.codes().begin(), error.codes().end(),
                       [](long code) { return code == isc_arith_except || code == isc_string_truncation; });
}

bool isConnectionLost(long code) noexcept
{
    switch (code) {
    case isc_network_error:       // Unable to complete network request to host
    case isc_net_read_err:        // Error reading data from the connection
    case isc_net_write_err:       // Error writing data to the connection
    case isc_net_connect_err:     // Failed to establish a connection
    case isc_net_server_shutdown: // the server went down under the attachment
    case isc_lost_db_connection:  // connection lost to database
    case isc_conn_lost:
    case isc_att_shutdown:  // connection shutdown (killed, or the server stopping)
    case isc_shutdown:      // database shutdown
    case isc_bad_db_handle: // the attachment is already gone
        return true;
    default:
        return false;
    }
}

namespace fb {

Firebird::IMaster* master() noexcept
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Status newStatus()
{
    return Status(master()->getStatus());
}

void commitAndForget(Ref<Firebird::ITransaction>& transaction, Firebird::ThrowStatusWrapper& status)
{
    transaction->commit(&status);
    transaction.forget();
}

void detachAndForget(Ref<Firebird::IAttachment>& attachment, Firebird::ThrowStatusWrapper& status)
{
    attachment->detach(&status);
    attachment.forget();
}

namespace {

// Calls fn with each isc code of the error vector, until it returns true.
template <typename Fn> bool anyCode(Firebird::IStatus* status, Fn fn)
{
    if (!status || !(status->getState() & Firebird::IStatus::STATE_ERRORS))
        return false;
    for (const intptr_t* v = status->getErrors(); v && *v != isc_arg_end;) {
        switch (*v) {
        case isc_arg_gds:
            if (fn(static_cast<long>(v[1])))
                return true;
            v += 2;
            break;
        case isc_arg_cstring:
            v += 3;
            break;
        default:
            v += 2;
            break;
        }
    }
    return false;
}

} // namespace

Error toError(Firebird::IStatus* status)
{
    std::vector<long> codes;
    anyCode(status, [&codes](long code) {
        codes.push_back(code);
        return false;
    });
    const long first = codes.empty() ? 0 : codes.front();
    std::array<char, 2048> text{};
    const unsigned length = master()->getUtilInterface()->formatStatus(text.data(), text.size(), status);
    QString message =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<size_t>(length, text.size())))
            .trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Veritabanı hatası (kod %1)").arg(first);
    return Error(message, first, std::move(codes));
}

bool linkLost(Firebird::IStatus* status) noexcept
{
    return anyCode(status, [](long code) { return isConnectionLost(code); });
}

QString connectString(const QString& host, int port, const QString& path)
{
    QString name = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('[')))
        name = QLatin1Char('[') + name + QLatin1Char(']');
    if (port > 0)
        name += QLatin1Char('/') + QString::number(port);
    return name + QLatin1Char(':') + path;
}

} // namespace fb
} // namespace sorvelin::db
