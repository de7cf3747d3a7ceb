// SPDX-License-Identifier: MIT
// Owners for fbclient's interface objects, and the translation of its status vectors into sorvelin::Error.
#pragma once

#include "core/Error.h"

#include <firebird/Interface.h>
#include <utility>

namespace sorvelin::db::fb {

Firebird::IMaster* Master() noexcept;

// How an owner lets go of what it holds: most fbclient objects are released, IStatus and IXpbBuilder are
// disposed.
struct ReleaseObject {
    template <typename T> static void drop(T* object) noexcept { object->release(); }
};
struct DisposeObject {
    template <typename T> static void drop(T* object) noexcept { object->dispose(); }
};

// Owns one fbclient object and lets go of it by Drop when the owner goes or takes another.
template <typename T, typename Drop> class Owner final {
public:
    Owner() noexcept = default;
    explicit Owner(T* object) noexcept : p_(object) {}
    ~Owner() { reset(); }
    Owner(Owner&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Owner& operator=(Owner&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    void reset(T* object = nullptr) noexcept
    {
        if (p_)
            Drop::drop(p_);
        p_ = object;
    }
    void forget() noexcept { p_ = nullptr; }

private:
    T* p_ = nullptr;
};

// Owns one reference to an fbclient object (attachment, transaction, statement, cursor, metadata...).
// close()/free()/commit()/detach() release the object themselves when they succeed, so the owner must
// forget() it then; whatever is still held when the owner goes (after an error, say) is released.
template <typename T> using Ref = Owner<T, ReleaseObject>;
template <typename T> using Disposable = Owner<T, DisposeObject>;

using Status = Disposable<Firebird::IStatus>;
using Xpb = Disposable<Firebird::IXpbBuilder>;

Status NewStatus();

// The calls that end an object's life: on success the owner lets go, on failure it keeps the object
// for release().
template <typename T> void CloseAndForget(Ref<T>& object, Firebird::ThrowStatusWrapper& status)
{
    object->close(&status);
    object.forget();
}
template <typename T> void FreeAndForget(Ref<T>& object, Firebird::ThrowStatusWrapper& status)
{
    object->free(&status);
    object.forget();
}
void CommitAndForget(Ref<Firebird::ITransaction>& transaction, Firebird::ThrowStatusWrapper& status);
void DetachAndForget(Ref<Firebird::IAttachment>& attachment, Firebird::ThrowStatusWrapper& status);

// The server's formatted message and the first isc code of the status vector.
Error ToError(Firebird::IStatus* status);
inline Error ToError(const Firebird::FbException& failure)
{
    return ToError(failure.getStatus());
}

// True when any code of the status vector says the link to the server is gone.
bool LinkLost(Firebird::IStatus* status) noexcept;

// The connect string fbclient understands: "host/port:path", an IPv6 address in brackets.
QString ConnectString(const QString& host, int port, const QString& path);

} // namespace sorvelin::db::fb
