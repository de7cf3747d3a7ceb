// SPDX-License-Identifier: MIT
#include "platform/DatabaseErrors.h"

#include <firebird/Interface.h>

#include <algorithm>

namespace sorvelin::db {

bool IsEncryptionRefused(const Error& error) noexcept
{
    return error.hasCode(isc_wirecrypt_incompatible) || error.hasCode(isc_miss_wirecrypt) ||
           error.hasCode(isc_wirecrypt_key) || error.hasCode(isc_wirecrypt_plugin);
}

bool IsValueTooLong(const Error& error) noexcept
{
    return std::any_of(error.codes().begin(), error.codes().end(),
                       [](long code) { return code == isc_arith_except || code == isc_string_truncation; });
}

bool IsAttachDropped(const Error& error) noexcept
{
    return error.hasCode(kAttachDropped);
}

bool IsLinkLost(const Error& error) noexcept
{
    return std::any_of(error.codes().begin(), error.codes().end(),
                       [](long code) { return IsConnectionLost(code); });
}

QString ProblemText(const Error& error)
{
    const auto has = [&error](long code) { return error.hasCode(code); };
    if (has(kRefusedSetting) || has(kServerResting) || IsEncryptionRefused(error))
        return error.message();
    if (has(kNoAnswer))
        return QStringLiteral("Sunucu yanıt vermiyor.");
    if (has(kAttachDropped))
        return QStringLiteral("Sunucu bağlanırken bağlantıyı kesti.");
    if (has(isc_login))
        return QStringLiteral("Kullanıcı adı veya şifre sunucuca kabul edilmedi.");
    if (has(isc_dsql_relation_err) || has(isc_dsql_field_err))
        return QStringLiteral("Veritabanında beklenen bir tablo veya sütun yok.");
    if (has(isc_io_error) || has(isc_io_open_err))
        return QStringLiteral("Veritabanı dosyası bulunamadı veya açılamadı.");
    if (IsHostUnknown(error))
        return QStringLiteral("Sunucunun adı bulunamadı.");
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_connect_reject) || has(kNotConnected))
        return QStringLiteral("Sunucuya bağlanılamıyor.");
    if (IsLinkLost(error))
        return QStringLiteral("Sunucuyla bağlantı koptu.");
    return QStringLiteral("Veritabanı hatası (kod %1).").arg(error.code());
}

bool IsHostUnknown(const Error& error) noexcept
{
    return error.hasCode(isc_net_lookup_err) || error.hasCode(isc_host_unknown);
}

bool IsLoginRefused(const Error& error) noexcept
{
    return error.hasCode(isc_login);
}

bool IsConnectionLost(long code) noexcept
{
    switch (code) {
    case isc_network_error:       // Unable to complete network request to host
    case isc_net_read_err:        // Error reading data from the connection
    case isc_net_write_err:       // Error writing data to the connection
    case isc_net_connect_err:     // Failed to establish a connection
    case isc_connect_reject:      // no answer to the handshake within the connect timeout
    case isc_net_server_shutdown: // the server went down under the attachment
    case isc_lost_db_connection:  // connection lost to database
    case isc_conn_lost:
    case isc_att_shutdown:  // connection shutdown (killed, or the server stopping)
    case isc_shutdown:      // database shutdown
    case isc_bad_db_handle: // the attachment is already gone
    case kNoAnswer:         // cut off by the call watchdog
    case kNotConnected:
    case kAttachDropped:
    case kServerResting: // the server is there, but left alone for a while
        return true;
    default:
        return false;
    }
}

} // namespace sorvelin::db
