#include "Platform/Linux/X11SelectionData.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace X11SelectionData {

namespace {

QByteArray fromUtf16(const QByteArray& bytes)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
    return QString(decoder(bytes)).toUtf8();
}

bool hasUtf16Mark(const QByteArray& bytes) { return bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"); }

}  // namespace

std::vector<std::uint32_t> targetAtoms(const QByteArray& reply)
{
    std::vector<std::uint32_t> atoms(std::min<std::size_t>(std::size_t(reply.size()) / 4, maxTargets));
    if (!atoms.empty()) std::memcpy(atoms.data(), reply.constData(), atoms.size() * 4);
    return atoms;
}

QStringList distinctTargets(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        if (!name.isEmpty() && !out.contains(name)) out.append(name);
    return out;
}

std::optional<std::uint32_t> announcedSize(const QByteArray& incrValue)
{
    if (incrValue.size() < 4) return std::nullopt;
    std::uint32_t size = 0;
    std::memcpy(&size, incrValue.constData(), 4);
    return size;
}

std::uint32_t IncrementalTransfer::nextRequestLength() const
{
    const qsizetype room = m_maxBytes - m_bytes.size();
    return std::uint32_t(std::min<qsizetype>(room / 4 + 1, 0x3fffffff));
}

IncrementalTransfer::Step IncrementalTransfer::take(const QByteArray& value, std::uint32_t bytesAfter, std::uint32_t type)
{
    const qsizetype room = m_maxBytes - m_bytes.size();
    if (value.size() > room || bytesAfter > 0) return Step::tooLarge;
    if (value.isEmpty()) return Step::done;
    if (m_type == 0) m_type = type;
    m_bytes.append(value);
    return Step::more;
}

QString formatOfTarget(const QString& target)
{
    static const QStringList protocol{
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"),      QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("COMPOUND_TEXT"), QStringLiteral("PIXMAP"),
        QStringLiteral("BITMAP"),          QStringLiteral("LENGTH"),        QStringLiteral("text/x-moz-url")};
    if (protocol.contains(target)) return {};
    if (target == QLatin1String("UTF8_STRING") || target == QLatin1String("STRING") || target == QLatin1String("TEXT"))
        return QStringLiteral("text/plain");
    return target;
}

QByteArray plainText(const QByteArray& bytes, const QString& type)
{
    return type == QLatin1String("STRING") ? QString::fromLatin1(bytes).toUtf8() : bytes;
}

QByteArray uriListFromMozUrl(const QByteArray& bytes)
{
    const QStringList lines = QString::fromUtf8(fromUtf16(bytes)).split(QLatin1Char('\n'));
    QStringList urls;
    for (qsizetype i = 0; i < lines.size(); i += 2)
        if (!lines[i].trimmed().isEmpty()) urls.append(lines[i].trimmed());
    return urls.join(QStringLiteral("\r\n")).toUtf8();
}

QByteArray html(const QByteArray& bytes) { return hasUtf16Mark(bytes) ? fromUtf16(bytes) : bytes; }

}  // namespace X11SelectionData
