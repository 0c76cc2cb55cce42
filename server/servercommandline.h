// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <optional>

class QCoreApplication;

/// The server's options: --port, --voice-port, --relay-port, --max-relays, --folder, --tls-cert and --tls-key, and the
/// user administration of a headless server (one of --add-user, --remove-user,
/// --set-password, --list-users does its job and the program ends).
class ServerCommandLine
{
public:
    enum class UserAction { None, Add, Remove, SetPassword, List };

    ServerCommandLine();

    /// True when the arguments ask for the user administration, so the program can
    /// choose a windowless application before any option is parsed.
    static bool asksForUserAdministration(int argc, char **argv);

    /// Parses; --help and --version print in German and end the program (exit 0),
    /// an unknown option is told and ends it with 1.
    void process(const QCoreApplication &app);
    /// The German text of --help.
    QString helpText() const;

    /// nullopt when --port is no number from 0 to 65535.
    std::optional<quint16> port() const;
    QString portText() const { return m_parser.value(m_port); }
    /// nullopt when --voice-port is no number from 0 to 65535.
    std::optional<quint16> voicePort() const;
    QString voicePortText() const { return m_parser.value(m_voicePort); }
    /// nullopt when --relay-port is no number from 0 to 65535.
    std::optional<quint16> relayPort() const;
    QString relayPortText() const { return m_parser.value(m_relayPort); }
    /// nullopt when --max-relays is no number from 0 to 1000.
    std::optional<int> maxRelays() const;
    QString maxRelaysText() const { return m_parser.value(m_maxRelays); }
    /// Empty when --folder is not given.
    QString folder() const { return m_parser.value(m_folder); }
    /// The TLS pair of --tls-cert and --tls-key; empty when not given.
    QString tlsCertificate() const { return m_parser.value(m_tlsCertificate); }
    QString tlsKey() const { return m_parser.value(m_tlsKey); }

    UserAction userAction() const { return m_action; }
    QString userName() const { return m_userName; }
    bool admin() const { return m_parser.isSet(m_admin); }
    /// A German sentence when the administration options do not fit together.
    QString userOptionsError() const { return m_userOptionsError; }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_port;
    QCommandLineOption m_voicePort;
    QCommandLineOption m_relayPort;
    QCommandLineOption m_maxRelays;
    QCommandLineOption m_folder;
    QCommandLineOption m_tlsCertificate;
    QCommandLineOption m_tlsKey;
    QCommandLineOption m_addUser;
    QCommandLineOption m_admin;
    QCommandLineOption m_removeUser;
    QCommandLineOption m_setPassword;
    QCommandLineOption m_listUsers;
    UserAction m_action = UserAction::None;
    QString m_userName;
    QString m_userOptionsError;
};
