// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/servercommandline.h"

#include "shared/commandlinehelp.h"
#include "shared/ports.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the server's command line in two steps. asksForUserAdministration looks at the raw
// arguments for one of the options listed here and needs no application object. process then
// parses everything with Qt, ends the program itself for a parse error, --help or --version, and
// otherwise stores the chosen user action, its user name and any error in how such options were
// combined. The port and relay getters read the parser, so they give real values only after
// process has run.
const char *const AdministrationOptions[] = {"--add-user", "--remove-user", "--set-password", "--list-users"};

} // namespace

// The defaults are stored in the options as text, so value() returns them when an option is not
// given and the getters need no case for that. The numbers in the German descriptions are typed
// out separately: a changed constant in Ports needs its description changed too.
ServerCommandLine::ServerCommandLine()
    : m_help(CommandLineHelp::helpOption()), m_version(CommandLineHelp::versionOption()),
      m_port(QStringLiteral("port"), QStringLiteral("TCP-Port des Chats (Vorgabe 81)."), QStringLiteral("port"),
             QString::number(Ports::Chat)),
      m_voicePort(QStringLiteral("voice-port"), QStringLiteral("TCP- und UDP-Port des Sprachchats (Vorgabe 9897)."),
                  QStringLiteral("port"), QString::number(Ports::Voice)),
      m_relayPort(QStringLiteral("relay-port"),
                  QStringLiteral("TCP-Port, über den der Server Dateien weiterleitet, wenn die Clients einander "
                                 "nicht direkt erreichen (Vorgabe 18253)."),
                  QStringLiteral("port"), QString::number(Ports::FileRelay)),
      m_maxRelays(QStringLiteral("max-relays"),
                  QStringLiteral("Höchstens so viele Dateiübertragungen gleichzeitig über den Server (Vorgabe 4; "
                                 "0 schaltet das Weiterleiten aus)."),
                  QStringLiteral("anzahl"), QStringLiteral("4")),
      m_folder(QStringLiteral("folder"),
               QStringLiteral("Ordner für user.txt, ServerLogs und den TLS-Schlüssel (Vorgabe: der Programmordner, "
                              "wenn er die Datei zwatter.portable enthält; für root und den Dienst "
                              "/var/lib/zwt9server, wenn der Dienst installiert ist; sonst "
                              "~/.local/share/ZWT9Server)."),
               QStringLiteral("ordner")),
      m_tlsCertificate(QStringLiteral("tls-cert"),
                       QStringLiteral("TLS-Zertifikat (PEM) statt zwt9server.crt, das beim ersten Start erzeugt wird."),
                       QStringLiteral("datei")),
      m_tlsKey(QStringLiteral("tls-key"), QStringLiteral("Privater Schlüssel (PEM) zu --tls-cert."),
               QStringLiteral("datei")),
      m_addUser(QStringLiteral("add-user"),
                QStringLiteral("Legt einen Benutzer an; das Passwort kommt vom Terminal (zweimal, verdeckt) "
                               "oder als eine Zeile von der Standardeingabe."),
                QStringLiteral("name")),
      m_admin(QStringLiteral("admin"),
              QStringLiteral("Mit --add-user: der Benutzer bekommt feste Administratorrechte.")),
      m_removeUser(QStringLiteral("remove-user"), QStringLiteral("Entfernt einen Benutzer."), QStringLiteral("name")),
      m_setPassword(QStringLiteral("set-password"), QStringLiteral("Setzt ein neues Passwort für einen Benutzer."),
                    QStringLiteral("name")),
      m_listUsers(QStringLiteral("list-users"), QStringLiteral("Listet die Benutzer mit ihrem Admin-Kennzeichen."))
{
    // The parser knows only what is added here. A new option belongs in this list and in the one
    // in helpText, and an administration option also in AdministrationOptions and in the table in
    // process.
    for (const QCommandLineOption *option :
         {&m_help, &m_version, &m_port, &m_voicePort, &m_relayPort, &m_maxRelays, &m_folder, &m_tlsCertificate,
          &m_tlsKey, &m_addUser, &m_admin, &m_removeUser, &m_setPassword, &m_listUsers})
        m_parser.addOption(*option);
}

QString ServerCommandLine::helpText() const
{
    return CommandLineHelp::helpText(
        QStringLiteral("ZWT9Server"), QStringLiteral("[Optionen]"),
        QStringLiteral("Zwatter 9 Server: der Chat-Server für Zwatter. Ohne Verwaltungsoption startet er mit "
                       "seinem Fenster;\nohne Bildschirm läuft er ohne Fenster und schreibt sein Log auf die "
                       "Standardausgabe."),
        {m_help, m_version, m_port, m_voicePort, m_relayPort, m_maxRelays, m_folder, m_tlsCertificate, m_tlsKey,
         m_addUser, m_admin, m_removeUser, m_setPassword, m_listUsers});
}

bool ServerCommandLine::asksForUserAdministration(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // A bare "--" ends the options, as it does for QCommandLineParser; what follows is plain
        // text even if it looks like an option.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        for (const char *option : AdministrationOptions) {
            const size_t length = std::strlen(option);
            // Accepts the bare option or one with "=value". For "--add-user" the length is 10:
            // "--add-user=x" has '=' at index 10 and matches, "--add-users" has 's' there and does
            // not. Equal first characters guarantee that index 10 is still inside the argument, at
            // worst its closing zero.
            if (std::strncmp(argv[i], option, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '='))
                return true;
        }
    }
    return false;
}

void ServerCommandLine::process(const QCoreApplication &app)
{
    // parse() only reports failure, whereas the parser's own process() would print Qt's message
    // and exit. That leaves the wording to the lines below.
    if (!m_parser.parse(app.arguments())) {
        // Qt gives the names without dashes, so they are put back for the message: "x" becomes
        // "-x", "foo" becomes "--foo". Only the first unknown option is named.
        const QStringList unknown = m_parser.unknownOptionNames();
        const QString text = unknown.isEmpty()
                                 ? QStringLiteral("Einer Option fehlt ihr Wert. Die Optionen nennt ZWT9Server --help.")
                                 : QStringLiteral("Unbekannte Option: %1. Die Optionen nennt ZWT9Server --help.")
                                       .arg((unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"))
                                            + unknown.first());
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::exit(1);
    }
    // Comes before the user options are looked at, so --help works beside a wrong combination of
    // them. With both options given, help wins.
    if (m_parser.isSet(m_help) || m_parser.isSet(m_version)) {
        const QString text =
            m_parser.isSet(m_help) ? helpText() : CommandLineHelp::versionText(QStringLiteral("ZWT9Server"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::exit(0);
    }

    const std::pair<const QCommandLineOption *, UserAction> actions[] = {
        {&m_addUser, UserAction::Add},
        {&m_removeUser, UserAction::Remove},
        {&m_setPassword, UserAction::SetPassword},
        {&m_listUsers, UserAction::List},
    };
    // With several actions the last one in table order stays in m_action: "--add-user x
    // --list-users" gives 2, the action List and the name x. The error set below must therefore be
    // looked at before action and name are used.
    int given = 0;
    for (const auto &[option, action] : actions) {
        if (!m_parser.isSet(*option))
            continue;
        ++given;
        m_action = action;
        if (action != UserAction::List)
            m_userName = m_parser.value(*option);
    }
    if (given > 1) {
        m_userOptionsError = QStringLiteral("Bitte nur eine der Optionen --add-user, --remove-user, --set-password "
                                            "und --list-users auf einmal.");
    } else if (admin() && m_action != UserAction::Add) {
        m_userOptionsError = QStringLiteral("--admin gilt nur zusammen mit --add-user.");
    }
}

namespace {

std::optional<quint16> portNumber(const QString &text)
{
    bool valid = false;
    const uint port = text.toUInt(&valid);
    // The range is tested before the cast, which would turn 65536 into 0. toUInt already refuses
    // empty text, letters and a minus sign; 0 is let through.
    if (!valid || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<quint16> ServerCommandLine::port() const
{
    // Empty only for a value that is no port number; without --port the default is converted.
    return portNumber(m_parser.value(m_port));
}

std::optional<quint16> ServerCommandLine::relayPort() const
{
    return portNumber(m_parser.value(m_relayPort));
}

std::optional<int> ServerCommandLine::maxRelays() const
{
    bool ok = false;
    const int relays = m_parser.value(m_maxRelays).toInt(&ok);
    // 0 is valid and turns relaying off, as the option's help says; -1 and 1001 are refused rather
    // than moved into the range.
    if (!ok || relays < 0 || relays > 1000)
        return std::nullopt;
    return relays;
}

std::optional<quint16> ServerCommandLine::voicePort() const
{
    return portNumber(m_parser.value(m_voicePort));
}
