// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

/// How the server core asks its administrator something. The console window
/// answers with real dialogs, tests with scripted answers; the answer may arrive
/// later, so every question takes a continuation.
class UserPrompt
{
public:
    enum class Icon { None, Information, Warning, Critical, Stop };

    virtual ~UserPrompt() = default;

    /// A text input; nullopt when cancelled. `secret` hides what is typed.
    virtual void askText(const QString &title, const QString &label, bool secret,
                         std::function<void(std::optional<QString>)> answer) = 0;
    /// Yes or No.
    virtual void askYesNo(const QString &text, Icon icon, std::function<void(bool)> answer) = 0;
    /// A message with an OK button; `done` runs once it is closed.
    virtual void tell(const QString &text, Icon icon, std::function<void()> done) = 0;
};
