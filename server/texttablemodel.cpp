// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/texttablemodel.h"

// Serves rows of strings to Qt views as a flat, display-only table. setRows() swaps the whole
// content inside a model reset, so views drop their old indexes, and data() reads through cell(),
// which answers an empty string for a position outside the rows.
TextTableModel::TextTableModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers)
{
}

void TextTableModel::setRows(const QVector<QStringList> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QString TextTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    // value() gives an empty string for a missing column, where at() would assert.
    return m_rows.at(row).value(column);
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children; a valid parent must therefore report 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return cell(index.row(), index.column());
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_headers.size())
        return QVariant();
    return m_headers.at(section);
}
