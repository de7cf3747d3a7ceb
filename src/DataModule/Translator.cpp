// SPDX-License-Identifier: MIT
#include "DataModule/Translator.h"

#include "core/Error.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>

namespace sorvelin {

// Loads key=value lines into a hash once, at construction, and answers Qt's text requests from it.
// The installer stacks this translator over Qt's own, and Qt asks the newest first, so a text
// missing here falls through to the older one.
IniTranslator::IniTranslator(const QString& path, QObject* parent) : QTranslator(parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Çeviri dosyası okunamadı: %1").arg(path));
    const QStringList lines = ini::DecodeText(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        // The first equals sign splits the line, so a value may contain more of them; a line
        // without one, or with nothing before it, is dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // A key that occurs twice keeps its last value, even across sections.
        texts_.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

QString IniTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    if (sourceText == nullptr)
        return {};
    // The context is ignored, so one entry serves every dialog using that text.
    return texts_.value(QString::fromUtf8(sourceText));
}

// If the file cannot be read, the error leaves here with Qt's own texts already installed.
void InstallTurkishTranslation(const QString& iniPath)
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    auto* qtTexts = new QTranslator(app);
    if (qtTexts->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Installed last, so its texts win over Qt's own.
    QCoreApplication::installTranslator(new IniTranslator(iniPath, app));
}

} // namespace sorvelin
