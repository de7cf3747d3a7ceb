// SPDX-License-Identifier: MIT
#include "support/FakeShop.h"

#include <ibase.h>

namespace sorvelin::test {

Error FakeShop::linkLost()
{
    return Error(QStringLiteral("Error writing data to the connection."), isc_net_write_err);
}

bool FakeShop::finishConnecting()
{
    connected_ = started_ && opens && up_;
    if (!connected_)
        lastError_ = linkLost();
    return connected_;
}

bool FakeShop::usable()
{
    if (connected_)
        return true;
    startHealing();
    return false;
}

void FakeShop::startHealing()
{
    if (!healing_)
        ++attemptsAsked_;
    healing_ = true;
}

void FakeShop::noteError(const Error& error)
{
    lastError_ = error;
    connected_ = false;
}

void FakeShop::endAttempt()
{
    healing_ = false;
    connected_ = up_;
    Q_EMIT attemptEnded(connected_);
    if (connected_)
        Q_EMIT restored();
}

void FakeShop::ping()
{
    ++pings_;
    if (!up_)
        throw linkLost();
}

std::optional<ProductRecord> FakeShop::find(const QString& code)
{
    if (findFail)
        throw *findFail;
    if (!up_)
        throw linkLost();
    ++finds_;
    const auto row = products.constFind(code);
    if (row == products.constEnd())
        return std::nullopt;
    return *row;
}

TFiyatBasGos FakeShop::loadHeadings(std::chrono::milliseconds, const PriceSettings& file)
{
    if (headingsFail)
        throw *headingsFail;
    if (!up_)
        throw linkLost();
    return MergeHeadings(file, shopHeadings);
}

} // namespace sorvelin::test

#include "moc_FakeShop.cpp"
