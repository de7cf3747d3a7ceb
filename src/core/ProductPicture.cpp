// SPDX-License-Identifier: MIT
#include "core/ProductPicture.h"

#include <algorithm>

namespace sorvelin::ekran {

bool IsSafePictureCode(const QString& code)
{
    if (code.isEmpty() || code.size() > kMaxPictureCodeLength)
        return false;
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'-' ||
               u == u'_';
    });
}

QStringList ProductPictureNames(const QString& barcode, std::optional<qint64> cardId, const QStringList& extensions)
{
    QStringList stems;
    if (IsSafePictureCode(barcode))
        stems << barcode;
    // An ID is a number the shop's own database gave, safe by its kind; it only counts once.
    if (cardId && QString::number(*cardId) != barcode)
        stems << QString::number(*cardId);
    QStringList names;
    for (const QString& stem : stems)
        for (const QString& extension : extensions)
            names << stem + u'.' + extension;
    return names;
}

} // namespace sorvelin::ekran
