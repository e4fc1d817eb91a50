/*
 * Serves found archive entries to a table view as a read-only model. Rows found during a search
 * gather in a pending list through add and join the shown rows in one insertion per flush.
 * startSearch empties both lists with a model reset. Cells give text only for the display role,
 * with size and index aligned right, and the header captions come from a fixed table indexed by
 * column.
 */
#include "RestoreGrid.h"

#include "QEV_ErrorLog.h"

RestoreGrid::RestoreGrid(QObject* parent) : QAbstractTableModel(parent) { }

int RestoreGrid::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children; any valid parent has none, which is what a flat table
    // requires.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RestoreGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Trailing separators are chopped first, so "docs/old/" becomes "docs/old" and yields "old". With
// no separator, cut is -1 and mid(0) returns the whole name; an empty or all-separator name gives
// an empty string.
QString RestoreGrid::fileNameOf(const QString& storedName)
{
    QString name = storedName;
    while (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

QVariant RestoreGrid::data(const QModelIndex& index, int role) const
{
    // Rows still pending are not counted by rowCount, so an index can only reach rows that have
    // already been flushed.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RestoreHit& h = hit(index.row());
    // Alignment is answered before the display-role check, so it also applies to roles other than
    // display.
    if (role == Qt::TextAlignmentRole && (index.column() == FileSize || index.column() == Index))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FileName:
        return fileNameOf(h.storedName);
    case DateTime:
        return GeneralDate(h.modified);
    case FileSize:
        return QString::number(h.size);
    case Archive:
        return h.archive;
    case Index:
        return QString::number(h.index);
    case Path:
        return h.storedName;
    default:
        // The Blank column and anything past Path show empty text.
        return QString();
    }
}

QVariant RestoreGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return caption(section);
}

QString RestoreGrid::caption(int column)
{
    static const char* const captions[ColumnCount]
        = {"", "File Name", "Date & Time", "File Size", "Archive", "Index", "Path"};
    // A column outside 0 to ColumnCount-1 gets an empty caption rather than reading past the
    // table.
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(captions[column]) : QString();
}

void RestoreGrid::startSearch()
{
    // A full reset, not a row removal, so attached views drop their selection and current index
    // along with the rows.
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    endResetModel();
    m_searched = true;
}

void RestoreGrid::flush()
{
    // The early return avoids a beginInsertRows call whose last row would be smaller than its
    // first.
    if (m_pending.empty())
        return;
    const int first = rowCount();
    // Example: with 3 shown rows and 2 pending, rows 3 to 4 are announced, then the two entries
    // are moved onto the end of m_rows.
    beginInsertRows({}, first, first + static_cast<int>(m_pending.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                  std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    endInsertRows();
}
