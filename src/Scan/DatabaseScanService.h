// SPDX-License-Identifier: MIT
// The scan service over the shop's store: the price headings, the [Terazi] settings and the decimals
// read once, the lookup of a scan, and the retry of a scan that met a lost link.
#pragma once

#include "core/ScanService.h"
#include "core/PriceSettings.h"
#include "core/Shop.h"
#include "core/TeraziSettings.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>

namespace sorvelin {

class LastKnownPrices;
class SettingsFile;

// What the scan service takes of the settings file: the price settings, the scales' labels, and
// [DatabaseName] yoklama.
struct ScanSettings {
    PriceSettings prices;
    terazi::TeraziSettings scales;
    int linkCheckSeconds = 0;
};
ScanSettings ScanSettingsFrom(const SettingsFile& file);
// From the file as it is now; a file the reader refuses gives the defaults (the opening says why).
ScanSettings ReadScanSettings();

class Error;

class DatabaseScanService final : public ScanService {
    Q_OBJECT
public:
    // A scan waiting for a reconnect is answered Unavailable after this, and again when the attempt ends.
    static constexpr std::chrono::milliseconds kNoticeAfter{800};

    // The store's parts outlive the service.
    DatabaseScanService(ShopLink& link, ProductSource& products, HeadingsSource& headings,
                        const ScanSettings& settings, QObject* parent = nullptr);

    bool hasDataFolder() const override;
    void beginConnecting() override;
    bool connectsDone() const override;
    OpeningOutcome finishConnecting() override;
    const TFiyatBasGos& loadHeadings() override;
    const TFiyatBasGos& headings() const override { return rules_.headings; }
    QString priceMask() const override { return rules_.mask; }
    // The decimals the mask writes (fiyathanesi).
    int priceDecimals() const { return rules_.decimals; }
    void prepare() override;
    void scan(const QString& code) override;

    // Scans waiting for a reconnect to end.
    std::size_t waitingScans() const { return waiting_.size(); }

    // [Sorvelin] cevrimdisi: every answer of the store is kept in store, and a scan the server cannot
    // answer because the link is lost (a server away, a call cut by the watchdog) shows what was kept of
    // it, LastKnown. store outlives the service; null: off, as without the setting.
    void keepLastKnown(LastKnownPrices* store);

    // [DatabaseName] yoklama: seconds without a scan after which the station asks the server a trivial
    // question, so a link that died while it sat idle is noticed (and healed, and the band shown) before
    // the next customer scans. fbclient sets no keepalive timers of its own: Linux's defaults take over
    // two hours. Absent or 0: no such question.
    int linkCheckSeconds() const { return linkCheck_.interval() / 1000; }
    // One check now, as the idle timer makes it.
    void checkLink();

private:
    struct Scan {
        QString code;
        QElapsedTimer took;
        bool noticeGiven = false;
    };
    void run(Scan scan);
    std::optional<ProductRecord> find(const QString& code);
    void fail(const Scan& scan, const Error& error);
    ScanAnswer unavailable(const QString& code, const Error& why) const;
    void reconnectEnded(bool connected);
    void giveNotice();

    ShopLink& link_;
    ProductSource& products_;
    HeadingsSource& headingsSource_;
    terazi::TeraziSettings scales_;
    PriceSettings prices_;
    ViewRules rules_;
    bool headingsLoaded_ = false;
    LastKnownPrices* lastKnown_ = nullptr;
    std::deque<Scan> waiting_;
    QTimer noticeTimer_;
    QTimer linkCheck_;
};

} // namespace sorvelin
