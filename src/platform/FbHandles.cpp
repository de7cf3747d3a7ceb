// SPDX-License-Identifier: MIT
#include "platform/FbHandles.h"

#include "platform/Database.h"

#include <algorithm>
#include <array>

namespace sorvelin::db {

namespace fb {

// Turns fbclient's status vectors into sorvelin::Error, ends the life of its handles and builds
// connect strings. One master interface, fetched on the first call and kept, supplies both new
// status objects and the message formatter. ToError and LinkLost walk the error vector through the
// same helper: a callback that returns false sees every code, one that returns true ends the walk.
Firebird::IMaster* Master() noexcept
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Status NewStatus()
{
    return Status(Master()->getStatus());
}

void CommitAndForget(Ref<Firebird::ITransaction>& transaction, Firebird::ThrowStatusWrapper& status)
{
    transaction->commit(&status);
    transaction.forget();
}

void DetachAndForget(Ref<Firebird::IAttachment>& attachment, Firebird::ThrowStatusWrapper& status)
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
            // A counted string takes three slots (tag, length, pointer) and the other entries two;
            // a step of two here would read the pointer as the next tag.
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

Error ToError(Firebird::IStatus* status)
{
    std::vector<long> codes;
    anyCode(status, [&codes](long code) {
        codes.push_back(code);
        return false;
    });
    const long first = codes.empty() ? 0 : codes.front();
    std::array<char, 2048> text{};
    // The length is capped at the buffer's 2048 bytes before the text is read from it.
    const unsigned length = Master()->getUtilInterface()->formatStatus(text.data(), text.size(), status);
    QString message =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<size_t>(length, text.size())))
            .trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Veritabanı hatası (kod %1)").arg(first);
    return Error(message, first, std::move(codes));
}

bool LinkLost(Firebird::IStatus* status) noexcept
{
    return anyCode(status, [](long code) { return IsConnectionLost(code); });
}

QString ConnectString(const QString& host, int port, const QString& path)
{
    QString name = host.isEmpty() ? QStringLiteral("localhost") : host;
    // Brackets keep the colons of an IPv6 address apart from the one before the path: "::1", 3050
    // and "/d/a.fdb" give "[::1]/3050:/d/a.fdb". A port of 0 or less is left out.
    if (name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('[')))
        name = QLatin1Char('[') + name + QLatin1Char(']');
    if (port > 0)
        name += QLatin1Char('/') + QString::number(port);
    return name + QLatin1Char(':') + path;
}

} // namespace fb
} // namespace sorvelin::db
