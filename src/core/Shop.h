// SPDX-License-Identifier: MIT
// What the station asks of the shop's store, in parts, so that each user takes only the part it needs:
// the scan service a product source, the link and the headings; the settings dialog the headings. The
// data module stands behind all three on the shop floor; tests hand in memory what a server would hold.
#pragma once

#include "core/Error.h"
#include "core/Headings.h"
#include "core/PriceSettings.h"
#include "core/ProductView.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace sorvelin {

class ProductSource {
public:
    virtual ~ProductSource() = default;
    // The stored record of code (trimmed); nothing when the shop has none. Throws sorvelin::Error when
    // the store cannot answer.
    virtual std::optional<ProductRecord> find(const QString& code) = 0;
};

class HeadingsSource {
public:
    virtual ~HeadingsSource() = default;
    // The captions and show flags: file's, then the shop's constants row's (MergeHeadings). A closed link
    // is given up to `reconnect` to open again first. Throws sorvelin::Error when the row cannot be read.
    virtual TFiyatBasGos loadHeadings(std::chrono::milliseconds reconnect, const PriceSettings& file) = 0;
};

// The link to the store: the opening's connects, a loss and its healing. Every call returns at once; an
// attempt to link again runs elsewhere and ends with reconnectAttemptEnded.
class ShopLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A data folder is set: without one the opening connects nothing.
    virtual bool hasDataFolder() const = 0;
    // The opening's connects, started once; done() says they have ended, and ready() whether the firm
    // database is open after them.
    virtual void startConnecting() = 0;
    virtual bool connectsDone() const = 0;
    virtual bool finishConnecting() = 0;
    // Open now; when not, an attempt to link again is asked for (or woken) and false comes back.
    virtual bool usable() = 0;
    // An attempt to link again is under way or waiting for its turn.
    virtual bool healing() const = 0;
    virtual void startHealing() = 0;
    // A call met a lost link: the link counts as down from now on.
    virtual void noteError(const Error& error) = 0;
    // Why the link is down, or the last call failed.
    virtual Error lastError() const = 0;
    // Readies what a scan needs, so the first scan costs what every scan does.
    virtual void prepare() = 0;
    // A trivial question, to notice a link that died while idle. Throws sorvelin::Error.
    virtual void ping() = 0;

Q_SIGNALS:
    // The link is back after a loss or a failed opening.
    void restored();
    // An attempt to link again has ended: connected or not.
    void attemptEnded(bool connected);
};

} // namespace sorvelin
