// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

/// Where the command-line administration gets a new password from: the terminal,
/// or a script's standard input; tests hand in their own.
class PasswordSource
{
public:
    struct Answer
    {
        std::optional<QString> password;
        QString failure; ///< German, when there is no password
    };

    virtual ~PasswordSource() = default;
    virtual Answer readNewPassword(const QString &userName) = 0;
};
