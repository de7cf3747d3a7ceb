// SPDX-License-Identifier: MIT
// Fixtures shared by the tests: the private Firebird server the test run started, fresh databases on
// it, and a station folder holding its own dvayarlar.ini.
#pragma once

#include "platform/ErrorHandler.h"

#include <QString>
#include <QtGlobal>
#include <QWidget>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

namespace sorvelin::db {
class Connection;
}

namespace sorvelin::test {

// The private server of this test run, from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR.
struct FbServer {
    QString host;      // "127.0.0.1"
    int port = 0;
    QString user;      // "SYSDBA"
    QString password;
    QString root;      // the server's own folder; databases go below it
};
const FbServer& testServer();

// The statements of tools/shop-schema.sql.
QStringList shopSchema();

// Points connection at the database file path on the test server, as its superuser.
void PointAtTestServer(sorvelin::db::Connection& connection, const QString& path);

// A new database file in a folder of its own on the test server; removed with the folder.
class TempDatabase {
public:
    // fileName is created inside folder(); schema statements run first, each committed.
    explicit TempDatabase(const QString& fileName = QStringLiteral("FIRMA1.FDB"),
                          const QStringList& schema = shopSchema());
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString folder() const;   // no trailing separator
    QString path() const;     // folder() + "/" + fileName
    // Another database in the same folder (FIRMALAR.FDB, say), with the given statements.
    void createSibling(const QString& fileName, const QStringList& schema = {}) const;
    // Runs statements in one transaction and commits.
    void execute(const QStringList& statements) const;
    void execute(const QString& statement) const { execute(QStringList{statement}); }

private:
    QString folder_;
    QString path_;
};

// A Firebird server of the test's own, so it can be stopped and started under an open connection.
// Made by scripts/fbserver.sh in a temporary folder; stopped when the object goes.
class OwnServer {
public:
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    void stop();
    // Ends the server at once (SIGKILL), as a crash or a power cut would.
    void kill();
    void restart();
    int port() const { return port_; }
    QString password() const { return password_; }

private:
    QTemporaryDir dir_;
    QString password_;
    int port_ = 0;
};

// Records the texts the default error handler would have shown in a message box, for as long as it lives.
struct MessageRecorder {
    QStringList shown;
    MessageRecorder()
    {
        SetMessageSink([this](const QString& text) { shown << text; });
    }
    ~MessageRecorder() { SetMessageSink({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
};

// The text of a dvayarlar.ini, built key by key in the order given; a key set twice keeps its first place.
//   SettingsText::atTestServer(shop.folder()).set("Ekran", "tamekran", "E")
class SettingsText {
public:
    SettingsText() = default;
    // [DatabaseName] pointing at the firm database `firm` in folder on the test run's server, as its
    // superuser.
    static SettingsText atTestServer(const QString& folder, const QString& firm = QStringLiteral("FIRMA1"));
    // The same on another server (a test's own, or a relay in front of it): host 127.0.0.1.
    static SettingsText atServer(int port, const QString& password, const QString& folder,
                                 const QString& firm = QStringLiteral("FIRMA1"));

    SettingsText& set(const QString& section, const QString& key, const QString& value);
    SettingsText& set(const QString& section, const QString& key, int value);
    // A [DatabaseName] key, the section most tests change.
    SettingsText& db(const QString& key, const QString& value) { return set(QStringLiteral("DatabaseName"), key, value); }
    SettingsText& remove(const QString& section, const QString& key);

    QString text() const;
    operator QString() const { return text(); } // NOLINT(google-explicit-constructor): reads as the text

private:
    struct Line {
        QString section;
        QString key;
        QString value;
    };
    std::vector<Line> lines_;
};

// A folder that stands for the executable's: settings are read from and written to its dvayarlar.ini
// for as long as the object lives.
class TempStation {
public:
    TempStation();
    ~TempStation();
    QString folder() const;          // ends with '/'
    QString settingsFile() const;    // folder() + "dvayarlar.ini"
    // Writes the whole settings file as UTF-8 text.
    void writeSettings(const QString& text) const;
    QString readSettings() const;

private:
    QTemporaryDir dir_;
};

// The child of root named name; a missing one fails the test and gives null.
template <typename T> T* widget(const QWidget& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        ADD_FAILURE() << "no widget " << name;
    return found;
}

// The PIN "2468" as the settings store it, hashed once outside the tests so that loading it costs no
// derivation.
inline const QString kStoredPin2468 = QStringLiteral(
    "pbkdf2-sha256$100000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls=");

} // namespace sorvelin::test
