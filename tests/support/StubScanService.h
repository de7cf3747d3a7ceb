// SPDX-License-Identifier: MIT
// A scan service that answers when the test says: for the screen model and the views above it, without
// a store. The opening's outcome, the headings and the data folder are the test's to set.
#pragma once

#include "core/Error.h"
#include "core/ScanService.h"

#include <QStringList>

#include <optional>

namespace sorvelin::test {

class StubScanService : public ScanService {
public:
    StubScanService()
    {
        headings_.Baslik = {QStringLiteral("Satış"), QStringLiteral("F1"), QStringLiteral("F2"),
                            QStringLiteral("F3"),    QStringLiteral("F4"), QStringLiteral("F5")};
        headings_.Goster = {true, true, true, true, true, true};
    }

    bool dataFolder = true;
    OpeningOutcome outcome{true, QString(), false};
    std::optional<Error> headingsFail;
    QStringList scanned;
    int prepares = 0;
    int headingLoads = 0;

    bool hasDataFolder() const override { return dataFolder; }
    void beginConnecting() override {}
    bool connectsDone() const override { return true; }
    OpeningOutcome finishConnecting() override { return outcome; }
    const TFiyatBasGos& loadHeadings() override
    {
        ++headingLoads;
        if (headingsFail)
            throw *headingsFail;
        return headings_;
    }
    const TFiyatBasGos& headings() const override { return headings_; }
    QString priceMask() const override { return PriceMask(2); }
    void prepare() override { ++prepares; }
    void scan(const QString& code) override { scanned << code; }

    void answer(const ScanAnswer& a) { Q_EMIT answered(a); }
    void restore() { Q_EMIT restored(); }

private:
    TFiyatBasGos headings_;
};

} // namespace sorvelin::test
