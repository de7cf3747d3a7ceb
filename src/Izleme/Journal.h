// SPDX-License-Identifier: MIT
// The station's log: Qt logging categories and a message handler that writes one line per event to
// standard error, with the syslog priority prefix the systemd journal reads when stderr goes there.
//
// Nothing logged may carry a secret. Log settings saves with LogSettingsSaved and key NAMES only, never
// values; a database error through DbErrorForLog (the server's text and code hold no password).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace sorvelin {
class Error;
}

// Debug messages are off by default; QT_LOGGING_RULES="sorvelin.*.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // sorvelin.app: start, exit, window
Q_DECLARE_LOGGING_CATEGORY(lcDb)       // sorvelin.db: connect, loss, reconnect, database errors
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // sorvelin.settings: settings read and saved
Q_DECLARE_LOGGING_CATEGORY(lcScan)     // sorvelin.scan: lookups
Q_DECLARE_LOGGING_CATEGORY(lcIzleme)   // sorvelin.izleme: the not-found list and the metrics file

namespace sorvelin::izleme {

enum class JournalStyle {
    Plain,    // "2024-03-05 14:07:09.123 UYARI sorvelin.db: ..."
    Journald, // "<4>sorvelin.db: ..." (the journal stamps the time itself)
};

// Journald when JOURNAL_STREAM names the device and inode that fd 2 is right now (systemd's own rule:
// a child whose stderr was redirected elsewhere inherits the variable but must not write prefixes).
JournalStyle DetectJournalStyle();

// One event as one line, ending in '\n'. Line breaks inside the message become "\n" and other control
// characters "\xNN", so a message can neither split into two events nor forge a priority prefix.
QByteArray JournalLine(QtMsgType type, const char* category, const QString& message, JournalStyle style,
                       const QDateTime& now = QDateTime::currentDateTime());

// Installs the handler for the whole process (style detected now). Safe from any thread: each event is
// one write(2) under a lock.
void InstallJournal();

// "Veritabanı hatası 335544721: <server text on one line>".
QString DbErrorForLog(const QString& text, long code);
QString DbErrorForLog(const sorvelin::Error& error);

// Logs that settings were saved, naming the keys. Pass names only; an entry written "name=value" by
// mistake is still logged by its name alone.
void LogSettingsSaved(const QStringList& keys);

} // namespace sorvelin::izleme
