// SPDX-License-Identifier: MIT
// The scan service over the data module: the price headings, the [Terazi] settings and the decimals
// read once, the lookup of a scan, and the retry of a scan that met a lost link.
#pragma once

#include "Scan/ScanService.h"
#include "Terazi/TeraziSettings.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <deque>

class TDM;

namespace sorvelin {

class Error;

class DatabaseScanService final : public ScanService {
    Q_OBJECT
public:
    // A scan waiting for a reconnect is answered Unavailable after this, and again when the attempt ends.
    static constexpr std::chrono::milliseconds kNoticeAfter{800};

    // Reads the decimals, the campaign price's row and the [Terazi] section now; dm outlives the service.
    explicit DatabaseScanService(TDM& dm, QObject* parent = nullptr);

    bool hasDataFolder() const override;
    void beginConnecting() override;
    bool connectsDone() const override;
    OpeningOutcome finishConnecting() override;
    const TFiyatBasGos& loadHeadings() override;
    const TFiyatBasGos& headings() const override { return headings_; }
    QString priceMask() const override { return mask_; }
    void prepare() override;
    void scan(const QString& code) override;

    // Scans waiting for a reconnect to end.
    std::size_t waitingScans() const { return waiting_.size(); }

private:
    struct Scan {
        QString code;
        QElapsedTimer took;
        bool noticeGiven = false;
    };
    void run(Scan scan);
    void fail(const Scan& scan, const Error& error);
    void reconnectEnded(bool connected);
    void giveNotice();

    TDM& dm_;
    terazi::TeraziSettings scales_;
    int decimals_ = 2;
    std::size_t campaignRow_ = 0;
    QString mask_;
    TFiyatBasGos headings_;
    std::deque<Scan> waiting_;
    QTimer noticeTimer_;
};

} // namespace sorvelin
