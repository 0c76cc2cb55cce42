// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

/// A read-only table of texts with fixed column headers: what the console's list
/// views show (the session table, the user list of "Benutzer verwalten"). The core
/// fills it; a view only displays it.
class TextTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TextTableModel(const QStringList &headers, QObject *parent = nullptr);

    /// Replaces every row; a row shorter than the headers leaves its last cells empty.
    void setRows(const QVector<QStringList> &rows);
    const QVector<QStringList> &rows() const { return m_rows; }
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    QVector<QStringList> m_rows;
};
