#include "FileSearch/Query/FileSearchKind.h"

#include "Extraction/ContentExtractor.h"
#include "Shared/Localization.h"

#include <QSet>
#include <QString>

#include <initializer_list>

namespace {

QSet<QString> kindExtensionSet(std::initializer_list<const char*> extensions)
{
    QSet<QString> set;
    for (const char* extension : extensions) set.insert(QString::fromLatin1(extension));
    return set;
}

}  // namespace

QString FileSearchKind::rawValue() const
{
    switch (m_case) {
    case any: return QStringLiteral("any");
    case folders: return QStringLiteral("folders");
    case documents: return QStringLiteral("documents");
    case pdf: return QStringLiteral("pdf");
    case images: return QStringLiteral("images");
    case video: return QStringLiteral("video");
    case audio: return QStringLiteral("audio");
    case archives: return QStringLiteral("archives");
    case code: break;
    }
    return QStringLiteral("code");
}

std::optional<FileSearchKind> FileSearchKind::fromRawValue(const QString& raw)
{
    for (Case c : allCases)
        if (FileSearchKind(c).rawValue() == raw) return FileSearchKind(c);
    return std::nullopt;
}

QString FileSearchKind::title() const
{
    switch (m_case) {
    case any: return L("所有类型");
    case folders: return L("文件夹");
    case documents: return L("文档");
    case pdf: return QStringLiteral("PDF");
    case images: return L("图片文件");
    case video: return L("视频");
    case audio: return L("音频");
    case archives: return L("压缩包");
    case code: break;
    }
    return L("代码与配置");
}

bool FileSearchKind::acceptsExtension(const QString& lowerExtension) const
{
    switch (m_case) {
    case any: return true;
    case folders: return false;
    case documents: return documentExtensions().contains(lowerExtension);
    case pdf: return lowerExtension == u"pdf";
    case images: return imageExtensions().contains(lowerExtension);
    case video: return videoExtensions().contains(lowerExtension);
    case audio: return audioExtensions().contains(lowerExtension);
    case archives: return archiveExtensions().contains(lowerExtension);
    case code: break;
    }
    return codeExtensions().contains(lowerExtension);
}

const QSet<QString>& FileSearchKind::documentExtensions()
{
    static const QSet<QString> set = kindExtensionSet({"pdf", "doc",      "docx", "wps",  "odt", "rtf", "pages",   "txt",
                                                       "md",  "markdown", "xls",  "xlsx", "et",  "ods", "numbers", "csv",
                                                       "tsv", "ppt",      "pptx", "dps",  "odp", "key", "epub"});
    return set;
}

const QSet<QString>& FileSearchKind::imageExtensions()
{
    static const QSet<QString> set = ContentExtractor::imageExtensions()
                                     + kindExtensionSet({"gif", "svg", "ico", "psd", "avif", "dng", "raw"});
    return set;
}

const QSet<QString>& FileSearchKind::videoExtensions()
{
    static const QSet<QString> set = kindExtensionSet(
        {"mov", "mp4", "m4v", "webm", "mkv", "avi", "wmv", "mpeg", "mpg", "mts", "m2ts"});
    return set;
}

const QSet<QString>& FileSearchKind::audioExtensions()
{
    static const QSet<QString> set = kindExtensionSet(
        {"mp3", "m4a", "wav", "aif", "aiff", "flac", "aac", "ogg", "opus", "caf", "wma"});
    return set;
}

const QSet<QString>& FileSearchKind::archiveExtensions()
{
    static const QSet<QString> set = kindExtensionSet({"zip", "7z", "rar", "tar", "gz", "tgz", "bz2", "xz", "zst", "dmg"});
    return set;
}

const QSet<QString>& FileSearchKind::codeExtensions()
{
    static const QSet<QString> set = ContentExtractor::textExtensions() - documentExtensions();
    return set;
}

QString FileSearchKind::pathExtension(const QString& path)
{
    // The last component: trailing slashes do not end it.
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/') --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    const QStringView component = QStringView(path).mid(slash + 1, end - slash - 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    // A name that only starts with a period (".profile") has no extension.
    if (dot <= 0 || dot + 1 == component.size()) return {};
    return component.mid(dot + 1).toString();
}
