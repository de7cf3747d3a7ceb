// SPDX-License-Identifier: MIT
// The data module as the shop's store: the link, the product source and the headings, each a call or two
// on the firm database.
#pragma once

#include "core/Shop.h"

class TDM;

namespace sorvelin {

class TdmShop final : public ShopLink, public ProductSource, public HeadingsSource {
    Q_OBJECT
public:
    // dm outlives the store.
    explicit TdmShop(TDM& dm, QObject* parent = nullptr);

    TDM& dataModule() { return dm_; }

    bool hasDataFolder() const override;
    void startConnecting() override;
    bool connectsDone() const override;
    bool finishConnecting() override;
    bool usable() override;
    bool healing() const override;
    void startHealing() override;
    void noteError(const Error& error) override;
    Error lastError() const override;
    void prepare() override;
    void ping() override;

    std::optional<ProductRecord> find(const QString& code) override;
    TFiyatBasGos loadHeadings(std::chrono::milliseconds reconnect, const PriceSettings& file) override;

private:
    TDM& dm_;
};

} // namespace sorvelin
