// SPDX-License-Identifier: MIT
// The data module: connection settings and the two connections, to the firm database and to
// FIRMALAR.FDB.
#pragma once

#include "platform/Database.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <thread>

struct TVeritabani {
    QString server;
    QString datayolu;
    QString username;
    QString password;
    qint32 port = 0;
    QString veritabaniadi;
};

struct TRtn {
    bool Status = false;
    QString Error;
    qint32 ValueInt = 0;
    QString ValueStr;
    std::shared_ptr<QJsonObject> ValueJS = std::make_shared<QJsonObject>();
};

void ClearRtn(TRtn& rtn);

namespace sorvelin {

// The database password used when the settings file gives none; a build setting.
QString FallbackPassword();
// The product version compiled in from the build, four parts ("1.0.0.1").
QString ProductVersion();

} // namespace sorvelin

class TDM : public QObject {
    Q_OBJECT
public:
    // Runs DataModuleCreate; an error there goes to the default error handler and the module is
    // still created (as the toolkit's data modules are). The entry makes the one data module of the
    // process and hands it to the forms.
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    void DataModuleCreate();
    TRtn Connect_DB();
    TRtn Connect_MAIN();
    // Connect_MAIN and Connect_DB, the first on a thread of its own while the second runs, so their
    // round trips do not add up on a slow link; returns when both have ended. When startConnecting()
    // began them, this waits for those instead of connecting again.
    void connectBoth();
    // Begins connectBoth on a thread, so the connects go on while the window paints and waits for its
    // opening. Nothing may use the connections until awaitConnects() or connectBoth() returns.
    void startConnecting();
    // Waits for connects that startConnecting() began; returns at once when none runs.
    void awaitConnects() noexcept;

    sorvelin::db::Connection Connection1; // the firm database; every query runs here
    sorvelin::db::Connection ConnectionF; // FIRMALAR.FDB

    const TVeritabani& veritabani() const { return xVeritabani; }

private:
    TRtn connect(sorvelin::db::Connection& connection, const QString& databasePath);
    QString databasePath(const QString& fileName) const;

    void connectBothNow();

    TVeritabani xVeritabani;
    std::thread connecting_;
    bool connectStarted_ = false; // begun by startConnecting and not yet taken by connectBoth
    std::exception_ptr connectFailure_;
};
