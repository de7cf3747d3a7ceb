// SPDX-License-Identifier: MIT
// Which files of the product picture folder ([Ekran] urunresimleri) may show a scanned product: the
// scanned code and the card's ID become file names, so the code, which comes from outside, is looked up
// only when it is a plain name that cannot leave the folder.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvelin::ekran {

// The extensions tried for each name, in this order; the station leaves out those it cannot read.
inline const QStringList kProductPictureExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),
                                                      QStringLiteral("jpeg"), QStringLiteral("webp")};

// Longer codes are not looked up: no barcode is this long, and a file name of its own must stay short.
inline constexpr qsizetype kMaxPictureCodeLength = 64;

// A code that may become a file name: 1 to kMaxPictureCodeLength of the ASCII letters and digits, '-'
// and '_'. A '/', a '.', a NUL, a blank or any other character refuses the whole code, so neither "..",
// a path nor a hidden file can ever be named.
bool IsSafePictureCode(const QString& code);

// The file names to try, in order: the scanned code's with each extension, then the card ID's. An unsafe
// code is left out (the ID still counts), and so is an absent ID. extensions: those that can be read,
// in kProductPictureExtensions' order.
QStringList ProductPictureNames(const QString& barcode, std::optional<qint64> cardId,
                                const QStringList& extensions = kProductPictureExtensions);

} // namespace sorvelin::ekran
