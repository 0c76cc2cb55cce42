#include "client/transfer/filereceiver.h"

#include "client/transfer/uniquefile.h"
#include "shared/formatsize.h"

#include <QDir>
#include <QStorageInfo>

FileReceiver::FileReceiver(const QString &folder) : m_folder(folder), m_filePath(folder)
{
}

FileReceiver::Status FileReceiver::feed(QByteArrayView bytes)
{
    switch (m_status) {
    case Status::WaitingForHeader:
        switch (m_parser.feed(bytes)) {
        case StreamHeader::Parser::Status::NeedMore:
            break;
        case StreamHeader::Parser::Status::Invalid:
            m_status = Status::Failed;
            break;
        case StreamHeader::Parser::Status::Complete:
            start();
            break;
        }
        break;
    case Status::Receiving:
        write(bytes);
        break;
    case Status::Complete:
    case Status::Failed:
        break;
    }
    return m_status;
}

void FileReceiver::start()
{
    const qint64 size = m_parser.size();
    if (!m_acceptedSizeText.isEmpty() && formatSize(size) != m_acceptedSizeText) {
        m_status = Status::Failed;
        m_failureText = QStringLiteral("Die Datei ist nicht so groß wie angeboten (%1 statt %2). "
                                       "Die Übertragung wurde abgebrochen, es wurde nichts gespeichert.")
                            .arg(formatSize(size), m_acceptedSizeText);
        return;
    }
    const QStorageInfo storage(m_folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size) {
        m_status = Status::Failed;
        m_failureText = QStringLiteral("Im Ordner %1 ist nicht genug Platz für die Datei (%2 nötig, %3 frei). "
                                       "Die Übertragung wurde abgebrochen.")
                            .arg(QDir::toNativeSeparators(m_folder), formatSize(size),
                                 formatSize(storage.bytesAvailable()));
        return;
    }
    const QString name = StreamHeader::safeFileName(m_parser.name());
    const QString path = createUniqueFile(m_file, QDir(m_folder).filePath(name));
    if (path.isEmpty()) {
        m_status = Status::Failed;
        return;
    }
    m_filePath = path;
    m_expectedSize = m_parser.size();
    m_status = Status::Receiving;
    write(m_parser.data());
}

void FileReceiver::write(QByteArrayView bytes)
{
    const qint64 take = std::min<qint64>(bytes.size(), m_expectedSize - m_bytesReceived);
    if (take > 0) {
        if (m_file.write(bytes.data(), take) != take) {
            m_status = Status::Failed;
            m_file.close();
            return;
        }
        m_bytesReceived += take;
    }
    if (m_bytesReceived == m_expectedSize) {
        m_status = m_file.flush() ? Status::Complete : Status::Failed;
        m_file.close();
    }
}

void FileReceiver::close()
{
    m_file.close();
}
