// SPDX-License-Identifier: MIT
// Owners for fbclient's interface objects, and the translation of its status vectors into sorvelin::Error.
#pragma once

#include "platform/Error.h"

#include <firebird/Interface.h>
#include <utility>

namespace sorvelin::db::fb {

Firebird::IMaster* Master() noexcept;

// Owns one reference to an fbclient object (attachment, transaction, statement, cursor, metadata...).
// close()/free()/commit()/detach() release the object themselves when they succeed, so the owner must
// forget() it then; whatever is still held when the owner goes (after an error, say) is released.
template <typename T> class Ref final {
public:
    Ref() noexcept = default;
    explicit Ref(T* object) noexcept : p_(object) {}
    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    void reset(T* object = nullptr) noexcept
    {
        if (p_)
            p_->release();
        p_ = object;
    }
    void forget() noexcept { p_ = nullptr; }

private:
    T* p_ = nullptr;
};

// IStatus and IXpbBuilder are disposed rather than released.
template <typename T> class Disposable final {
public:
    Disposable() noexcept = default;
    explicit Disposable(T* object) noexcept : p_(object) {}
    ~Disposable()
    {
        if (p_)
            p_->dispose();
    }
    Disposable(Disposable&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Disposable& operator=(Disposable&& other) noexcept
    {
        if (this != &other) {
            if (p_)
                p_->dispose();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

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
