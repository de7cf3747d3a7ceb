// SPDX-License-Identifier: MIT
// The shop's store in memory, for tests of what stands above it (the scan service, the screen model, the
// settings dialog) without a server: products by code, the headings, and a link the test takes down,
// and whose attempts to come back it ends by hand.
#pragma once

#include "core/Shop.h"

#include <QHash>

namespace sorvelin::test {

class FakeShop final : public ShopLink, public ProductSource, public HeadingsSource {
    Q_OBJECT
public:
    // For the [DatabaseName] of a station whose store is this: nothing listens there, and nothing connects.
    static constexpr int kNoServerPort = 1;

    // An error as the data layer reports a lost link.
    static Error linkLost();

    QHash<QString, ProductRecord> products;
    // The shop's constants row; as an empty one reads, the list prices' flags are off.
    ShopHeadings shopHeadings{{}, {std::nullopt, false, false, false, false, false}};
    bool dataFolder = true;
    bool opens = true;         // the opening's connects open the firm database
    bool connectsEnd = true;   // the opening's connects have ended
    std::optional<Error> headingsFail; // loadHeadings throws this
    std::optional<Error> findFail;     // find throws this, the link up (a table missing, say)

    // The server goes away: every call fails with a lost link until back().
    void down() { up_ = false; }
    // The server is there again; the link stays down until an attempt ends connected.
    void back() { up_ = true; }
    // Ends the attempt under way: connected when the server is up.
    void endAttempt();

    int finds() const { return finds_; }
    int prepares() const { return prepares_; }
    int pings() const { return pings_; }
    int attemptsAsked() const { return attemptsAsked_; }
    bool connected() const { return connected_; }

    bool hasDataFolder() const override { return dataFolder; }
    void startConnecting() override { started_ = true; }
    bool connectsDone() const override { return connectsEnd; }
    bool finishConnecting() override;
    bool usable() override;
    bool healing() const override { return healing_; }
    void startHealing() override;
    void noteError(const Error& error) override;
    Error lastError() const override { return lastError_; }
    void prepare() override { ++prepares_; }
    void ping() override;

    std::optional<ProductRecord> find(const QString& code) override;
    // The shop's row is `shop`; the file's settings go over it as on the shop floor.
    TFiyatBasGos loadHeadings(std::chrono::milliseconds reconnect, const PriceSettings& file) override;

private:
    bool up_ = true;
    bool started_ = false;
    bool connected_ = false;
    bool healing_ = false;
    Error lastError_{QString()};
    int finds_ = 0;
    int prepares_ = 0;
    int pings_ = 0;
    int attemptsAsked_ = 0;
};

} // namespace sorvelin::test
