// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/passwordsource.h"

#include <cstdio>

/// A new password from standard input. On a terminal it is asked twice on standard
/// error and typed without echo; otherwise (a pipe, a file) it is the first line.
class TerminalPassword : public PasswordSource
{
public:
    explicit TerminalPassword(std::FILE *input = stdin, std::FILE *prompts = stderr);
    Answer readNewPassword(const QString &userName) override;

private:
    /// One line without its end; nullopt at the end of the input. With a prompt, the
    /// prompt is shown and the answer read with echo off.
    std::optional<QString> readLine(const QString &hiddenPrompt);

    std::FILE *m_input;
    std::FILE *m_prompts;
};
