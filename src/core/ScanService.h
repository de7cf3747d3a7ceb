// SPDX-License-Identifier: MIT
// What the screen model asks of the shop, and all it asks: the opening's connects and headings, and a
// code in, an answer out. The model is handed this interface; tests hand it a stub.
#pragma once

#include "core/Headings.h"
#include "core/ProductView.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace sorvelin {

// A scan's final outcome, for monitoring. LastKnown: the database could not answer, and what this station
// read of the product before was shown ([Sorvelin] cevrimdisi).
enum class ScanResult { Found, NotFound, Error, LastKnown };

struct ScanAnswer {
    enum class Kind {
        Found,       // product holds what to show
        NotFound,    // neither the code nor a scale label it may be names a product
        Unavailable, // the database could not answer; problem says why
        // The link to the database is what failed (problem says why), and product is what this station
        // read of it at readAt ([Sorvelin] cevrimdisi).
        LastKnown,
    };
    Kind kind = Kind::NotFound;
    QString code; // as scanned, trimmed
    ProductView product;
    QString problem;
    QDateTime readAt; // LastKnown: when the product was read, in UTC
};

struct OpeningOutcome {
    bool ready = false;
    QString message;               // the start-up message when not ready
    bool waitingForServer = false; // the server did not answer: restored() will come once it does
};

class ScanService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The opening, in its order: a data folder is set; the connects begin when the window shows and
    // run while it paints; once they have ended, their outcome. Their end posts an event to the window's
    // thread, so the opening may sleep in the event loop until connectsDone() says yes.
    virtual bool hasDataFolder() const = 0;
    virtual void beginConnecting() = 0;
    virtual bool connectsDone() const = 0;
    virtual OpeningOutcome finishConnecting() = 0;
    // Loads the price headings from the settings and the shop; throws sorvelin::Error when the shop's
    // row cannot be read.
    virtual const TFiyatBasGos& loadHeadings() = 0;
    virtual const TFiyatBasGos& headings() const = 0;
    // The number mask of prices, from the decimals setting.
    virtual QString priceMask() const = 0;
    // Once the window is ready: readies what a scan needs, so the first scan costs what every scan does.
    virtual void prepare() = 0;

    // Answers code (trimmed, not empty) through answered(): before returning when the database answers
    // at once; when a lost link is being made again, once that attempt ends. Answers come in the order
    // of the scans. A scan that waits long is answered Unavailable meanwhile, and again once it ends.
    virtual void scan(const QString& code) = 0;

Q_SIGNALS:
    void answered(const sorvelin::ScanAnswer& answer);
    // The link to the shop database is back after a loss or a failed opening.
    void restored();
    // Each scan once, when its outcome is final: for monitoring.
    void scanFinished(const QString& code, sorvelin::ScanResult result, double seconds);
};

} // namespace sorvelin
