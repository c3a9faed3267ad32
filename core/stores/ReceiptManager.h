#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Copies of the receipt files attached to expenses, kept in the application's own
// "Workloom/Receipts" folder so an expense's path stays valid when the original moves.
// Stored copies are never replaced; they are deleted only all together, when another account
// takes over this computer's data.
namespace ReceiptManager {

// The receipts folder in the application's data folder; empty when the platform gives none.
QString defaultFolder();

// Copies the local file at fileAt into the folder as "<new UUID>.<extension>" ("pdf" when the
// source has none, letter case kept) and returns the copy's absolute path, or nothing when the
// source is not a readable regular file or the copy failed. The copy is written atomically
// and readable by the owner only; the source is left in place.
std::optional<QString> attach(const QUrl& fileAt, const QString& folder = defaultFolder());

// The canonical path of the stored receipt that receiptPath names, only when that is an
// existing regular file directly inside the receipts folder. A path that leads anywhere else
// (another folder, "..", a symbolic link out) gives nothing, so a record cannot make the
// application open an arbitrary file.
std::optional<QString> storedReceiptPath(const QString& receiptPath,
                                         const QString& folder = defaultFolder());

// Deletes everything in the receipts folder (links themselves, never what they lead to) and
// gives how many entries went. A link in the folder's own place is left alone.
int removeAll(const QString& folder = defaultFolder());

} // namespace ReceiptManager
