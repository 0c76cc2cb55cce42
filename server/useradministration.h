// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/userfile.h"

#include <QObject>
#include <QVector>

class UserPrompt;
class UserRegistry;

/// The working copy behind the page "Benutzer verwalten": its rows are what user.txt
/// is written from. Adding and removing rewrite the file at once (with sec_user.txt
/// as the backup in between) but leave the running user table alone.
class UserAdministration : public QObject
{
    Q_OBJECT
public:
    UserAdministration(const QString &folder, UserPrompt &prompt, QObject *parent = nullptr);

    /// One row per user of the table, in table order.
    void fillFromTable(const UserRegistry &users);
    const QVector<UserFileEntry> &rows() const { return m_rows; }

    /// "Benutzer hinzufügen": three questions, then the file is rewritten.
    void addUser();
    /// "Benutzer entfernen" for the selected row (-1: none selected).
    void removeUser(int row);
    /// True while an add waits for an answer.
    bool isBusy() const { return m_busy; }

    enum class Replacement { Replaced, Skipped, Deferred, Failed };
    /// A login proved the password of `name`'s legacy digest: its row gets the
    /// Argon2id digest of the same password, written with the backup as by the
    /// buttons. Deferred while an add waits for answers (it owns the backup);
    /// skipped when the row is gone or holds another digest by now (the
    /// administrator changed it), or after a fatal error. A failure keeps the old
    /// row and, as with the buttons, the backup; the server goes on.
    Replacement replaceDigest(const QString &name, const QString &legacy, const QString &digest);

    static QString fatalText();

signals:
    void rowsChanged();
    /// A file operation failed: the server must end at once, without its shutdown
    /// sequence, once the error message has been shown. The backup stays.
    void fatalError();

private:
    void askName();
    void askPassword(int row, bool appended);
    void askAdmin(int row, const QString &password);
    void finishAdd(int row, const QString &password, bool admin);
    void fail();
    void endAdd();

    QString m_folder;
    UserPrompt &m_prompt;
    QVector<UserFileEntry> m_rows;
    bool m_busy = false;
    bool m_failed = false;
};
