// SPDX-License-Identifier: GPL-3.0-or-later
// natpeer: one end of a file transfer for the NAT tests, run inside a network
// namespace. It is a chat client without windows: the real dispatcher, offers and
// data channel of Zwatter over a TLS chat connection, the accept dialog replaced
// by "accept at once". It reports on standard output, one line each:
//   ONLINE | RELAYED | RESUMED <byte> | ENDE <complete 0/1> <bytes this run> <message>
// and takes commands on standard input: "offer [path]" (send --file, or this
// file, to --to again),
// "cancel" (end the running transfer), "quit".
//
//   natpeer --server 10.0.0.1 --port 81 --name anna --password a1 --to bernd --file /x
//   natpeer --server 10.0.0.1 --port 81 --name bernd --password b1 --folder /inbox
#include "client/core/dispatcher.h"
#include "client/transfer/filechannel.h"
#include "client/transfer/fileoffers.h"
#include "client/transfer/resumebook.h"
#include "shared/messagewords.h"
#include "shared/receivebuffer.h"
#include "shared/tlsconfig.h"
#include "shared/wire.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Connects the chat socket, the dispatcher, the offer logic and one file channel through lambdas
// in main(), all running on a single event loop. Bytes from the server are cut into messages and
// dispatched; the dispatcher's signals reach the offers, and these either write back to the chat
// or request a transfer, for which a channel is created. Commands from standard input enter the
// same loop. The lambdas capture main()'s locals by reference, which holds because those live
// until exec() returns.
void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Standard output is fully buffered when it goes to a pipe; without the flush a script waiting
    // for a line would not see it in time.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("password"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("name"));
    const QCommandLineOption file(QStringLiteral("file"), QString(), QStringLiteral("path"));
    const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("path"));
    const QCommandLineOption stallMs(QStringLiteral("stall-ms"), QString(), QStringLiteral("ms"),
                                     QString::number(FileChannel::DefaultStallTimeoutMs));
    parser.addOptions({server, port, name, password, to, file, folder, stallMs});
    parser.process(app);
    const QString serverAddress = parser.value(server);
    // Naming a partner makes this end the sender; without --to it waits for offers.
    const bool sender = parser.isSet(to);

    QSslSocket chat;
    ReceiveBuffer buffer;
    QString fingerprint;
    ResumeBook book;
    FileOffers offers(nullptr);
    offers.setOwnNameSource([&] { return parser.value(name); });
    offers.setServerAddressSource([&] { return serverAddress; });
    offers.setResumeBook(&book);
    Dispatcher dispatcher(nullptr, [&] { return parser.value(name); });
    std::unique_ptr<FileChannel> channel;

    QObject::connect(&offers, &FileOffers::sendData, &chat,
                     [&](const QString &message) { chat.write(Wire::frame(message)); });
    QObject::connect(&dispatcher, &Dispatcher::loginAnswerReceived, &app, [&](LoginAnswer answer) {
        if (answer != LoginAnswer::Accepted) {
            say(QStringLiteral("LOGIN ABGELEHNT"));
            // The exit code tells a refused login (2) from a lost connection (3, below).
            QCoreApplication::exit(2);
            return;
        }
        // Features are announced only after the login is accepted.
        offers.announceFeatures();
        say(QStringLiteral("ONLINE"));
    });
    QObject::connect(&dispatcher, &Dispatcher::fileOfferReceived, &offers, &FileOffers::handleFileOffer);
    QObject::connect(&dispatcher, &Dispatcher::fileAnswerReceived, &offers, &FileOffers::handleFileAnswer);
    QObject::connect(&dispatcher, &Dispatcher::fileAnswerConfirmed, &offers, &FileOffers::handleFileAnswerConfirmed);
    QObject::connect(&dispatcher, &Dispatcher::peerFeaturesReceived, &offers, &FileOffers::handlePeerFeatures);
    QObject::connect(&dispatcher, &Dispatcher::relayTicketReceived, &offers, &FileOffers::handleRelayTicket);
    QObject::connect(&dispatcher, &Dispatcher::resumeRequested, &offers, &FileOffers::handleResumeRequest);
    // The question itself is ignored: every offer is accepted at once into the folder from the
    // command line.
    QObject::connect(&offers, &FileOffers::acceptRequested, &app,
                     [&](const AcceptQuestion &) { offers.acceptOffer(parser.value(folder)); });
    QObject::connect(&offers, &FileOffers::transferEndRequested, &app, [&] {
        if (channel)
            channel->unload();
    });
    QObject::connect(&offers, &FileOffers::transferRequested, &app, [&](const TransferState &state) {
        FileChannel::Setup setup;
        setup.isSender = state.isSender;
        setup.partner = state.partner;
        setup.partnerAddress = state.partnerAddress;
        setup.filePath = state.filePath;
        setup.relay = state.relay;
        setup.relayHost = serverAddress;
        // The relay is checked against the certificate seen on the chat connection. The
        // fingerprint is set before the login goes out, so it is known by the time a transfer can
        // start.
        setup.relayFingerprint = fingerprint;
        setup.resume = state.resume;
        setup.resumePath = state.resumePath;
        setup.resumeHeld = state.resumeHeld;
        setup.stallTimeoutMs = parser.value(stallMs).toInt();
        channel = std::make_unique<FileChannel>(setup);
        // The lambdas below take this plain pointer by value, since the unique_ptr gives up the
        // channel when the transfer ends.
        FileChannel *c = channel.get();
        QObject::connect(c, &FileChannel::connected, c, [c] {
            if (c->isRelayed())
                say(QStringLiteral("RELAYED"));
        });
        // labelsChanged can come many times in one transfer; the flag kept inside the lambda makes
        // sure the resume position is reported once.
        QObject::connect(c, &FileChannel::labelsChanged, c, [c, told = false]() mutable {
            if (!told && c->resumedAt() > 0) {
                told = true;
                say(QStringLiteral("RESUMED ") + QString::number(c->resumedAt()));
            }
        });
        QObject::connect(
            c, &FileChannel::finished, &app,
            [&, c, partner = state.partner, offered = state.offeredName](const QString &message, bool complete) {
                // Only the receiver keeps the book, because it holds the partial file. A complete
                // file or one without any bytes is forgotten; one that broke off after some bytes
                // is remembered with partner, offered name and size, so that it can be resumed.
                if (!c->setup().isSender) {
                    if (complete || c->bytesDone() <= 0)
                        book.forget(c->filePath());
                    else
                        book.remember(partner, offered, c->totalSize(), c->filePath());
                }
                // bytesDone() includes what an earlier run had brought: resumed at 4000 and ended
                // at 10000 reports 6000 bytes for this run.
                say(QStringLiteral("ENDE %1 %2 %3")
                        .arg(int(complete))
                        .arg(c->bytesDone() - c->resumedAt())
                        .arg(message));
                offers.transferWindowClosed();
                // The channel is still emitting finished here, so it must not be destroyed on the
                // spot. release() also leaves the pointer null, and a later "cancel" finds nothing
                // to unload.
                channel.release()->deleteLater();
            });
        // Comes before start(), so that opened precedes closed even if the transfer were to end
        // within start().
        offers.transferWindowOpened();
        c->start();
    });

    QString offered = parser.value(file);
    // Reads the path at the time of the call, so a path given with a later "offer" command takes
    // effect. Nothing is offered if beginOffer() declines.
    const auto offer = [&] {
        if (offers.beginOffer(parser.value(to)))
            offers.offerFile(offered);
    };
    // The login waits for the encrypted signal, so the password does not travel before TLS is
    // established.
    QObject::connect(&chat, &QSslSocket::encrypted, &app, [&] {
        fingerprint = TlsConfig::fingerprint(chat.peerCertificate());
        chat.write(
            Wire::frame(Wire::join({QLatin1String(MessageWord::Login), parser.value(name), parser.value(password)})));
    });
    QObject::connect(&chat, &QSslSocket::readyRead, &app, [&] {
        buffer.append(chat.readAll());
        // One read may hold several messages or part of one; the loop takes the finished ones and
        // the rest waits in the buffer.
        while (const auto message = buffer.takeMessage()) {
            const QString text = Wire::decode(*message);
            // The dispatcher handles the message before the check below, so the offers already
            // know of the partner's new state when, for example, "userlst|bernd|true" triggers the
            // offer.
            dispatcher.dispatchServerMessage(text);
            // The partner is online: the first offer goes out.
            if (sender && text == QStringLiteral("userlst|") + parser.value(to) + QStringLiteral("|true"))
                offer();
        }
    });
    QObject::connect(&chat, &QSslSocket::disconnected, &app, [] {
        say(QStringLiteral("GETRENNT"));
        QCoreApplication::exit(3);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        // The array is zeroed and one byte is held back for the end. What one read returns counts
        // as one command, so commands have to be written one at a time.
        char line[4096] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        const QString command = QString::fromLatin1(line, n > 0 ? int(n) : 0).trimmed();
        // End of input or a read error ends the program just like "quit", so it does not outlive
        // the script that feeds it.
        if (n <= 0 || command == u"quit")
            QCoreApplication::quit();
        else if (command == u"offer" || command.startsWith(u"offer ")) {
            // "offer " has six characters: "offer /x" sets the path to "/x", while a bare "offer"
            // repeats the last one.
            if (command.size() > 6)
                offered = command.mid(6);
            offer();
        } else if (command == u"cancel" && channel)
            channel->unload();
    });

    chat.setSslConfiguration(TlsConfig::clientConfiguration());
    QObject::connect(&chat, &QSslSocket::sslErrors, &chat, [&] { chat.ignoreSslErrors(); });
    // Connecting comes last, after all handlers are in place and the TLS configuration is set.
    chat.connectToHostEncrypted(serverAddress, quint16(parser.value(port).toUInt()));
    return app.exec();
}
