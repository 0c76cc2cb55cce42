// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// How the composer and the nudge logic tell the user something: the window shows a
/// message box, a test records the text.
class MessagePrompt
{
public:
    enum class Icon { None, Information, Critical };
    virtual ~MessagePrompt() = default;
    /// A message box with an OK button.
    virtual void tell(const QString &text, Icon icon) = 0;
};
