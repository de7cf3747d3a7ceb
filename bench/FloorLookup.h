// SPDX-License-Identifier: MIT
// The station's lookup statement through bare fbclient, prepared once and executed once per scan: what
// the database and the wire cost with nothing of ours in between. The older two-query lookup is kept
// beside it as a reference for slow links. Uses no project code.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct FbTarget {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string path; // database path as the server sees it
};

// What a lookup reads, kept so the compiler cannot drop the reads.
struct FloorRow {
    bool found = false;
    std::int32_t stokId = 0;
    std::string barcodeType;
    std::string unit;
    std::int32_t priceChoice = 0;
    double ownPrice = 0;
    std::string name;
    std::int32_t currency = 0;
    double prices[6] = {};
};

class FloorLookup {
public:
    // Attaches with the station's transaction (read only, read committed) and prepares the statements.
    explicit FloorLookup(const FbTarget& target);
    ~FloorLookup();
    FloorLookup(const FloorLookup&) = delete;
    FloorLookup& operator=(const FloorLookup&) = delete;

    // The barcode row joined to its card: one round trip.
    void lookup(const std::string& barcode, FloorRow& out);
    // Barcode row, then product card: two round trips.
    void lookupTwoQueries(const std::string& barcode, FloorRow& out);

    // Up to `count` barcodes of W_BARKOD picked uniformly (reservoir), and the number of rows seen.
    std::vector<std::string> sampleBarcodes(std::size_t count, std::mt19937_64& random,
                                            std::uint64_t* rowsSeen);
    std::int64_t scalar(const std::string& sql);

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// Attaches without doing anything, to hold a database file open as a shop's accounting program does.
class HeldAttachment {
public:
    explicit HeldAttachment(const FbTarget& target);
    ~HeldAttachment();
    HeldAttachment(const HeldAttachment&) = delete;
    HeldAttachment& operator=(const HeldAttachment&) = delete;

private:
    void* attachment_ = nullptr;
};

} // namespace bench
