// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/terminalpassword.h"

#include <QByteArray>

#include <termios.h>
#include <unistd.h>

namespace {

/// Switches the terminal's echo off for its lifetime and restores it, also when the
/// read ends early.
class EchoOff
{
public:
    // When the descriptor is no terminal, tcgetattr fails and m_active stays false, so the
    // destructor leaves the settings alone.
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(m_fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter key while ECHO is off, so the next prompt starts on a new
        // line.
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(m_fd, TCSANOW, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    // A copy would restore the saved settings a second time, at a moment of its own.
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

} // namespace

TerminalPassword::TerminalPassword(std::FILE *input, std::FILE *prompts) : m_input(input), m_prompts(prompts) {}

// An empty prompt leaves the echo as it is; the EchoOff otherwise lives until the function
// returns, whichever return that is.
std::optional<QString> TerminalPassword::readLine(const QString &hiddenPrompt)
{
    // Echo goes off before the prompt shows, so an answer typed right after it
    // never appears on the terminal.
    std::optional<EchoOff> echoOff;
    if (!hiddenPrompt.isEmpty()) {
        echoOff.emplace(::fileno(m_input));
        std::fprintf(m_prompts, "%s", qPrintable(hiddenPrompt));
        std::fflush(m_prompts);
    }
    QByteArray line;
    // An int, so that EOF stays distinct from every byte value.
    int c = 0;
    while ((c = std::fgetc(m_input)) != EOF && c != '\n')
        line += char(c);
    // Only an end of input with nothing read counts as no line. A last line without a line feed is
    // still returned, and a bare line feed gives an empty string.
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    // Input with CR LF line ends would otherwise leave the CR as part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    // Decoded in one go, since a character may span several bytes.
    return QString::fromLocal8Bit(line);
}

PasswordSource::Answer TerminalPassword::readNewPassword(const QString &userName)
{
    if (!::isatty(::fileno(m_input))) {
        auto password = readLine({});
        if (!password)
            return {std::nullopt, QStringLiteral("Kein Passwort auf der Standardeingabe.")};
        return {password, {}};
    }
    const auto first = readLine(QStringLiteral("Passwort für %1: ").arg(userName));
    if (!first)
        return {std::nullopt, QStringLiteral("Kein Passwort eingegeben.")};
    const auto second = readLine(QStringLiteral("Passwort wiederholen: "));
    // End of input at the repetition is reported like a mismatch.
    if (!second || *second != *first)
        return {std::nullopt, QStringLiteral("Die beiden Passwörter stimmen nicht überein.")};
    return {first, {}};
}
