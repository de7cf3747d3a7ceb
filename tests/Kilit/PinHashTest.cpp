// SPDX-License-Identifier: MIT
// The stored PIN hash: its form, the check against right, wrong and damaged values, and its place in
// dvayarlar.ini. Deriving a key is slow on purpose, so one hash made once serves every case.
#include "Kilit/PinHash.h"
#include "core/Error.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <stop_token>

using sorvelin::kilit::CheckPin;
using sorvelin::kilit::HashPin;
using sorvelin::kilit::IsValidPin;
using sorvelin::kilit::PinState;
using sorvelin::kilit::StoredPinState;

namespace {

// Tied to the literal in storedHash(): changing one without the other fails every case that
// expects a match.
const QString kHashedPin = QStringLiteral("2468");

// "2468" hashed by Python's hashlib.pbkdf2_hmac (salt 0x10..0x1f, 100,000 iterations): a value made by
// another implementation of the same standard must check, and every case below can start from it
// without paying for a derivation of its own.
const QString& storedHash()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and does not depend on the order in which globals are initialised.
    static const QString hash = QStringLiteral(
        "pbkdf2-sha256$100000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls=");
    return hash;
}

// Index 0 is the scheme, 1 the iteration count, 2 the salt and 3 the key. The separator occurs in
// neither digits nor base64, so the split gives exactly four parts. Each call returns a new list
// that the caller may change.
QStringList parts()
{
    return storedHash().split(u'$');
}

// Swaps one part and keeps the others as they were, so a refusal can only come from that part. The
// index must be 0 to 3.
QString withPart(int index, const QString& value)
{
    QStringList p = parts();
    p[index] = value;
    return p.join(u'$');
}

// One base64 character changed to another, so the value still decodes to the same length.
QString flippedBase64(int index)
{
    QString b64 = parts()[index];
    // An 'A' becomes 'B' and anything else becomes 'A', so the text always changes. The third
    // character lies well before the padding of both salt and key, which keeps the decoded length.
    b64[2] = b64[2] == u'A' ? u'B' : u'A';
    return withPart(index, b64);
}

// Gives well-formed base64 of the wrong length. 31, 32 and 33 bytes all encode to 44 characters,
// so keyShort and keyLong can only be told from a real key by counting the decoded bytes.
QString base64OfBytes(int count)
{
    return QString::fromLatin1(QByteArray(count, '\x5a').toBase64());
}

TEST(PinHash, shouldWriteSelfDescribingFormWithFreshSalt)
{
    const QString first = HashPin(kHashedPin);
    const QString second = HashPin(kHashedPin);
    // 16 bytes of salt encode to 24 characters and 32 bytes of key to 44. Those lengths would also
    // fit 17 or 33 bytes, so the decoded sizes are checked separately below.
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$([0-9]+)\\$([A-Za-z0-9+/=]{24})\\$([A-Za-z0-9+/=]{44})$"));
    const auto match = form.match(first);
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    // A lower bound, not an exact count: HashPin may use more iterations without breaking this
    // test, but fewer would fall below the floor that stored values must meet.
    EXPECT_GE(match.captured(1).toInt(), 100'000);
    EXPECT_EQ(QByteArray::fromBase64(match.captured(2).toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(match.captured(3).toLatin1()).size(), 32);
    EXPECT_FALSE(first.contains(kHashedPin));
    EXPECT_TRUE(CheckPin(first, kHashedPin));
    // The same PIN twice gives another salt and so another value.
    EXPECT_NE(second.split(u'$')[2], match.captured(2));
    EXPECT_NE(second, first);
}

TEST(PinHash, shouldRefuseToHashAnInvalidPin)
{
    // The refusal must be an exception. An empty string as the answer would read as NoPin once
    // stored.
    EXPECT_THROW(HashPin(QStringLiteral("123")), sorvelin::Error);
    EXPECT_THROW(HashPin(QStringLiteral("12a4")), sorvelin::Error);
}

struct PinCase {
    const char* name;
    QString pin;
    bool valid;
};
void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class PinValidity : public ::testing::TestWithParam<PinCase> {};

// QChar::isDigit also accepts the Arabic-Indic and full-width digits in the table, so a check
// built on it would fail here. The case with a trailing blank shows that the text is not trimmed
// first.
TEST_P(PinValidity, shouldAcceptOnlyFourToTwelveAsciiDigits)
{
    EXPECT_EQ(IsValidPin(GetParam().pin), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    PinHash, PinValidity,
    ::testing::Values(PinCase{"four", QStringLiteral("0000"), true},
                      PinCase{"twelve", QStringLiteral("123456789012"), true},
                      PinCase{"empty", QString(), false}, PinCase{"three", QStringLiteral("123"), false},
                      PinCase{"thirteen", QStringLiteral("1234567890123"), false},
                      PinCase{"letter", QStringLiteral("12a4"), false},
                      PinCase{"blank", QStringLiteral("1234 "), false},
                      PinCase{"sign", QStringLiteral("-1234"), false},
                      PinCase{"arabicIndicDigits", QStringLiteral("\u0661\u0662\u0663\u0664"), false},
                      PinCase{"fullWidthDigits", QStringLiteral("\uFF11\uFF12\uFF13\uFF14"), false}),
    [](const auto& param) { return std::string(param.param.name); });

// A stored value (made from the one hash), what is typed, and what must come of it.
struct CheckCase {
    const char* name;
    // A function rather than a string, so the damaged value is built when its test runs and not
    // while the table is being filled.
    std::function<QString()> stored;
    QString typed;
    bool accepted;
    // Tells only whether the stored text is well formed. Set with accepted false is normal: a
    // changed salt still parses, but no longer matches the PIN.
    PinState state;
};
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class PinCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PinCheck, shouldAcceptOnlyTheRightPinAgainstAnIntactHash)
{
    // Built once, so both checks and their failure messages speak of the same text.
    const QString stored = GetParam().stored();
    EXPECT_EQ(CheckPin(stored, GetParam().typed), GetParam().accepted) << stored.toStdString();
    EXPECT_EQ(StoredPinState(stored), GetParam().state) << stored.toStdString();
}

const auto intact = [] { return storedHash(); };

// The state separates damage that still parses from damage that does not. An iteration count of
// 100001 is in range, so it is Set and merely derives another key, while 99999 is Unreadable.
// 4294967396 is 2^32 + 100, which a 32-bit wrap would turn into 100. A leading zero is refused
// although the number is the same. The base64 cases need strict decoding, because
// QByteArray::fromBase64 by default skips foreign characters and does not insist on padding.
INSTANTIATE_TEST_SUITE_P(
    PinHash, PinCheck,
    ::testing::Values(
        CheckCase{"rightPin", intact, kHashedPin, true, PinState::Set},
        CheckCase{"wrongPin", intact, QStringLiteral("2469"), false, PinState::Set},
        CheckCase{"rightPinWithMoreDigits", intact, QStringLiteral("24680"), false, PinState::Set},
        CheckCase{"emptyTyped", intact, QString(), false, PinState::Set},
        CheckCase{"tooShortTyped", intact, QStringLiteral("246"), false, PinState::Set},
        CheckCase{"tooLongTyped", intact, QStringLiteral("2468024680246"), false, PinState::Set},
        CheckCase{"nonDigitTyped", intact, QStringLiteral("24a8"), false, PinState::Set},
        CheckCase{"emptyStored", [] { return QString(); }, kHashedPin, false, PinState::NoPin},
        CheckCase{"pinInTheClear", [] { return kHashedPin; }, kHashedPin, false, PinState::Unreadable},
        CheckCase{"otherScheme", [] { return withPart(0, QStringLiteral("pbkdf2-sha1")); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"partMissing", [] { return parts().mid(0, 3).join(u'$'); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"partExtra", [] { return storedHash() + QStringLiteral("$AAAA"); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"saltTampered", [] { return flippedBase64(2); }, kHashedPin, false, PinState::Set},
        CheckCase{"keyTampered", [] { return flippedBase64(3); }, kHashedPin, false, PinState::Set},
        CheckCase{"iterationsTampered", [] { return withPart(1, QString::number(parts()[1].toInt() + 1)); },
                  kHashedPin, false, PinState::Set},
        CheckCase{"iterationsBelowFloor", [] { return withPart(1, QStringLiteral("99999")); }, kHashedPin, false,
                  PinState::Unreadable},
        // Deriving with these would hold the station for minutes to hours: refused before any work.
        CheckCase{"iterationsAboveCeiling", [] { return withPart(1, QStringLiteral("10000001")); }, kHashedPin,
                  false, PinState::Unreadable},
        CheckCase{"iterationsIntMax", [] { return withPart(1, QStringLiteral("2147483647")); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"iterationsOverflow", [] { return withPart(1, QStringLiteral("4294967396")); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"iterationsNegative", [] { return withPart(1, QStringLiteral("-100000")); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"iterationsLeadingZero", [] { return withPart(1, QStringLiteral("0") + parts()[1]); }, kHashedPin,
                  false, PinState::Unreadable},
        CheckCase{"iterationsNotANumber", [] { return withPart(1, QStringLiteral("çok")); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"saltBadBase64", [] { return withPart(2, QStringLiteral("!!!!!!!!!!!!!!!!!!!!!!==")); },
                  kHashedPin, false, PinState::Unreadable},
        CheckCase{"saltUnpadded", [] { return withPart(2, parts()[2].remove(u'=')); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"saltShort", [] { return withPart(2, base64OfBytes(15)); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"saltEmpty", [] { return withPart(2, QString()); }, kHashedPin, false, PinState::Unreadable},
        CheckCase{"keyShort", [] { return withPart(3, base64OfBytes(31)); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"keyLong", [] { return withPart(3, base64OfBytes(33)); }, kHashedPin, false,
                  PinState::Unreadable},
        CheckCase{"keyBadBase64", [] { return withPart(3, parts()[3].replace(5, 1, u'*')); }, kHashedPin, false,
                  PinState::Unreadable}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PinHash, shouldKeepOnlyTheHashInTheSettingsFile)
{
    // Has to exist before the calls below: reading and writing the PIN hash take no path, yet they
    // must work on this station's file.
    sorvelin::test::TempStation station;
    // Starts without an [Ekran] section, so the write has to add one and still keep the Server
    // line.
    station.writeSettings(QStringLiteral("[DatabaseName]\nServer=127.0.0.1\n"));
    // Ten digits in a row are very unlikely to turn up by chance in random base64, so finding them
    // in the file would mean the PIN itself was written.
    const QString pin = QStringLiteral("9876543210");
    const QString hash = HashPin(pin);

    sorvelin::kilit::WriteSettingsPinHash(hash);

    // The hash contains '$' and '=' and may contain '+' and '/'; all of them must come back from
    // the INI file unchanged.
    EXPECT_EQ(sorvelin::kilit::ReadSettingsPinHash(), hash);
    EXPECT_TRUE(CheckPin(sorvelin::kilit::ReadSettingsPinHash(), pin));
    const QString file = station.readSettings();
    // Looks at the raw text: the hash must stand unquoted and unescaped, directly below its
    // section header.
    EXPECT_TRUE(file.contains(QStringLiteral("[Ekran]\nayarsifresi=") + hash)) << file.toStdString();
    EXPECT_FALSE(file.contains(pin)) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("Server=127.0.0.1")));

    // An empty value is how a PIN is removed, matching what PinEditor gives when clearing is
    // ticked.
    sorvelin::kilit::WriteSettingsPinHash(QString());
    EXPECT_EQ(StoredPinState(sorvelin::kilit::ReadSettingsPinHash()), PinState::NoPin);
}

TEST(PinHash, shouldReadNoPinFromAStationWithoutTheKey)
{
    sorvelin::test::TempStation station;
    // The section is there but the key is not. That must count as NoPin, not Unreadable, or a
    // station that never had a PIN would look damaged.
    station.writeSettings(QStringLiteral("[Ekran]\nkiosk=E\n"));
    EXPECT_EQ(StoredPinState(sorvelin::kilit::ReadSettingsPinHash()), PinState::NoPin);
}

} // namespace

namespace {

// Known answers of PBKDF2-HMAC-SHA256 (RFC 7914, section 11: the first 32 bytes), and the stored hash's.
struct DeriveCase {
    const char* name;
    QByteArray password;
    QByteArray salt;
    // May lie below 100,000, as the first two cases do: the floor applies to stored values, not to
    // DeriveKey itself.
    int iterations;
    // Written in lower case, because QByteArray::toHex gives lower case and the comparison is
    // exact.
    QByteArray keyHex;
};
void PrintTo(const DeriveCase& c, std::ostream* os)
{
    *os << c.name;
}

class PinHashDerive : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(PinHashDerive, shouldDeriveTheStandardsKey)
{
    const auto key = sorvelin::kilit::DeriveKey(GetParam().password, GetParam().salt, GetParam().iterations);
    // Must be fatal, since the next line reads through the optional.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->toHex(), GetParam().keyHex);
}

// The last case repeats the PIN, salt and count behind storedHash(). If it passes while the
// rightPin case fails, the trouble lies in parsing or comparing the stored text, not in the
// derivation.
INSTANTIATE_TEST_SUITE_P(
    PinHash, PinHashDerive,
    ::testing::Values(
        DeriveCase{"rfc7914One", "passwd", "salt", 1,
                   "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        DeriveCase{"rfc7914Many", "Password", "NaCl", 80'000,
                   "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
        DeriveCase{"storedHash", "2468", QByteArray::fromHex("101112131415161718191a1b1c1d1e1f"), 100'000,
                   "384991b9da2eca2f6bc4d4fcee7484164adb29ce72f16af28538d028cdee4a5b"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PinHash, shouldGiveUpAStoppedCheckEvenAtTheCeiling)
{
    // At the ceiling a check takes seconds; one that never looked at the stop would answer Wrong.
    const QString slow = withPart(1, QString::number(sorvelin::kilit::kMaxPinIterations));
    // Stop is requested before the check begins, so the outcome depends on neither a second thread
    // nor timing.
    std::stop_source stop;
    stop.request_stop();
    // The enum needs its full name, because the fixture above is also called PinCheck. Stopped is
    // an answer of its own, so a caller need not count an abandoned check as a wrong PIN.
    EXPECT_EQ(CheckPin(slow, kHashedPin, stop.get_token()), sorvelin::kilit::PinCheck::Stopped);
    // A default-made token can never be stopped, so these two checks run to the end and show the
    // ordinary answers.
    EXPECT_EQ(CheckPin(storedHash(), kHashedPin, std::stop_token{}), sorvelin::kilit::PinCheck::Right);
    EXPECT_EQ(CheckPin(storedHash(), QStringLiteral("1357"), std::stop_token{}), sorvelin::kilit::PinCheck::Wrong);
}

} // namespace
