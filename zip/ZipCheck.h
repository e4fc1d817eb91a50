#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads an archive's directory and every entry's own header and checks them as the common
// readers do: every length and extra field within its record, ZIP64 fields of the size their
// records ask for, one disk, each entry's header agreeing with its record and its bytes its own,
// all within the file. What opening it to read would find wrong, without keeping its entries.
namespace ZipCheck {

// What a reader that takes the archive's entries gets from the check besides.
struct Listing
{
    // Each directory record as it stands, with where its entry's header lies; false stops.
    std::function<bool(QByteArrayView record, qint64 offset)> record;
    qint64 directoryOffset = 0; // the entries lie before it
    QByteArray comment;
};

[[nodiscard]] bool wholeArchive(const QString& path, QString* error, Listing* listing = nullptr);

} // namespace ZipCheck
