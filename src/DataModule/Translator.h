// SPDX-License-Identifier: MIT
// Turkish texts for the toolkit's own dialogs (message box buttons, folder picker), taken from the
// translation file beside the executable.
#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace sorvelin {

// Keys are the toolkit's English texts ("OK", "&Cancel", "Choose Directory"), values the Turkish
// ones; sections group them for the reader and do not matter here.
class IniTranslator : public QTranslator {
public:
    // Throws sorvelin::Error when the file cannot be read.
    explicit IniTranslator(const QString& path, QObject* parent = nullptr);
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return texts_.isEmpty(); }

private:
    QHash<QString, QString> texts_;
};

// Installs the translation file (and Qt's own Turkish texts where installed) on the application.
void InstallTurkishTranslation(const QString& iniPath);

} // namespace sorvelin
