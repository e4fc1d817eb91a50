/*
 * Keeps, in one JSON file per profile under the base folder, a map from archive names to the size
 * and modification figures each destination gave. The file name is the SHA-1 of the lowercased
 * profile. read() loads the whole map on every call, and delivered() and keep() both work on that
 * copy. keep() rewrites the file in full.
 */
#include "DeliveryRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "Paths.h"

namespace {

// The record keeps the names of the last runs only: an appending run extends the newest.
constexpr std::size_t kNamesKept = 32;

// Each destination becomes a two-number array: [size, modified].
QJsonObject placesToJson(const DeliveryRecord::Places& places)
{
    QJsonObject object;
    for (const auto& [where, figures] : places)
        object.insert(where, QJsonArray{double(figures.size), double(figures.modified)});
    return object;
}

DeliveryRecord::Places placesFromJson(const QJsonObject& object)
{
    DeliveryRecord::Places places;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonArray pair = it.value().toArray();
        // Entries that are not exactly two numbers are skipped. A value that is not a number reads
        // as -1, which delivered() then refuses.
        if (pair.size() == 2)
            places[it.key()] = {qint64(pair[0].toDouble(-1)), qint64(pair[1].toDouble(-1))};
    }
    return places;
}

} // namespace

// Profiles are chosen without regard to case, as their locks are.
DeliveryRecord::DeliveryRecord(const QString& profile)
    : m_path(Paths::baseFolder() + QStringLiteral("/delivered/")
             + QString::fromLatin1(
                 QCryptographicHash::hash(profile.toLower().toUtf8(), QCryptographicHash::Sha1)
                     .toHex())
             + QStringLiteral(".json"))
{
}

std::map<QString, DeliveryRecord::Places> DeliveryRecord::read() const
{
    QFile file(m_path);
    // A missing or unreadable record reads as empty, so nothing counts as delivered.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::map<QString, Places> names;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        names[it.key()] = placesFromJson(it.value().toObject());
    return names;
}

bool DeliveryRecord::delivered(const QString& name, const Places& now) const
{
    const std::map<QString, Places> names = read();
    const auto it = names.find(name);
    // An empty set of places never matches; otherwise the loop below would pass it without
    // checking anything.
    if (it == names.cend() || now.empty())
        return false;
    for (const auto& [where, figures] : now) {
        const auto kept = it->second.find(where);
        // Every place given now must be kept with equal figures. Places kept but not given now are
        // ignored.
        if (kept == it->second.cend() || kept->second != figures || figures.size < 0
            || figures.modified < 0)
            return false;
    }
    return true;
}

void DeliveryRecord::keep(const QString& name, const Places& places)
{
    std::map<QString, Places> names = read();
    names.erase(name);
    // The names hold their days: the first are of the oldest.
    while (names.size() >= kNamesKept)
        names.erase(names.begin());
    names[name] = places;
    QJsonObject object;
    for (const auto& [kept, where] : names)
        object.insert(kept, placesToJson(where));
    (void)QDir().mkpath(QFileInfo(m_path).path());
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly))
        (void)(file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 && file.commit());
}
