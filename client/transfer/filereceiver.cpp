// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/transfer/filereceiver.h"

#include "client/transfer/resumestream.h"
#include "client/transfer/uniquefile.h"
#include "shared/formatsize.h"

#include <QDir>
#include <QStorageInfo>

// Turns the raw stream into a file on disk, with feed() choosing the step by m_status. While the
// header is awaited, bytes pass through takePrefix() if a resume was asked for, then into the
// header parser. Once that completes, start() checks size and room, opens the target and writes
// the file bytes that came along with the header. Later bytes go straight to write(), which ends
// in Complete or Failed; both are final. The accepted size text is read in start(), so it has to
// be set before the header completes.
FileReceiver::FileReceiver(const QString &folder) : m_folder(folder), m_filePath(folder) {}

void FileReceiver::expectResume(const QString &path, qint64 held)
{
    m_resumePath = path;
    m_resumeHeld = held;
    // Makes feed() look for a prefix; without this call the flag stays true and the bytes go
    // directly to the header parser.
    m_prefixDecided = false;
}

bool FileReceiver::takePrefix(QByteArrayView &bytes)
{
    m_head.append(bytes);
    const ResumeStream::Peek peek = ResumeStream::peek(m_head);
    switch (peek.status) {
    case ResumeStream::Peek::Status::NeedMore:
        return false;
    case ResumeStream::Peek::Status::Invalid:
        m_status = Status::Failed;
        return false;
    case ResumeStream::Peek::Status::Plain:
        m_prefixDecided = true;
        // The start may have come in over several calls, so the parser gets all that was
        // collected, not just the latest bytes.
        bytes = m_head;
        return true;
    case ResumeStream::Peek::Status::Resume:
        // Only the length this side asked for: anything else would splice two files.
        if (peek.at != m_resumeHeld) {
            m_status = Status::Failed;
            return false;
        }
        m_resumedAt = peek.at;
        m_prefixDecided = true;
        // "<resume at=400>" is 15 bytes long, so the usual header begins at index 15.
        bytes = QByteArrayView(m_head).sliced(peek.length);
        return true;
    }
    return false;
}

FileReceiver::Status FileReceiver::feed(QByteArrayView bytes)
{
    switch (m_status) {
    case Status::WaitingForHeader:
        // False means either too few bytes so far or a failure already stored in m_status; the
        // return at the end reports whichever it is.
        if (!m_prefixDecided && !takePrefix(bytes))
            break;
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
    // Only the missing part needs room: a file of 1000 bytes with 400 held needs 600.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size - m_resumedAt) {
        m_status = Status::Failed;
        m_failureText = QStringLiteral("Im Ordner %1 ist nicht genug Platz für die Datei (%2 nötig, %3 frei). "
                                       "Die Übertragung wurde abgebrochen.")
                            .arg(QDir::toNativeSeparators(m_folder), formatSize(size - m_resumedAt),
                                 formatSize(storage.bytesAvailable()));
        return;
    }
    m_head.clear();
    if (m_resumedAt > 0) {
        // The partial file is cut to what was announced and continued.
        m_file.setFileName(m_resumePath);
        // ReadWrite keeps the existing content, which WriteOnly alone would empty. The length is
        // checked before resize(), because resize() would stretch a shorter file with bytes that
        // were never received.
        if (m_parser.size() <= m_resumedAt || !m_file.open(QIODevice::ReadWrite) || m_file.size() < m_resumedAt
            || !m_file.resize(m_resumedAt) || !m_file.seek(m_resumedAt)) {
            m_file.close();
            m_status = Status::Failed;
            return;
        }
        m_filePath = m_resumePath;
        m_expectedSize = m_parser.size();
        m_bytesReceived = m_resumedAt;
        m_status = Status::Receiving;
        write(m_parser.data());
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
    // For an empty file this call is what reaches Complete, although there is nothing to write.
    write(m_parser.data());
}

void FileReceiver::write(QByteArrayView bytes)
{
    // With 1000 bytes expected and 990 received, a block of 64 adds only its first 10.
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
        // Buffered bytes may fail to reach the disk only now, so the flush decides between
        // Complete and Failed.
        m_status = m_file.flush() ? Status::Complete : Status::Failed;
        m_file.close();
    }
}

void FileReceiver::close()
{
    m_file.close();
}
