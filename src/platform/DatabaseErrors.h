// SPDX-License-Identifier: MIT
// What a data-layer error means: a lost link, a refused value, and a short Turkish sentence for the window.
#pragma once

#include "core/Error.h"

#include <QString>

namespace sorvelin::db {

// Error codes of our own, beside fbclient's isc codes.
inline constexpr long kNoAnswer = -1001;       // the server did not answer a call in time; the link was cut
inline constexpr long kRefusedSetting = -1002; // a setting the server cannot take, refused before sending
inline constexpr long kNotConnected = -1003;   // a query on a closed connection that may not open itself
// The server closed the link while the station was attaching, well before the connect timeout: what a
// server that crashed on the attach looks like (a 3.0 server does on a data path that loops).
inline constexpr long kAttachDropped = -1004;
// An attach not made because the server dropped one a moment ago; the station leaves it alone a while.
inline constexpr long kServerResting = -1005;
// A login not tried because the server refused the same one a moment ago; carried beside isc_login.
inline constexpr long kLoginResting = -1006;

// True for the error codes by which fbclient reports a lost or refused link to the server.
bool IsConnectionLost(long code) noexcept;
// True when any code of the error says the link to the server is lost, cut off or not there.
bool IsLinkLost(const Error& error) noexcept;
// Why the database cannot be used, in a short Turkish sentence for the window's notice; the server's own
// text goes to the journal.
QString ProblemText(const Error& error);
// True when any code of the error says the server refused a value too long for its parameter.
bool IsValueTooLong(const Error& error) noexcept;
// True when the server dropped the link in the middle of an attach (kAttachDropped).
bool IsAttachDropped(const Error& error) noexcept;
// True when the server refused the user name or password (or the station turned the same login away).
bool IsLoginRefused(const Error& error) noexcept;
// True when the server's name could not be resolved into an address.
bool IsHostUnknown(const Error& error) noexcept;
// True when the server would not give the encrypted wire the connection demanded.
bool IsEncryptionRefused(const Error& error) noexcept;

} // namespace sorvelin::db
