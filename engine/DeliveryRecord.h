#pragma once

#include <map>

#include <QString>

#include "Destination.h"

// What this machine last delivered under each name of a profile's archives, and the figures each
// destination gave of it then, kept in $QUILLARO_HOME so that a later run knows the copies it
// finds there are the ones it made, without fetching them to compare.
class DeliveryRecord
{
public:
    // Where and what: the destinations' names (Destination::where) and their figures.
    using Places = std::map<QString, Figures>;

    explicit DeliveryRecord(const QString& profile);

    // Whether one delivery of this machine left the archive of that name at each of the places
    // with the figures they give now.
    [[nodiscard]] bool delivered(const QString& name, const Places& now) const;
    // Keeps what a delivery left, written whole or not at all; a record that cannot be written
    // only costs a later run a download.
    void keep(const QString& name, const Places& places);

private:
    [[nodiscard]] std::map<QString, Places> read() const;

    QString m_path;
};
